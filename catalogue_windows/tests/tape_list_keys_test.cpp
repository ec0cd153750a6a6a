// The tape list window's Alt+letters, pressed as the keyboard sends them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "catalogue/tables.h"
#include "catalogue_windows/resources/resource_ids.h"
#include "catalogue_windows/tape_list_window.h"
#include "catalogue_windows/tests/main_window_fixture.h"
#include "platform/window/window_testing.h"

namespace {

namespace wt = window_testing;
using main_window_test::AddTapes;
using main_window_test::Labels;

class TapeListKeysTest : public main_window_test::MainWindowTest {};

// The window has no dialog keys, so a letter that a button and the menu bar
// share is the menu bar's: one press runs the command, once. (A first press
// that only moves the focus to the button would leave the catalogue as it
// was; a second run would show in the tapes or as a modal with no handler.)
TEST_F(TapeListKeysTest, EachAltLetterRunsItsCommandAtTheFirstPress) {
  const std::vector<std::string> abc = {"ALPHA", "BRAVO", "CHARLIE"};
  struct Case {
    char letter;
    int selection;
    const char* modal;  // how the modal's title (a box: its text) starts; null: none opens
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {'U', 1, nullptr, {"BRAVO", "ALPHA", "CHARLIE"}},                   // Move Up
      {'D', 0, nullptr, {"BRAVO", "ALPHA", "CHARLIE"}},                   // Move Dn
      {'E', 1, "Warning", {"ALPHA", "CHARLIE"}},                          // Erase, after OK
      {'S', 0, "Search", abc},                                           // Search
      {'T', 2, "Tape # 2,  CHARLIE", abc},                                // Select Tape
      {'N', 2, nullptr, abc},                                             // Save Note
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("Alt+") + c.letter);
    DeleteAllTapes();
    AddTapes(abc);
    FillTapeList(program.mainWindow);
    wt::SelectListItem(program.mainWindow, IDC_TAPE_LIST, c.selection);
    SetDlgItemText(program.mainWindow, IDC_TAPE_NOTE, "");
    wt::TypeText(program.mainWindow, IDC_TAPE_NOTE, "typed note");
    std::vector<std::string> modals;
    if (c.modal) {
      wt::WhenModal([&](const wt::Modal& modal) {
        if (modal.kind == "message") {
          modals.push_back(modal.text);
          wt::ClickButtonByText(modal, "OK");
        } else {
          modals.push_back(modal.title);
          wt::ClickControl(modal.window, CMD_EXIT);
        }
      });
    }
    wt::PressAltKey(program.mainWindow, c.letter);
    EXPECT_EQ(Labels(), c.labels);
    ASSERT_EQ(modals.size(), c.modal ? 1u : 0u);
    if (c.modal) {
      EXPECT_EQ(modals[0].rfind(c.modal, 0), 0u) << modals[0];
    }
    EXPECT_STREQ(tapeTable[c.selection].note, c.letter == 'N' ? "typed note" : "");
  }

  // Alt+X: Exit Prog releases the catalogue and quits.
  wt::PressAltKey(program.mainWindow, 'X');
  EXPECT_EQ(tapeCount, 0);
  MSG quit{};
  EXPECT_TRUE(PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

}  // namespace
