// Tests of the operation dialog on the real window layer: each start
// parameter reaches its routine (seen through the prompt it asks with) after
// its first step, the dialog always closes, and the About box closes on OK.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/tables.h"
#include "catalogue/tests/catalogue_builder.h"
#include "catalogue_files/file_prompts.h"
#include "catalogue_files/program_state.h"
#include "catalogue_files/tests/command_test_support.h"
#include "catalogue_windows/operation_dialog.h"
#include "catalogue_windows/resources/resource_ids.h"
#include "catalogue_windows/resources/resources.h"
#include "catalogue_windows/search_dialog.h"
#include "catalogue_windows/tape_list_window.h"
#include "catalogue_windows/winmain.h"
#include "platform/window/window_layer.h"
#include "platform/window/window_testing.h"

namespace {

namespace wt = window_testing;
namespace fs = std::filesystem;

// Runs the modal operation dialog, directly and through the tape list window's menu, against a
// catalogue of two tapes held in global tables. The fixture resets that state, registers the
// classes, adds the tapes and only then creates the main window. It answers file prompts with a
// recorded cancel, so a test tells which routine ran from the prompt's title and what became of
// the catalogue from tapeCount. A test that needs a file to be chosen puts its own answer in place
// of the cancelling one.
void AddTape(const char* label) {
  testing_catalogue::AddTape(label, "", {});
}

class OperationDialogTest : public testing::Test {
 protected:
  void SetUp() override {
    // The reset comes first because the instance, the name, the tapes and the main window are all
    // stored in the state it clears.
    ResetProgramState();
    program.appInstance = wt::StartInstance(ZendrilResources());
    RegisterZendrilClasses(program.appInstance);  // may be registered already by an earlier test
    InstallCatalogueHooks();
    std::strcpy(program.appName, "Zendril");
    AddTape("FIRST");
    AddTape("SECOND");
    program.mainWindow = CreateDialog(program.appInstance, "Tape_List_Dlg", nullptr, nullptr);
    ASSERT_NE(program.mainWindow, nullptr);
    ShowWindow(program.mainWindow, SW_SHOW);
    // Lets the window's posted start-up work finish before prompts are recorded, so promptTitles
    // holds only what a test causes.
    wt::Pump();
    // Every prompt is recorded and cancelled.
    wt::AnswerFileDialogs([this](OPENFILENAME* prompt) {
      // The title is the trace of the routine that asked. Returning FALSE is how a cancelled
      // prompt ends, so no file is chosen.
      promptTitles.emplace_back(prompt->lpstrTitle);
      return FALSE;
    });
  }

  void TearDown() override {
    // The answer set in SetUp captures this fixture, so it is removed before the fixture goes
    // away.
    wt::AnswerFileDialogs(nullptr);
    wt::AnswerMessageBoxes(nullptr);
    DestroyWindow(program.mainWindow);
    wt::Pump();
    // Destroying the main window may leave a WM_QUIT in the queue, where the next test's message
    // loop would find it and end early.
    MSG quit{};
    PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    SetCatalogueHooks(nullptr, nullptr);
    ResetProgramState();
  }

