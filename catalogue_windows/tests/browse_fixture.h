// Shared set-up of the volume list and file list window tests: a small
// catalogue built with the catalogue's own functions, a stand-in for the
// tape list window as the owner, the "Dir_File" class, and a recorder of
// message boxes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/records.h"
#include "catalogue/tables.h"
#include "catalogue/tests/catalogue_builder.h"
#include "catalogue_files/program_state.h"
#include "catalogue_windows/file_list_layout.h"
#include "catalogue_windows/file_list_table.h"
#include "catalogue_windows/windows_state.h"
#include "catalogue_windows/file_list_window.h"
#include "catalogue_windows/resources/resources.h"
#include "catalogue_windows/tests/entry_shape.h"
#include "catalogue_windows/volume_list_dialog.h"
#include "catalogue_windows/winmain.h"
#include "platform/window/window_layer.h"
#include "platform/window/window_testing.h"

namespace browse_test {

struct VolumeShape {
  std::string title;
  uint32_t size;
  std::vector<EntryShape> entries;
};

// `count` undated files F0, F1, ... at level 1.
inline std::vector<EntryShape> Files(int count) {
  std::vector<EntryShape> entries;
  for (int i = 0; i < count; ++i) entries.push_back({1, false, std::string("F").append(std::to_string(i)), 0, 0, 0, 0, 0, false, 10});
  return entries;
}

// Appends a tape to the catalogue, as a reader does; its volumes are dated
// as a listing of version 5.0 would date them.
inline void AddTape(const std::string& label, const std::vector<VolumeShape>& volumes) {
  std::vector<testing_catalogue::VolumeShape> shapes;
  for (const VolumeShape& volume : volumes) {
    std::vector<DirFileFields> entries;
    for (const EntryShape& entry : volume.entries) entries.push_back(Fields(entry));
    shapes.push_back({volume.title, volume.size, std::move(entries), static_cast<int>(shapes.size()), "12-31-99",
                      "10:15 PM", "5.0"});
  }
  testing_catalogue::AddTape(label, "", shapes);
}

// Ink: a pixel clearly darker than the white background.
inline bool IsInk(const window_testing::Picture& picture, int x, int y) {
  const std::uint32_t pixel = picture.At(x, y);
  const int red = (pixel >> 16) & 0xFF, green = (pixel >> 8) & 0xFF, blue = pixel & 0xFF;
  return red + green + blue < 3 * 128;
}

// The first column from x0 up to x1 with ink between rows y0 and y1.
inline std::optional<int> FirstInkColumn(const window_testing::Picture& picture, int x0, int x1, int y0, int y1) {
  for (int x = x0; x < x1; ++x) {
    for (int y = y0; y < y1; ++y) {
      if (IsInk(picture, x, y)) return x;
    }
  }
  return std::nullopt;
}

// The first row from y0 up to y1 with ink between columns x0 and x1.
inline std::optional<int> FirstInkRow(const window_testing::Picture& picture, int x0, int x1, int y0, int y1) {
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      if (IsInk(picture, x, y)) return y;
    }
  }
  return std::nullopt;
}

struct RecordedMessage {
  std::string text;
  std::string caption;
  UINT style;
};

inline LRESULT StandInMainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(window, message, wParam, lParam);
}

// Registers "Dir_File" as start-up does, unless it is registered already
// (a test takes it away to make CreateWindow fail).
inline void RegisterFileListClass() {
  WNDCLASS fileList{};
  fileList.style = CS_HREDRAW | CS_VREDRAW;
  fileList.lpfnWndProc = DIR_FILE_LIST_DLG_PROC;
  fileList.cbWndExtra = kListWindowExtraBytes;
  fileList.hInstance = program.appInstance;
  fileList.hIcon = LoadIcon(program.appInstance, "Dir_File");
  fileList.hCursor = LoadCursor(nullptr, IDC_ARROW);
  fileList.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  fileList.lpszMenuName = "Dir_File";
  fileList.lpszClassName = "Dir_File";
  RegisterClass(&fileList);
}

// The catalogue, the owner window and the file list table, fresh for each test.
class BrowseTest : public testing::Test {
 protected:
  static constexpr int kMainLeft = 40;
  static constexpr int kMainTop = 30;

  void SetUp() override {
    ResetProgramState();
    program.appInstance = window_testing::StartInstance(ZendrilResources());
    RegisterZendrilClasses(program.appInstance);  // false once registered: that is fine
    RegisterFileListClass();
    WNDCLASS standIn{};
    standIn.lpfnWndProc = StandInMainProcedure;
    standIn.cbWndExtra = DLGWINDOWEXTRA;
    standIn.hInstance = program.appInstance;
    standIn.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    standIn.lpszClassName = "Browse_Test_Main";
    RegisterClass(&standIn);
    program.mainWindow = CreateWindow("Browse_Test_Main", "Tapes", WS_OVERLAPPEDWINDOW, kMainLeft, kMainTop,
                              500, 150, nullptr, nullptr, program.appInstance, nullptr);
    ASSERT_NE(program.mainWindow, nullptr);
    ShowWindow(program.mainWindow, SW_SHOW);
    window_testing::Pump();
    window_testing::AnswerMessageBoxes([this](const std::string& text, const std::string& caption, UINT style) {
      messages.push_back({text, caption, style});
      return IDOK;
    });
  }

  void TearDown() override {
    window_testing::AnswerMessageBoxes(nullptr);
    DestroyWindow(program.mainWindow);  // takes the file list windows it owns with it
    window_testing::Pump();
    for (const FileListSlot& slot : fileListTable) EXPECT_EQ(slot.volume, nullptr) << "a slot outlived its window";
    ResetWindowsState();
    ResetProgramState();
  }

  // Runs the volume list dialog on `tape`; `body` acts on the open dialog,
  // which is then left with its Exit button. Returns the dialog's result.
  int WithVolumeList(int tape, const std::function<void(HWND dialog)>& body) {
    window_testing::WhenModal([&](const window_testing::Modal& modal) {
      body(modal.window);
      window_testing::ClickControl(modal.window, 2);
    });
    return DialogBoxParam(program.appInstance, "Volume_List_Dlg", program.mainWindow, VOLUME_LIST_DLG_PROC, tape);
  }

  // Opens file list windows on the given volumes of `tape` through the dialog.
  std::vector<HWND> OpenWindows(int tape, const std::vector<int>& volumes) {
    std::vector<HWND> opened;
    WithVolumeList(tape, [&](HWND dialog) {
      for (int volume : volumes) {
        window_testing::SelectListItem(dialog, 102, volume);
        window_testing::ClickControl(dialog, 16);
        window_testing::Pump();
      }
    });
    for (const FileListSlot& slot : fileListTable) {
      if (slot.volume != nullptr) opened.push_back(slot.window);
    }
    window_testing::Pump();
    return opened;
  }

  RECT MainRect() const {
    RECT rect{};
    GetWindowRect(program.mainWindow, &rect);
    return rect;
  }

  RECT DesktopRect() const {
    RECT rect{};
    GetWindowRect(GetDesktopWindow(), &rect);
    return rect;
  }

  static int OpenSlots() {
    return static_cast<int>(std::count_if(std::begin(fileListTable), std::end(fileListTable),
                                          [](const FileListSlot& slot) { return slot.volume != nullptr; }));
  }

  std::vector<RecordedMessage> messages;
};

}  // namespace browse_test
