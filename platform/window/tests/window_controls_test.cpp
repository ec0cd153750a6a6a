// Tests of the controls through real input: list boxes (tab stops, lines,
// selection), clicks and typing with their notifications, automatic buttons
// and radio groups, and scroll bars.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/tests/layer_fixture.h"

using namespace layer_test;
using namespace window_testing;

namespace {

// Controls are driven by messages or by simulated mouse and keyboard input, and the outcome is
// read back from the control, from the recorded messages or from its pixels. Tests that check
// notifications clear the recording vectors after the window is set up and just before the input,
// so that only the input's own messages are judged. The dialog's procedure records commands
// without acting on them, which keeps the form open even after a click on Cancel.
TEST_F(LayerTest, ListTabStopsAreDialogUnitsFromTheLineStart) {
  HWND dialog = OpenForm();
  int baseX = 0, baseY = 0;
  FormBaseUnits(dialog, &baseX, &baseY);
  HWND list = GetDlgItem(dialog, kList);
  SendMessage(list, LB_ADDSTRING, 0, ToLParam("\tW"));

  // The first dark column of line 0, drawn after one tab.
  const auto firstInk = [&] {
    const Picture picture = GrabClient(list);
    // Columns are scanned from the left and each from top to bottom, so the first hit is the
    // leftmost dark pixel. Starting at 2 keeps the border from being taken for text, and -1 means
    // that no ink was found.
    for (int x = 2; x < picture.width - 20; ++x) {
      for (int y = 2; y < baseY; ++y) {
        if ((picture.At(x, y) & 0xFF) < 0x80) return x;
      }
    }
    return -1;
  };
  for (int stop : {20, 60}) {
    SCOPED_TRACE(stop);
    // The line has a single tab, so only the first stop places the letter. The second pass also
    // shows that new stops replace the old ones.
    const int stops[] = {stop, stop + 30};
    EXPECT_TRUE(SendMessage(list, LB_SETTABSTOPS, 2, ToLParam(stops)));
    // A horizontal dialog unit is a quarter of baseX. With baseX 6, a stop of 20 gives 1 + 2 + 30
    // = 33, and ink is accepted from 32 to 36, since a letter's ink need not begin exactly at its
    // origin.
    const int expected = 1 + 2 + stop * baseX / 4;  // border, margin, stop
    const int ink = firstInk();
    EXPECT_GE(ink, expected - 1);
    EXPECT_LE(ink, expected + 3);
  }
}

TEST_F(LayerTest, ListMessagesKeepLinesAndSelection) {
  HWND dialog = OpenForm();
  for (const char* line : {"gamma", "alpha", "beta"}) SendDlgItemMessage(dialog, kList, LB_ADDSTRING, 0, ToLParam(line));
  EXPECT_EQ(ListItems(dialog, kList), (std::vector<std::string>{"gamma", "alpha", "beta"})) << "not sorted";
  EXPECT_EQ(SendDlgItemMessage(dialog, kList, LB_GETCURSEL, 0, 0), LB_ERR);
  EXPECT_EQ(SendDlgItemMessage(dialog, kList, LB_SETCURSEL, 2, 0), 2);
  EXPECT_EQ(SendDlgItemMessage(dialog, kList, LB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(SendDlgItemMessage(dialog, kList, LB_SETCURSEL, 9, 0), LB_ERR);
  EXPECT_EQ(SendDlgItemMessage(dialog, kList, LB_GETCURSEL, 0, 0), LB_ERR);
  // Index 1 is "alpha" with 5 characters; index 3 is one past the last line.
  EXPECT_EQ(SendDlgItemMessage(dialog, kList, LB_GETTEXTLEN, 1, 0), 5);
  EXPECT_EQ(SendDlgItemMessage(dialog, kList, LB_GETTEXTLEN, 3, 0), LB_ERR);
  EXPECT_EQ(SendDlgItemMessage(dialog, kList, LB_GETCOUNT, 0, 0), 3);
  SendDlgItemMessage(dialog, kList, LB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendDlgItemMessage(dialog, kList, LB_GETCOUNT, 0, 0), 0);
  // Changes made by messages send no notification.
  EXPECT_TRUE(Only(dialogReceived, WM_COMMAND).empty());
}

TEST_F(LayerTest, ClicksAndTypingArriveAsCommandsWithTheirNotifications) {
  HWND dialog = OpenForm();
  for (const char* line : {"one", "two", "three"}) SendDlgItemMessage(dialog, kList, LB_ADDSTRING, 0, ToLParam(line));
  // SetUp does not clear selectionAtNotice, so this test has to do it before it looks at the front
  // and back entries.
  dialogReceived.clear();
  selectionAtNotice.clear();

  ClickControl(dialog, IDCANCEL);
  SelectListItem(dialog, kList, 1);
  DoubleClickListItem(dialog, kList, 2);
  const auto commands = Only(dialogReceived, WM_COMMAND);
  // The count is a lower bound, because a double click may report a selection change before
  // LBN_DBLCLK. That is why the last command is examined and not the third.
  ASSERT_GE(commands.size(), 3u);
  EXPECT_EQ(commands[0].wParam, IDCANCEL);
  EXPECT_EQ(HIWORD(static_cast<DWORD>(commands[0].lParam)), BN_CLICKED);
  EXPECT_EQ(commands[1].wParam, kList);
  EXPECT_EQ(HIWORD(static_cast<DWORD>(commands[1].lParam)), LBN_SELCHANGE);
  EXPECT_EQ(commands.back().wParam, kList);
  EXPECT_EQ(HIWORD(static_cast<DWORD>(commands.back().lParam)), LBN_DBLCLK);
  EXPECT_EQ(SendDlgItemMessage(dialog, kList, LB_GETCURSEL, 0, 0), 2);
  // The procedure already reads the new selection when it is told.
  ASSERT_GE(selectionAtNotice.size(), 2u);
  EXPECT_EQ(selectionAtNotice.front(), 1);
  EXPECT_EQ(selectionAtNotice.back(), 2);

  // Typing stops at the limit: of "Tape 12" the first 5 characters stay, including the space,
  // which the backspace then removes.
  SendDlgItemMessage(dialog, kEdit, EM_LIMITTEXT, 5, 0);
  TypeText(dialog, kEdit, "Tape 12");
  EXPECT_EQ(ItemText(dialog, kEdit), "Tape ");
  PressKey(dialog, VK_BACK);
  EXPECT_EQ(ItemText(dialog, kEdit), "Tape");
  // Three bytes hold two characters and the terminator, so "Tape" is cut to "Ta" and the returned
  // length is 2.
  char note[3];
  EXPECT_EQ(GetDlgItemText(dialog, kEdit, note, sizeof note), 2);
  EXPECT_STREQ(note, "Ta");
}

TEST_F(LayerTest, AutomaticButtonsKeepTheirStateAndRadioGroupsFollowWsGroup) {
  HWND dialog = OpenForm();
  ClickControl(dialog, kCheck);
  EXPECT_EQ(IsDlgButtonChecked(dialog, kCheck), BST_CHECKED);
  ClickControl(dialog, kCheck);
  EXPECT_EQ(IsDlgButtonChecked(dialog, kCheck), BST_UNCHECKED);

  // C is checked first, so that the later clicks on A and B would clear it if the group reached
  // past its WS_GROUP.
  ClickControl(dialog, kRadioC);  // a group of its own
  ClickControl(dialog, kRadioA);
  ClickControl(dialog, kRadioB);
  EXPECT_EQ(IsDlgButtonChecked(dialog, kRadioA), BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dialog, kRadioB), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dialog, kRadioC), BST_CHECKED);

  CheckRadioButton(dialog, kRadioA, kRadioB, kRadioA);
  EXPECT_EQ(IsDlgButtonChecked(dialog, kRadioA), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dialog, kRadioB), BST_UNCHECKED);

