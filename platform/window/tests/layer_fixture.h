// What the window layer's tests share: a small resource module, a window
// class whose procedure records what it receives, dialog procedures that
// record or end, and the fixture that opens windows and closes them after
// each test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/window/window_testing.h"

namespace layer_test {

// The items of the form dialog "Form_Dlg".
inline constexpr int kList = 101;
inline constexpr int kPlainList = 102;
inline constexpr int kEdit = 200;
inline constexpr int kCheck = 300;
inline constexpr int kRadioA = 301;
inline constexpr int kRadioB = 302;
inline constexpr int kRadioC = 303;
inline constexpr int kLabel = 400;

struct Received {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// What the class "Recorder" received, and the lpCreateParams of its last
// WM_CREATE (-1 refuses the creation).
extern std::vector<Received> received;
extern void* createParam;
// What the recorder paints: set by a test before it grabs the window.
extern std::function<void(HDC)> painter;
// The procedure of "Recorder": records every message; paints with `painter`.
LRESULT RecorderProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// What the dialog procedures below received.
extern std::vector<Received> dialogReceived;
extern std::vector<LRESULT> selectionAtNotice;  // LB_GETCURSEL when the list notifies

// Records and handles nothing but WM_INITDIALOG.
BOOL RecordingDialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Records; OK ends the dialog with 41, Cancel with 42.
BOOL EndingDialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

std::vector<Received> Only(const std::vector<Received>& all, UINT message);

// The dialog font's base units measured independently: the 52 letters and
// the height of a 9-point (12-pixel) Arial.
void FormBaseUnits(HWND window, int* baseX, int* baseY);

class LayerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  // A window of the class "Recorder", closed after the test.
  HWND Open(const char* title, DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE, HWND owner = nullptr);
  // The modeless form dialog, shown, with RecordingDialogProcedure.
  HWND OpenForm();

  static HINSTANCE instance;
  std::vector<HWND> opened;

 private:
  static bool registered;
};

}  // namespace layer_test
