// Tests of window classes and windows: registration, creation, the extra
// words, placement, destruction and the system menu's Close.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "platform/window/tests/layer_fixture.h"

using namespace layer_test;
using namespace window_testing;

namespace {

// These tests create windows of the recording class and compare the layer's answers with the
// messages that reached the class procedure. Windows made through the fixture's Open are closed
// automatically, while those made directly with CreateWindow have to be added to `opened` by hand.
// Several checks expect an exact list of top-level "Recorder" windows, so a window left over from
// another test would make them fail.
TEST_F(LayerTest, ClassesAreRegisteredOnceWithoutRegardToCase) {
  WNDCLASS again{};
  again.lpfnWndProc = RecorderProcedure;
  again.lpszClassName = "RECORDER";
  EXPECT_EQ(RegisterClass(&again), 0);
  again.lpszClassName = "Button";  // a control class
  EXPECT_EQ(RegisterClass(&again), 0);
  EXPECT_EQ(CreateWindow("NoSuchClass", "", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr, instance, nullptr),
            nullptr);

  // Later registrations leave the earlier classes' names and menus intact.
  static char names[6][8];
  // Each name has its own storage in the array, so the six classes do not share one buffer that
  // the loop overwrites.
  for (int i = 0; i < 6; ++i) {
    std::snprintf(names[i], sizeof names[i], "More%d", i);
    WNDCLASS more{};
    more.lpfnWndProc = RecorderProcedure;
    more.lpszMenuName = "Main_Menu";
    more.lpszClassName = names[i];
    EXPECT_NE(RegisterClass(&more), 0);
  }
  // The class removed lies in the middle of the six, and "Recorder" must still find its menu
  // afterwards.
  EXPECT_TRUE(UnregisterClass("More2", instance));
  HWND window = Open("menu after more classes");
  EXPECT_NE(GetMenu(window), nullptr);
  EXPECT_EQ(TopLevelWindows("Recorder"), std::vector<HWND>{window});
}

TEST_F(LayerTest, CreationSendsCreateWithItsParameterAndMinusOneRefusesIt) {
  int marker = 0;
  HWND window = CreateWindow("recorder", "made", WS_OVERLAPPEDWINDOW, 40, 40, 200, 100, nullptr, nullptr, instance,
                             &marker);
  ASSERT_NE(window, nullptr);
  opened.push_back(window);
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(received.front().message, WM_CREATE);
  EXPECT_EQ(createParam, &marker);
  EXPECT_EQ(Text(window), "made");
  EXPECT_FALSE(IsVisible(window));

  // The parameter -1 makes RecorderProcedure answer WM_CREATE with -1. Creation then has to return
  // null and leave no window behind, so only "made" is counted below.
  EXPECT_EQ(CreateWindow("Recorder", "refused", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr, nullptr, instance,
                         reinterpret_cast<void*>(-1)),
            nullptr);
  EXPECT_TRUE(TopLevelWindows("Recorder").size() == 1);
}

TEST_F(LayerTest, WindowWordsAreLittleEndianWithinTheExtraBytes) {
  HWND window = Open("words");
  EXPECT_EQ(SetWindowWord(window, 0, 0x1234), 0);
  EXPECT_EQ(GetWindowWord(window, 0), 0x1234);
  EXPECT_EQ(SetWindowWord(window, 0, 7), 0x1234);
  // The low word comes first: 0x0A0B0C0D stored at offset 2 puts 0x0C0D at offset 2 and 0x0A0B at
  // offset 4.
  SetWindowLong(window, 2, 0x0A0B0C0D);
  EXPECT_EQ(GetWindowWord(window, 2), 0x0C0D);
  EXPECT_EQ(GetWindowWord(window, 4), 0x0A0B);
  EXPECT_EQ(GetWindowLong(window, 2), 0x0A0B0C0D);
  // Outside the 30 bytes: nothing is read or written.
  EXPECT_EQ(SetWindowWord(window, 29, 5), 0);
  // A word at offset 29 would need bytes 29 and 30, but the last extra byte is 29. The last valid
  // word offset is therefore 28.
  EXPECT_EQ(GetWindowWord(window, 29), 0);
  EXPECT_EQ(GetWindowWord(window, -2), 0);
}

// The position and size given to CreateWindow are those of the outer frame, so the menu bar,
// caption and scroll bar take their room from the 550 by 242 pixels.
TEST_F(LayerTest, CreateWindowPlacesTheWholeWindow) {
  HWND window = CreateWindow("Recorder", "placed", WS_OVERLAPPEDWINDOW | WS_VSCROLL, 33, 44, 550, 242, nullptr,
                             nullptr, instance, nullptr);
  opened.push_back(window);
  ShowWindow(window, SW_SHOW);
  Pump();
  const RECT rect = ScreenRect(window);
  EXPECT_EQ(rect.left, 33);
  EXPECT_EQ(rect.top, 44);
  EXPECT_EQ(rect.right - rect.left, 550);
  EXPECT_EQ(rect.bottom - rect.top, 242);
  RECT client;
  GetClientRect(window, &client);
  EXPECT_LT(client.bottom, 242) << "the menu bar and frame are outside the client area";
  RECT desktop;
  GetWindowRect(GetDesktopWindow(), &desktop);
  EXPECT_GT(desktop.bottom, rect.bottom);
}

TEST_F(LayerTest, DestroyingAWindowDestroysItsOwnedWindowsFirst) {
  HWND owner = Open("owner");
  HWND owned = Open("owned", WS_OVERLAPPEDWINDOW | WS_VISIBLE, owner);
  EXPECT_EQ(GetParent(owned), owner);
  // Clearing here drops the messages of creation and showing, which leaves the destruction as the
  // only source of what follows.
  received.clear();
  DestroyWindow(owner);
  const auto destroyed = Only(received, WM_DESTROY);
  ASSERT_EQ(destroyed.size(), 2u);
  EXPECT_EQ(destroyed[0].window, owned);
  EXPECT_EQ(destroyed[1].window, owner);
  EXPECT_FALSE(IsWindow(owned));
  EXPECT_TRUE(TopLevelWindows("Recorder").empty());
}

// The procedure has no case for these messages, so DefWindowProc does the work: it turns SC_CLOSE
// into WM_CLOSE, and its handling of WM_CLOSE destroys the window.
TEST_F(LayerTest, CloseFromTheSystemMenuDestroysAWindowByDefault) {
  HWND window = Open("closing");
  SendMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(Only(received, WM_CLOSE).size(), 1u);
}

}  // namespace
