// Every dialog of the program as the layer draws it: each control's text, in
// the font the control draws with, fits the room its control gives it, so
// that no label, button or box shows its text cut.
#include <gtest/gtest.h>

#include <string>

#include "catalogue_files/program_state.h"
#include "catalogue_windows/resources/resource_ids.h"
#include "catalogue_windows/resources/resources.h"
#include "catalogue_windows/search_dialog.h"
#include "catalogue_windows/winmain.h"
#include "platform/window/window_layer.h"
#include "platform/window/window_testing.h"

namespace {

namespace wt = window_testing;

// Stands for the procedure of a template without a class of its own: the
// texts are the template's.
BOOL QuietDialog(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

TEST(DialogTextsTest, EveryControlsTextFitsItsControl) {
  ResetProgramState();
  program.appInstance = wt::StartInstance(ZendrilResources());
  RegisterZendrilClasses(program.appInstance);  // false once registered: that is fine
  for (const DialogTemplate& dialogTemplate : ZendrilResources().dialogs) {
    const std::string name = dialogTemplate.name;
    SCOPED_TRACE(name);
    // The search dialog shows its date once its procedure has reset it:
    // ten characters, the longest it shows.
    const bool search = name == "SEARCH_DLG";
    const DialogProcedure procedure = search                     ? SEARCH_DLG_PROC
                                      : dialogTemplate.windowClass ? nullptr
                                                                   : QuietDialog;
    const HWND dialog = CreateDialog(program.appInstance, name.c_str(), nullptr, procedure);
    ASSERT_NE(dialog, nullptr);
    ShowWindow(dialog, SW_SHOW);
    wt::Pump();
    if (search) {
      SendMessage(dialog, WM_COMMAND, CMD_SEARCH_RESET, 0);  // what its start posts
      ASSERT_EQ(wt::ItemText(dialog, IDC_SEARCH_DATE).size(), 10u);
    }
    for (const wt::TextRoom& control : wt::TextRooms(dialog)) {
      EXPECT_LE(control.needed, control.room) << '"' << control.text << "\" needs " << control.needed
                                              << " pixels, its control gives it " << control.room;
    }
    DestroyWindow(dialog);
    wt::Pump();
  }
  // The tape list window's end posts the program's quit.
  MSG quit{};
  PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
  ResetWindowsState();
  ResetProgramState();
}

}  // namespace
