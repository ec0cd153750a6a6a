// What the tests that drive the whole tape list window share: the program's
// own resources and classes on the real layer, a fresh folder per test,
// Tape Data Files written byte by byte, start-up as WINMAIN does it, and the
// program state and current directory put back after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/tables.h"
#include "catalogue/tests/catalogue_builder.h"
#include "catalogue_files/program_state.h"
#include "catalogue_files/tests/command_test_support.h"
#include "catalogue_formats/tape_data_file.h"
#include "catalogue_windows/resources/resources.h"
#include "catalogue_windows/winmain.h"
#include "platform/window/window_layer.h"
#include "platform/window/window_testing.h"

namespace main_window_test {

namespace fs = std::filesystem;

// A Tape Data File of tapes without volumes, one per label; returns its bytes.
inline std::string WriteTapeFile(const fs::path& path, const std::vector<std::string>& labels) {
  std::ostringstream out;
  NoProgress quiet;
  WriteTapeCount(out, static_cast<int>(labels.size()));
  for (const std::string& label : labels) {
    TapeRecord tape{};
    std::snprintf(tape.label, sizeof tape.label, "%s", label.c_str());
    WriteTape(out, tape, quiet);
  }
  const std::string bytes = out.str();
  std::ofstream(path, std::ios::binary) << bytes;
  return bytes;
}

// Appends tapes without volumes, as a reader does.
inline void AddTapes(const std::vector<std::string>& labels) {
  for (const std::string& label : labels) {
    testing_catalogue::AddTape(label, "", {});
  }
}

inline std::vector<std::string> Labels() {
  std::vector<std::string> labels;
  for (int i = 0; i < tapeCount; ++i) labels.emplace_back(tapeTable[i].label);
  return labels;
}

class MainWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    program.appInstance = window_testing::StartInstance(ZendrilResources());
    // Registered once per process; a later call fails and changes nothing.
    RegisterZendrilClasses(program.appInstance);
    InstallCatalogueHooks();
  }

  void TearDown() override {
    window_testing::AnswerMessageBoxes(nullptr);
    window_testing::AnswerFileDialogs(nullptr);
    if (program.mainWindow != nullptr) DestroyWindow(program.mainWindow);
    window_testing::Pump();
    MSG quit{};
    PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    SetCatalogueHooks(nullptr, nullptr);
    ResetProgramState();
    fs::current_path(startDirectory_);
  }

  // Start-up without the message loop: the command-line word, the tape
  // list window and its posted initial work (the open of that word).
  void Start(const std::string& commandLine = "") {
    KeepCommandLineWord(commandLine.c_str());
    program.mainWindow = CreateDialog(program.appInstance, "Tape_List_Dlg", nullptr, nullptr);
    ASSERT_NE(program.mainWindow, nullptr);
    ShowWindow(program.mainWindow, SW_SHOW);
    window_testing::Pump();
  }

  std::string Title() const { return window_testing::Text(program.mainWindow); }

  const fs::path startDirectory_ = fs::current_path();
  test_support::TempDir temp_{"main_window_"};
  const fs::path dir_ = temp_.path();
};

}  // namespace main_window_test
