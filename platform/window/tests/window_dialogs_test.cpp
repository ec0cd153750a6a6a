// Tests of dialogs from templates: dialog units through the dialog font,
// Close from the system menu, a dialog of a class of its own.
#include <gtest/gtest.h>

#include <vector>

#include "platform/window/tests/layer_fixture.h"

using namespace layer_test;
using namespace window_testing;

namespace {

// The form dialog is measured in pixels and compared with its template's numbers, converted with
// base units taken from the font itself. Horizontal units are quarters of the base width and
// vertical ones eighths of the base height, with integer division as in the layer: a base width of
// 6 makes 200 units 300 pixels. The other tests follow a dialog's messages to whichever procedure
// receives them, its own or that of its window class.
TEST_F(LayerTest, TemplateUnitsBecomePixelsThroughTheDialogFont) {
  HWND dialog = OpenForm();
  ASSERT_NE(dialog, nullptr);
  int baseX = 0, baseY = 0;
  FormBaseUnits(dialog, &baseX, &baseY);
  ASSERT_GT(baseX, 3);
  ASSERT_GT(baseY, 10);

  RECT client;
  GetClientRect(dialog, &client);
  EXPECT_EQ(client.right, 200 * baseX / 4);
  EXPECT_EQ(client.bottom, 110 * baseY / 8);
  const RECT frame = ScreenRect(dialog);
  EXPECT_EQ(frame.left, 10 * baseX / 4) << "absolute position in screen coordinates";
  EXPECT_EQ(frame.top, 20 * baseY / 8);

  // The client area's origin, from the edit field at 2,50.
  const RECT edit = ScreenRect(GetDlgItem(dialog, kEdit));
  const int originX = edit.left - 2 * baseX / 4;
  const int originY = edit.top - 50 * baseY / 8;
  struct Case {
    int id, x, y, cx, cy;
  } cases[] = {{kEdit, 2, 50, 120, 12}, {IDOK, 2, 90, 48, 14}, {kPlainList, 130, 2, 60, 45}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Position and size are converted separately, each with its own truncation, so the width must
    // not be worked out from converted edges.
    const RECT item = ScreenRect(GetDlgItem(dialog, c.id));
    EXPECT_EQ(item.left - originX, c.x * baseX / 4);
    EXPECT_EQ(item.top - originY, c.y * baseY / 8);
    EXPECT_EQ(item.right - item.left, c.cx * baseX / 4);
    EXPECT_EQ(item.bottom - item.top, c.cy * baseY / 8);
  }
  // A list without LBS_NOINTEGRALHEIGHT shrinks to whole lines (1 pixel border).
  const RECT list = ScreenRect(GetDlgItem(dialog, kList));
  const int asked = 45 * baseY / 8;
  // With baseY 15, 84 pixels are asked for. Without the borders 82 remain, which hold 5 whole
  // lines, so the list becomes 75 + 2 = 77 pixels high.
  EXPECT_EQ(list.bottom - list.top, (asked - 2) / baseY * baseY + 2);
  EXPECT_LT(list.bottom - list.top, asked);
}

TEST_F(LayerTest, SystemMenuCloseOfADialogIsCancel) {
  HWND dialog = OpenForm();
  dialogReceived.clear();
  SendMessage(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
  const auto commands = Only(dialogReceived, WM_COMMAND);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].wParam, IDCANCEL);
  EXPECT_TRUE(IsWindow(dialog)) << "the dialog procedure decides";
}

// No dialog procedure is passed, so the messages are looked for in `received`, which the class
// procedure fills.
TEST_F(LayerTest, ADialogOfAClassGetsCreateThenItsMenuAndIcon) {
  HWND dialog = CreateDialog(instance, "Class_Dlg", nullptr, nullptr);
  ASSERT_NE(dialog, nullptr);
  opened.push_back(dialog);
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(received.front().message, WM_CREATE);
  EXPECT_EQ(received.front().window, dialog);
  EXPECT_NE(GetMenu(dialog), nullptr);
  EXPECT_EQ(GetSubMenu(GetMenu(dialog), 1), nullptr) << "a command on the bar";
  EXPECT_NE(GetSubMenu(GetMenu(dialog), 0), nullptr);
  EXPECT_EQ(TopLevelWindows("recorder"), std::vector<HWND>{dialog});
  // Its window words are the class's.
  EXPECT_EQ(SetWindowWord(dialog, 28, 9), 0);
  // Offset 28 is the last whole word of the class's 30 extra bytes.
  EXPECT_EQ(GetWindowWord(dialog, 28), 9);
}

}  // namespace
