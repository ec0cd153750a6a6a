// Tests of menus: items chosen on the bar and in pop-ups, unavailable items,
// and Alt+letters that the bar shares with buttons.
#include <gtest/gtest.h>

#include <vector>

#include "platform/window/tests/layer_fixture.h"

using namespace layer_test;
using namespace window_testing;

namespace {

TEST_F(LayerTest, MenuItemsChosenOnTheBarAndInPopUpsPostTheirCommands) {
  HWND window = Open("menus");
  const int commands[] = {500, 401, 402, 437};
  for (int command : commands) {
    SCOPED_TRACE(command);
    received.clear();
    ChooseMenuItem(window, command);
    const auto got = Only(received, WM_COMMAND);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].wParam, command);
    EXPECT_EQ(got[0].lParam, 0);
  }
}

TEST_F(LayerTest, UnavailableMenuItemsSendNothing) {
  HWND window = Open("grayed");
  received.clear();
  ChooseMenuItem(window, 501);
  EXPECT_TRUE(Only(received, WM_COMMAND).empty());

  HMENU menu = GetMenu(window);
  EXPECT_EQ(EnableMenuItem(menu, 501, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
  EXPECT_EQ(EnableMenuItem(menu, 402, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
  EXPECT_EQ(EnableMenuItem(menu, 999, MF_BYCOMMAND | MF_GRAYED), -1);
  DrawMenuBar(window);
  ChooseMenuItem(window, 402);
  ChooseMenuItem(window, 501);
  const auto got = Only(received, WM_COMMAND);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].wParam, 501);
}

// The Alt+letter of a button that the menu bar also has: in a window without
// the dialog manager's keys it is the menu bar's, and one press runs the
// menu's command (not a first press that only moves the focus to the
// button); a button's own letter stays the button's, in a modal dialog too.
TEST_F(LayerTest, AnAltLetterRunsItsCommandAtTheFirstPress) {
  HWND window = CreateDialog(instance, "Class_Dlg", nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  opened.push_back(window);
  ShowWindow(window, SW_SHOW);
  Pump();
  auto commandsOf = [](char letter, HWND target) {
    received.clear();
    PressAltKey(target, letter);
    std::vector<WPARAM> commands;
    for (const Received& r : Only(received, WM_COMMAND)) commands.push_back(r.wParam);
    return commands;
  };
  const struct {
    const char* what;
    char letter;
    WPARAM command;
  } cases[] = {
      {"the menu bar's and a button's", 'G', 500},
      {"a button's alone", 'O', 17},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(commandsOf(c.letter, window), std::vector<WPARAM>{c.command});
  }

  // A button whose text comes to share the bar's letter gives it up too.
  SetDlgItemText(window, 17, "&Go on");
  EXPECT_EQ(commandsOf('G', window), std::vector<WPARAM>{500});

  // A modal dialog keeps its buttons' letters.
  std::vector<WPARAM> inModal;
  WhenModal([&](const Modal& modal) {
    inModal = commandsOf('O', modal.window);
    EndDialog(modal.window, 0);
  });
  DialogBoxParam(instance, "Class_Dlg", nullptr, RecordingDialogProcedure, 0);
  EXPECT_EQ(inModal, std::vector<WPARAM>{17});
}

}  // namespace
