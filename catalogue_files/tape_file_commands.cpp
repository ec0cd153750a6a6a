// Open, Merge, Save and Save As of the Tape Data File, around the reader and
// writer: the prompt, the operation dialog's title and lines, the messages.
#include "catalogue_files/tape_file_commands.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "catalogue/progress.h"
#include "catalogue_files/file_commands.h"
#include "catalogue_files/file_prompts.h"
#include "catalogue_files/program_state.h"
#include "catalogue_files/show_message.h"
#include "catalogue_files/string_ids.h"
#include "catalogue_formats/tape_data_file.h"
#include "platform/window/window_layer.h"

namespace {

// Shows the dialog titled verb + "Tape Data File", its first line naming the
// file.
void ShowOperation(HWND dialog, FileVerb titleVerb, FileVerb lineVerb, const char* fileTitle) {
  ShowWindow(dialog, SW_SHOW);
  SetTitle(dialog, IDS_VERB_FIRST + titleVerb, LoadText(IDS_TYPE_FIRST + kTapeDataFile).c_str());
  const std::string line =
      LoadText(IDS_VERB_FIRST + lineVerb) + LoadText(IDS_TAPE_DATA) + fileTitle;
  SetDlgItemText(dialog, kProgressWhat, line.c_str());
}

// A file that can be read as it is named; a directory or nothing asks.
bool RegularFileExists(const char* path) {
  std::error_code error;
  return path[0] != '\0' && std::filesystem::is_regular_file(path, error);
}

// The file name after the last directory separator (all of it when none).
void SetTitleFromPath(char (&title)[kFileNameSize], const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p) {
    if (*p == '\\' || *p == '/') name = p + 1;
  }
  std::snprintf(title, sizeof title, "%s", name);
}

template <std::size_t N>
void Copy(char (&to)[N], const char* from) {
  std::snprintf(to, N, "%s", from);
}

// Save of the current file: when another program changed it since Zendril
// read or wrote it, its catalogue would be lost without a word. Asks, No
// (the default) keeping the file on the disk.
bool MayOverwriteCurrentFile(const char* path) {
  if (!program.tapeFileStamp.known || StampOf(path) == program.tapeFileStamp) return true;
  const std::string text = std::string(path) +
                           "\nhas changed on the disk since it was opened: another program has written it."
                           "\nOverwrite it with the catalogue shown here?";
  return ShowMessage(0, text.c_str(), nullptr, nullptr, program.appName,
                     MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) == IDYES;
}

}  // namespace

void ForgetTapeFile() {
  program.tapeFileTitle[0] = '\0';
  program.tapeFilePath[0] = '\0';
  program.tapeFileStamp = {};
}

void ReadTapeFile(HWND dialog, TapeFileReadKind kind) {
  char keptTitle[sizeof program.tapeFileTitle];
  char keptPath[sizeof program.tapeFilePath];
  Copy(keptTitle, program.tapeFileTitle);
  Copy(keptPath, program.tapeFilePath);
  auto restore = [&] {
    Copy(program.tapeFileTitle, keptTitle);
    Copy(program.tapeFilePath, keptPath);
  };

  if (kind == kReadCommandLine && RegularFileExists(program.tapeFilePath)) {
    SetTitleFromPath(program.tapeFileTitle, program.tapeFilePath);
  } else {
    char name[kFileNameSize] = "";
    char path[kFilePathSize] = "";
    if (!chooseDataFile(kTapeDataFile, name, sizeof name, path, sizeof path, kFileToRead)) return;
    Copy(program.tapeFileTitle, name);
    Copy(program.tapeFilePath, path);
  }

  // A directory opens as a stream of no bytes, which would read as a new,
  // empty catalogue.
  std::error_code ignored;
  const bool directory = std::filesystem::is_directory(program.tapeFilePath, ignored);
  // Taken before the read: a change made while it reads then shows at Save.
  const FileStamp stamp = StampOf(program.tapeFilePath);
  std::ifstream in;
  errno = 0;
  if (!directory) in.open(program.tapeFilePath, std::ios::binary);
  if (directory || !in) {
    const int code = directory ? EISDIR : errno;
    ShowFileError(std::string("Cannot open the Tape Data File\n") + program.tapeFilePath + "\n" +
              std::strerror(code ? code : ENOENT));
    restore();
    return;
  }

  ShowOperation(dialog, kVerbRead, kVerbRead, program.tapeFileTitle);
  DialogProgress progress(dialog);
  const ReadResult result = ReadTapeData(in, progress);
  if (!result.read()) {
    ShowFileError(TapeFileReadMessage(result, program.tapeFilePath));
    if (kind == kReadMerge) {
      restore();
    } else {
      // The catalogue was emptied for this file: leave no current file, so
      // that a Save asks for a name instead of writing over this one or the
      // one before it.
      ForgetTapeFile();
    }
    return;
  }
  program.tapeFileNamed = true;
  if (kind == kReadMerge) {
    restore();  // the merged file does not become current
  } else {
    program.tapeFileStamp = stamp;
  }
}

bool LockTapeFileForSaving(const char* path, WriterLock& lock) {
  std::string error;
  if (lock.Take(path, std::chrono::milliseconds(0), &error)) return true;
  if (!error.empty()) error[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(error[0])));
  ShowFileError(std::string("Cannot save the Tape Data File\n") + path + "\n" + error +
                ".\nThe file on the disk is unchanged.");
  return false;
}

void WriteTapeFile(HWND dialog, bool ask) {
  char name[kFileNameSize] = "";
  char path[kFilePathSize] = "";
  Copy(name, program.tapeFileTitle);
  Copy(path, program.tapeFilePath);
  // After a Merge in a run without a current file there is no path to save to.
  const bool chosen = ask || path[0] == '\0';
  if (chosen) {
    name[0] = '\0';
    path[0] = '\0';
    if (!chooseDataFile(kTapeDataFile, name, sizeof name, path, sizeof path, kFileToWrite)) return;
  }

  // Held from the look at the file on the disk to its replace, so that no
  // other writer changes it after the user has answered.
  WriterLock lock;
  if (!LockTapeFileForSaving(path, lock)) return;
  if (!chosen && !MayOverwriteCurrentFile(path)) return;
  const SaveResult result = WriteReplacing(path, ReplacingFile::Others::kReplaced, [&](ReplacingFile& file) {
    ShowOperation(dialog, kVerbSave, kVerbWrite, name);
    DialogProgress progress(dialog);
    return WriteTapeData(file.stream(), progress);
  });
  if (result.failed()) ShowSaveFailure(result, path, "Tape Data File");
  if (!result.replaced()) return;  // a save not confirmed by the disk is still the file
  program.tapeFileNamed = true;
  Copy(program.tapeFileTitle, name);
  Copy(program.tapeFilePath, path);
  program.tapeFileStamp = StampOf(path);
}
