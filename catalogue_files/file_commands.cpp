// What the file commands share.
#include "catalogue_files/file_commands.h"

#include <filesystem>
#include <system_error>

#include "catalogue_files/file_prompts.h"
#include "catalogue_files/program_state.h"
#include "catalogue_files/show_message.h"
#include "catalogue_files/string_ids.h"
#include "platform/window/window_layer.h"

void DialogProgress::Line(int id, std::string_view text) {
  // Ids outside kFirstLine to kFirstLine + kLines - 1 have no slot in shown_, so they go to the
  // dialog every time.
  const int line = id - kFirstLine;
  if (line < 0 || line >= kLines) {
    SetDlgItemText(dialog_, id, std::string(text).c_str());
    return;
  }
  // shown_ starts out empty, so without set_ a first empty text would count as already shown and
  // the dialog would keep its old text.
  if (set_[line] && shown_[line] == text) return;
  set_[line] = true;
  shown_[line].assign(text);
  SetDlgItemText(dialog_, id, shown_[line].c_str());
}

std::string LoadText(int id) {
  char text[256] = "";  // a string-table text holds up to 255 characters
  if (LoadString(program.appInstance, static_cast<UINT>(id), text, sizeof text) <= 0) text[0] = '\0';
  return text;
}

void ShowFileError(const std::string& text) {
  ShowMessage(0, text.c_str(), nullptr, nullptr, program.appName, MB_OK | MB_ICONHAND);
}

namespace {

std::string Sentence(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

}  // namespace

void ShowSaveFailure(const SaveResult& result, const std::string& path, const char* what) {
  const SaveFailureText text = DescribeSaveFailure(result, what);
  ShowFileError(Sentence(text.headline) + "\n" + path + "\n" + Sentence(text.reason) +
                (text.onDisk.empty() ? std::string() : std::string("\n").append(Sentence(text.onDisk)) + "."));
}

bool AskListFileToWrite(HWND owner, const char* what) {
  if (askFileName(owner, program.appInstance, kAsciiDataFile, program.listFileTitle, sizeof program.listFileTitle,
                  program.listFilePath, sizeof program.listFilePath, 0, kVerbWrite) == 0) {
    return false;
  }
  // One tape's text written over the catalogue would lose every other tape.
  // The same file is the same device and inode, whatever link or spelling
  // names it.
  std::error_code ignored;
  if (program.tapeFilePath[0] != '\0' &&
      std::filesystem::equivalent(program.listFilePath, program.tapeFilePath, ignored)) {
    ShowFileError(std::string("Cannot write ") + what + "\n" + program.listFilePath +
                  "\nIt is the current Tape Data File, which it would replace.");
    return false;
  }
  return confirmOverwrite(program.listFilePath);
}
