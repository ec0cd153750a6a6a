// Tests of the message queue and the modal loops: order, quitting, messages
// to destroyed windows, pointer tokens, a modal dialog's loop and keys, and
// the rounds of progress inside one command.
#include <gtest/gtest.h>

#include <vector>

#include "platform/window/tests/layer_fixture.h"

using namespace layer_test;
using namespace window_testing;

namespace {

// Checks how posted and sent messages reach a window, and how a modal dialog runs a loop of its
// own on the queue. What arrives is read back from the shared records received and dialogReceived,
// and received is cleared where earlier traffic would spoil a check. DialogBoxParam returns only
// once the dialog has ended, so steps to be taken during its loop are handed to WhenModal
// beforehand, or the dialog procedure posts itself a command from WM_INITDIALOG.
TEST_F(LayerTest, PostedMessagesArriveInOrderAfterSentOnesAndQuitEndsTheLoop) {
  HWND window = Open("queue");
  received.clear();
  PostMessage(window, WM_COMMAND, 1, 0);
  PostMessage(window, WM_COMMAND, 2, 0);
  // 5 is the length of the title "queue". The answer comes without a GetMessage, so this message
  // is recorded ahead of commands 1 and 2.
  EXPECT_EQ(SendMessage(window, WM_GETTEXTLENGTH, 0, 0), 5);  // sent: handled at once
  // The quit keeps its place in the queue: 1 and 2 are dispatched before it and 4 stays behind it.
  // Windows itself would report WM_QUIT only after the posted messages.
  PostQuitMessage(3);
  PostMessage(window, WM_COMMAND, 4, 0);

  std::vector<WPARAM> commands;
  MSG message;
  while (GetMessage(&message, nullptr, 0, 0)) {
    TranslateMessage(&message);
    DispatchMessage(&message);
    if (message.message == WM_COMMAND) commands.push_back(message.wParam);
  }
  EXPECT_EQ(message.message, WM_QUIT);
  EXPECT_EQ(message.wParam, 3);
  EXPECT_EQ(commands, (std::vector<WPARAM>{1, 2}));
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[0].message, WM_GETTEXTLENGTH);
  // The message after WM_QUIT is still there for a later loop.
  ASSERT_TRUE(PeekMessage(&message, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(message.wParam, 4);
  ASSERT_TRUE(PeekMessage(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(PeekMessage(&message, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(LayerTest, MessagesToDestroyedWindowsAreRefusedOrDropped) {
  HWND window = Open("gone");
  PostMessage(window, WM_COMMAND, 7, 0);
  DestroyWindow(window);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(PostMessage(window, WM_COMMAND, 8, 0));
  EXPECT_EQ(SendMessage(window, WM_GETTEXTLENGTH, 0, 0), 0);
  // Removes what opening and destroying recorded, WM_DESTROY included, so that only the queued
  // command could fill it again.
  received.clear();
  Pump();  // the queued command goes nowhere
  EXPECT_TRUE(received.empty());
}

TEST_F(LayerTest, PointerTokensRoundTripAndRejectPlainNumbers) {
  char first[] = "one";
  char second[] = "two";
  const LPARAM a = ToLParam(first);
  const LPARAM b = ToLParam(second);
  EXPECT_NE(a, b);
  EXPECT_EQ(ToLParam(first), a);
  EXPECT_EQ(FromLParam(a), first);
  EXPECT_EQ(FromLParamAs<char>(b), second);
  EXPECT_EQ(ToLParam(nullptr), 0);
  EXPECT_EQ(FromLParam(0), nullptr);
  // A number that was never handed out as a token gives null instead of being cast to a pointer.
  EXPECT_EQ(FromLParam(12345), nullptr);
  EXPECT_EQ(FromLParam(-1), nullptr);
}

TEST_F(LayerTest, DialogBoxDisablesItsOwnerRunsItsLoopAndReturnsTheResult) {
  HWND owner = Open("owner");
  HWND owned = Open("owned by the owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, owner);
  HWND seen = nullptr;
  // Both flags start at the opposite of the expected value, so the test also fails if the handler
  // never runs.
  bool ownerEnabledInside = true;
  bool ownedEnabledInside = false;
  // Runs inside DialogBoxParam, so the locals captured by reference are still alive.
  WhenModal([&](const Modal& modal) {
    EXPECT_EQ(modal.kind, "dialog");
    EXPECT_EQ(modal.title, "Form");
    seen = modal.window;
    ownerEnabledInside = IsEnabled(owner);
    ownedEnabledInside = IsEnabled(owned);  // the owner's other windows stay usable
    PostMessage(owner, WM_COMMAND, 77, 0);  // other windows keep getting their messages
    Pump();
    ClickControl(modal.window, IDOK);
  });
  const int result = DialogBoxParam(instance, "Form_Dlg", owner, EndingDialogProcedure, 1234);
  EXPECT_EQ(result, 41);
  EXPECT_FALSE(ownerEnabledInside);
  EXPECT_TRUE(ownedEnabledInside);
  EXPECT_TRUE(IsEnabled(owner));
  EXPECT_FALSE(IsWindow(seen));
  ASSERT_FALSE(dialogReceived.empty());
  EXPECT_EQ(dialogReceived.front().message, WM_INITDIALOG);
  EXPECT_EQ(dialogReceived.front().lParam, 1234);
  // This is command 77: being disabled does not keep the owner from getting posted messages.
  EXPECT_EQ(Only(received, WM_COMMAND).size(), 1u);
  EXPECT_EQ(DialogBoxParam(instance, "No_Such_Dlg", owner, EndingDialogProcedure, 0), -1);
}

TEST_F(LayerTest, DialogKeysEscapeAndEnterInAModalDialog) {
  struct Case {
    int key;
    int result;
  } cases[] = {{VK_ESCAPE, 42}, {VK_RETURN, 41}};
  // Enter gives 41, the same result as the click on IDOK in the test above; Escape has its own,
  // 42.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    WhenModal([&](const Modal& modal) { PressKey(modal.window, c.key); });
    EXPECT_EQ(DialogBoxParam(instance, "Form_Dlg", nullptr, EndingDialogProcedure, 0), c.result);
  }
}

// A dialog whose first posted command ends it is never shown, and asks no handler.
BOOL QuickDialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    // Posted, not sent: it has to wait for the dialog's loop, after WM_INITDIALOG has returned.
    PostMessage(dialog, WM_COMMAND, 11, 0);
    return TRUE;
  }
  if (message == WM_COMMAND && wParam == 11) {
    // The wParam slot carries the visibility at this moment instead of the command, 0 for hidden.
    dialogReceived.push_back({dialog, message, static_cast<WPARAM>(IsVisible(dialog)), 0});
    EndDialog(dialog, 5);
    return TRUE;
  }
  return FALSE;
}

TEST_F(LayerTest, ADialogEndedByItsFirstCommandNeverShows) {
  EXPECT_EQ(DialogBoxParam(instance, "Form_Dlg", nullptr, QuickDialogProcedure, 0), 5);
  ASSERT_EQ(dialogReceived.size(), 1u);
  EXPECT_EQ(dialogReceived[0].wParam, 0) << "the command ran before the dialog showed";
}

// An operation inside one command shows its progress; meanwhile the other
// windows wait with their paints.
HWND progressOther = nullptr;
// Kept outside the test because a dialog procedure is a plain function and cannot capture locals.
std::size_t paintsDuringProgress = 0;

BOOL ProgressDialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    PostMessage(dialog, WM_COMMAND, 11, 0);
    return TRUE;
  }
  if (message == WM_COMMAND && wParam == 11) {
    ShowWindow(dialog, SW_SHOW);
    InvalidateRect(progressOther, nullptr, TRUE);
    // Cleared after the invalidation, so the count below covers just the two text changes.
    received.clear();
    SetDlgItemText(dialog, kLabel, "Reading volume 1");
    SetWindowText(dialog, "Read Tape Data File");
    paintsDuringProgress = Only(received, WM_PAINT).size();
    EndDialog(dialog, 0);
    return TRUE;
  }
  return FALSE;
}

TEST_F(LayerTest, ProgressInsideOneCommandLetsNoOtherWindowPaint) {
  progressOther = Open("beside");
  DialogBoxParam(instance, "Form_Dlg", nullptr, ProgressDialogProcedure, 0);
  EXPECT_EQ(paintsDuringProgress, 0u);
  // The invalidation made during the command must have been kept, not lost; its paint is due here
  // at the latest.
  Pump();
  EXPECT_GE(Only(received, WM_PAINT).size(), 1u) << "it paints once the operation is over";
}

}  // namespace