  SetDlgItemInt(dialog, kEdit, static_cast<UINT>(-12), TRUE);
  BOOL translated = FALSE;
  // The cast keeps the low 16 bits, so -12 compares equal whether the result arrives as 0xFFF4 or
  // sign-extended to 32 bits.
  EXPECT_EQ(static_cast<std::int16_t>(GetDlgItemInt(dialog, kEdit, &translated, TRUE)), -12);
  EXPECT_TRUE(translated);
  // Read as unsigned, the text "-12" is not a number, and the failure is reported only through
  // `translated`.
  GetDlgItemInt(dialog, kEdit, &translated, FALSE);
  EXPECT_FALSE(translated);
}

TEST_F(LayerTest, ScrollBarActionsSendTheirCodesAndTheProgramMovesTheThumb) {
  HWND window = Open("scroll", WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_VISIBLE);
  SetScrollRange(window, SB_VERT, 0, 20, TRUE);
  // Position 10 is the middle of the range 0 to 20, which leaves room for each action in both
  // directions.
  SetScrollPos(window, SB_VERT, 10, TRUE);
  Pump();

  struct Case {
    WPARAM code;
  } clicks[] = {{SB_LINEUP}, {SB_LINEDOWN}, {SB_PAGEUP}, {SB_PAGEDOWN}};
  for (const Case& c : clicks) {
    SCOPED_TRACE(c.code);
    received.clear();
    ClickScrollBar(window, SB_VERT, c.code);
    const auto got = Only(received, WM_VSCROLL);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front().wParam, c.code);
    EXPECT_EQ(GetScrollPos(window, SB_VERT), 10) << "only the program moves the thumb";
  }

  received.clear();
  DragScrollThumb(window, SB_VERT, 15);
  const auto got = Only(received, WM_VSCROLL);
  // A drag yields at least one SB_THUMBTRACK, then SB_THUMBPOSITION and last SB_ENDSCROLL, so the
  // final position is read from the last but one message. One step of tolerance allows for turning
  // pixels into positions.
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got.front().wParam, SB_THUMBTRACK);
  EXPECT_EQ(got[got.size() - 2].wParam, SB_THUMBPOSITION);
  EXPECT_NEAR(LOWORD(static_cast<DWORD>(got[got.size() - 2].lParam)), 15, 1);
  EXPECT_EQ(got.back().wParam, SB_ENDSCROLL);
  EXPECT_EQ(GetScrollPos(window, SB_VERT), 10);
  // SetScrollPos returns the former position, which is still 10 because the test's procedure
  // ignored the drag.
  EXPECT_EQ(SetScrollPos(window, SB_VERT, 15, TRUE), 10);
  EXPECT_EQ(GetScrollPos(window, SB_VERT), 15);
}

TEST_F(LayerTest, AShownScrollBarNarrowsTheClientArea) {
  HWND window = Open("bar", WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_VISIBLE);
  RECT withBar, withoutBar;
  GetClientRect(window, &withBar);
  ShowScrollBar(window, SB_VERT, FALSE);
  Pump();
  GetClientRect(window, &withoutBar);
  EXPECT_GT(withoutBar.right, withBar.right);
  EXPECT_EQ(withoutBar.bottom, withBar.bottom);
  SetScrollRange(window, SB_VERT, 0, 5, TRUE);  // a range shows it again
  Pump();
  // The variable is reused: at this point it holds the client area with the bar shown again, hence
  // the comparison for equality.
  GetClientRect(window, &withoutBar);
  EXPECT_EQ(withoutBar.right, withBar.right);
  SetScrollRange(window, SB_VERT, 0, 0, TRUE);  // an empty range hides it
  Pump();
  GetClientRect(window, &withoutBar);
  EXPECT_GT(withoutBar.right, withBar.right);
}

}  // namespace