  std::vector<std::string> promptTitles;
  test_support::TempDir temp_{"operation_"};
  // Must stay declared after temp_, because members are initialised in the order of their
  // declaration.
  const fs::path directory = temp_.path();
};

// Since the prompts are cancelled, tapesAfter separates operations that ask with the same title.
// Open, Save As and Merge of a Tape Data File all show "Open Tape Data File", but Open has emptied
// the catalogue by then and leaves 0 tapes, while the other two leave 2.
TEST_F(OperationDialogTest, EachStartParameterDoesItsFirstStepAndReachesItsRoutine) {
  struct Case {
    const char* name;
    int operation, mode;
    bool named;                 // program.tapeFileNamed before
    const char* path;           // program.tapeFilePath before
    std::vector<std::string> prompts;
    int tapesAfter;
  };
  constexpr int kNoOperation = 1;  // between the operations, a number none has
  const Case cases[] = {
      {"Open, Tape Data File: emptied first", kOperationOpen, kTapeDataFile, false, "", {"Open Tape Data File"}, 0},
      {"Open, ASCII Data File: emptied first", kOperationOpen, kAsciiDataFile, false, "", {"Open ASCII Data File"}, 0},
      {"Save with no name yet asks like Save As", kOperationSave, kTapeDataFile, false, "", {"Open Tape Data File"}, 2},
      {"Save As, Tape Data File, always asks", kOperationSaveAs, kTapeDataFile, true, "/tmp/KNOWN.TP", {"Open Tape Data File"}, 2},
      {"Save As, ASCII Data File", kOperationSaveAs, kAsciiDataFile, false, "", {"Write ASCII Data File"}, 2},
      {"Merge, Tape Data File: nothing emptied", kOperationMerge, kTapeDataFile, false, "", {"Open Tape Data File"}, 2},
      {"Merge, ASCII Data File: nothing emptied", kOperationMerge, kAsciiDataFile, false, "", {"Open ASCII Data File"}, 2},
      {"the command-line open of a missing file asks", kOperationCommandLineOpen, kTapeDataFile, false, "/nonexistent/MISSING.TP",
       {"Open Tape Data File"}, 0},
      {"the search runs nothing yet", kOperationSearch, kSearchAllTapes, false, "", {}, 2},
      {"an operation that starts nothing closes at once", kNoOperation, kTapeDataFile, false, "", {}, 2},
      {"a mode an operation lacks closes at once", kOperationSave, kAsciiDataFile, false, "", {}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A case before this one may have emptied the catalogue, so both tapes are put back for each
    // case.
    DeleteAllTapes();
    AddTape("FIRST");
    AddTape("SECOND");
    program.tapeFileNamed = c.named;
    // An empty path matters too: it wipes the path that the case before left behind.
    std::snprintf(program.tapeFilePath, sizeof program.tapeFilePath, "%s", c.path);
    promptTitles.clear();
    RunOperationDialog(program.mainWindow, c.operation, c.mode);  // returns: the dialog closed
    wt::Pump();
    EXPECT_EQ(promptTitles, c.prompts);
    EXPECT_EQ(tapeCount, c.tapesAfter);
  }
}

TEST_F(OperationDialogTest, SaveWithANameKnownWritesWithoutAsking) {
  const fs::path file = directory / "SAVED.TP";
  std::snprintf(program.tapeFilePath, sizeof program.tapeFilePath, "%s", file.c_str());
  std::strcpy(program.tapeFileTitle, "SAVED.TP");
  program.tapeFileNamed = true;
  RunOperationDialog(program.mainWindow, kOperationSave, kTapeDataFile);
  EXPECT_TRUE(promptTitles.empty());
  ASSERT_TRUE(fs::exists(file));
  // The size is 230 bytes: 2 for the tape count, then 114 for each of the two tapes, which have no
  // volumes.
  EXPECT_EQ(fs::file_size(file), 2u + 2u * 114u);
}

// Through the tape list window's menu, a Save As of the selected tape as a
// listing reaches the export for that tape, and the list is filled again.
TEST_F(OperationDialogTest, MenuCommandsRunTheirOperations) {
  struct Case {
    int command;
    std::vector<std::string> prompts;
    int tapesAfter;
  };
  const Case cases[] = {
      {CMD_OPEN_TAPE_FILE, {"Open Tape Data File"}, 0},
      {CMD_OPEN_LISTING, {"Open ASCII Data File"}, 0},
      {CMD_MERGE_TAPE_FILE, {"Open Tape Data File"}, 2},
      {CMD_MERGE_LISTING, {"Open ASCII Data File"}, 2},
      {CMD_SAVE, {"Open Tape Data File"}, 2},
      {CMD_SAVE_AS_TAPE_FILE, {"Open Tape Data File"}, 2},
      {CMD_SAVE_AS_LISTING, {"Write ASCII Data File"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("command " + std::to_string(c.command));
    DeleteAllTapes();
    AddTape("FIRST");
    AddTape("SECOND");
    // Rebuilding the tape table does not change the window, so the list is filled again before an
    // item is selected.
    FillTapeList(program.mainWindow);
    wt::SelectListItem(program.mainWindow, IDC_TAPE_LIST, 1);
    wt::Pump();
    // Makes the variable disagree with the list, where item 1 is selected. The value 1 expected
    // after the listing command therefore shows that the command took the tape from the list's
    // selection.
    selectedTape = 0;
    promptTitles.clear();
    wt::ChooseMenuItem(program.mainWindow, c.command);
    wt::Pump();
    EXPECT_EQ(promptTitles, c.prompts);
    EXPECT_EQ(tapeCount, c.tapesAfter);
    // Compares the window with the table, which shows that the list was filled again after the
    // operation.
    EXPECT_EQ(wt::ListItems(program.mainWindow, IDC_TAPE_LIST).size(), static_cast<std::size_t>(c.tapesAfter));
    if (c.command == CMD_SAVE_AS_LISTING) {
      EXPECT_EQ(selectedTape, 1);
    }
  }
}

// Open and Merge of a listing from the menu: the tape appears in the list
// with its label, totals and volume count; Open in place of the catalogue,
// Merge after it.
TEST_F(OperationDialogTest, ListingOpenedOrMergedFromTheMenuAppearsInTheList) {
  const fs::path listing = directory / "OFFICE.LST";
  fs::copy_file(fs::path(SAMPLES_DIR) / "listings" / "OFFICE.LST", listing);
  const std::string line = "\t%d\tOFFICE\t256,056,985 bytes total,  in 3 Vol\t1874,329,600 Free\t250,000,000 Used";
  // The tape's number is the one part that varies: 3 when it is merged behind FIRST and SECOND, 1
  // when the open has replaced them.
  auto expected = [&](int number) {
    char text[160];
    std::snprintf(text, sizeof text, line.c_str(), number);
    return std::string(text);
  };
  // Takes the place of the cancelling answer from SetUp. It fills in path and title within the
  // sizes the prompt gives and returns TRUE, as a confirmed prompt does.
  wt::AnswerFileDialogs([&](OPENFILENAME* prompt) {
    std::snprintf(prompt->lpstrFile, prompt->nMaxFile, "%s", listing.c_str());
    std::snprintf(prompt->lpstrFileTitle, prompt->nMaxFileTitle, "%s", "OFFICE.LST");
    return TRUE;
  });

  FillTapeList(program.mainWindow);
  wt::ChooseMenuItem(program.mainWindow, CMD_MERGE_LISTING);
  wt::Pump();
  std::vector<std::string> lines = wt::ListItems(program.mainWindow, IDC_TAPE_LIST);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], expected(3));

  wt::ChooseMenuItem(program.mainWindow, CMD_OPEN_LISTING);
  wt::Pump();
  lines = wt::ListItems(program.mainWindow, IDC_TAPE_LIST);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], expected(1));
}

TEST_F(OperationDialogTest, AboutBoxShowsItsOwnControlsAndClosesOnOk) {
  for (int button : {CMD_OK, CMD_EXIT}) {
    SCOPED_TRACE("button " + std::to_string(button));
    std::string okText;
    bool visible = false;
    // Set up before the call below, which does not return until the box has closed. The handler
    // copies what it sees into locals because the window no longer exists when they are checked.
    wt::WhenModal([&](const wt::Modal& modal) {
      visible = wt::IsVisible(modal.window);
      okText = wt::ItemText(modal.window, CMD_OK);
      if (button == CMD_OK) {
        wt::ClickControl(modal.window, CMD_OK);
      } else {
        wt::PressKey(modal.window, VK_ESCAPE);
      }
    });
    const int result = DialogBoxParam(program.appInstance, "About", program.mainWindow, GENERAL_DLG_PROC, kAboutBoxParameter);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(visible);
    EXPECT_EQ(okText, "OK");
    EXPECT_EQ(tapeCount, 2);  // the About box starts nothing
  }
}

}  // namespace
