// What the tests of the file commands share: the program's string-table
// texts and the operation dialog, and file prompts and message boxes
// answered through the window layer's seams as a user would answer them.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "catalogue/progress.h"
#include "catalogue_files/file_command_strings.h"
#include "catalogue_files/file_prompts.h"
#include "catalogue_files/program_state.h"
#include "catalogue_files/string_ids.h"
#include "platform/window/window_layer.h"
#include "platform/window/window_testing.h"
#include "testing/files.h"
#include "testing/temp_folder.h"

namespace command_test {

namespace fs = std::filesystem;

// The program's string-table texts that the file commands use, those of
// `ids` in that order. An id not in the table is a mistake in the test.
inline std::vector<StringTemplate> Strings(std::initializer_list<int> ids) {
  static const std::vector<StringTemplate> table = FileCommandStrings();
  std::vector<StringTemplate> strings;
  for (int id : ids) {
    bool found = false;
    for (const StringTemplate& s : table) {
      if (s.id == static_cast<UINT>(id)) {
        strings.push_back(s);
        found = true;
      }
    }
    if (!found) ADD_FAILURE() << "no text " << id << " in the file commands' string table";
  }
  return strings;
}

// The operation dialog's template: a title and its four centred progress lines.
inline DialogTemplate OperationDialog() {
  constexpr DWORD kLine = WS_CHILD | WS_VISIBLE | SS_CENTER;
  return {"General_Dlg", WS_POPUP | WS_CAPTION | WS_THICKFRAME, 42, 55, 198, 64, nullptr, nullptr, nullptr, 9,
          "Arial",
          {{"STATIC", "", kProgressWhat, kLine, 3, 6, 190, 10},
           {"STATIC", "", kProgressTape, kLine, 3, 20, 193, 10},
           {"STATIC", "", kProgressVolume, kLine, 5, 34, 188, 10},
           {"STATIC", "", kProgressCount, kLine, 4, 48, 189, 10}}};
}

// A dialog procedure that handles nothing: the commands drive the dialog.
inline BOOL QuietDialog(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// Starts the instance with `resources` under the program's name.
inline HINSTANCE StartProgram(const ResourceModule& resources) {
  HINSTANCE instance = window_testing::StartInstance(resources);
  std::snprintf(program.appName, sizeof program.appName, "%s", "Zendril");
  return instance;
}

using test_support::FileSizeLimit;

// Fills the prompt's buffers as the user's choice of `path` (the full path
// and its last part) and returns TRUE; an empty path is Cancel: FALSE.
inline BOOL Choose(OPENFILENAME* prompt, const std::string& path) {
  if (path.empty()) return FALSE;
  std::snprintf(prompt->lpstrFile, prompt->nMaxFile, "%s", path.c_str());
  std::snprintf(prompt->lpstrFileTitle, prompt->nMaxFileTitle, "%s", fs::path(path).filename().c_str());
  return TRUE;
}

// Answers every file prompt without showing it: `seen` gets its title, then
// `choice` is chosen (read at each prompt; empty: Cancel).
inline void AnswerFileDialogs(std::function<void(const std::string& title)> seen, const std::string& choice) {
  window_testing::AnswerFileDialogs([seen = std::move(seen), &choice](OPENFILENAME* prompt) {
    seen(prompt->lpstrTitle ? prompt->lpstrTitle : "");
    return Choose(prompt, choice);
  });
}

inline void AnswerFileDialogs(std::vector<std::string>& titles, const std::string& choice) {
  AnswerFileDialogs([&titles](const std::string& title) { titles.push_back(title); }, choice);
}

// A message box as it would have been shown.
struct Message {
  std::string text, caption;
  UINT style = 0;

  // "text|caption|style", for comparing whole lists of boxes.
  std::string Line() const { return text + "|" + caption + "|" + std::to_string(style); }
};

// Answers every message box without showing it: `seen` gets the box, a
// Yes/No question gets `answer` (read at each box), any other box OK.
inline void AnswerMessageBoxes(std::function<void(const Message&)> seen, const int& answer) {
  window_testing::AnswerMessageBoxes(
      [seen = std::move(seen), &answer](const std::string& text, const std::string& caption, UINT style) {
        seen(Message{text, caption, style});
        return (style & MB_YESNO) == MB_YESNO ? answer : IDOK;
      });
}

inline void AnswerMessageBoxes(std::vector<Message>& shown, const int& answer) {
  AnswerMessageBoxes([&shown](const Message& m) { shown.push_back(m); }, answer);
}

// Keeps only the texts.
inline void AnswerMessageBoxes(std::vector<std::string>& texts, const int& answer) {
  AnswerMessageBoxes([&texts](const Message& m) { texts.push_back(m.text); }, answer);
}

// Prompts and boxes are shown again (each test ends with this).
inline void StopAnswering() {
  window_testing::AnswerFileDialogs(nullptr);
  window_testing::AnswerMessageBoxes(nullptr);
}

}  // namespace command_test
