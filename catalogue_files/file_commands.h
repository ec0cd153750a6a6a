// What the file commands share: the operation dialog as their progress
// display, texts from the string table, and the message for a file that
// could not be read or written.
#pragma once

#include <string>
#include <string_view>

#include "catalogue/progress.h"
#include "platform/files/save.h"
#include "platform/window/window_types.h"

// The operation dialog's lines kProgressWhat to kProgressCount. A line set again to the text it
// shows is left alone: the search sets its lines for every volume.
class DialogProgress final : public Progress {
 public:
  explicit DialogProgress(HWND dialog) : dialog_(dialog) {}
  void Line(int id, std::string_view text) override;

 private:
  static constexpr int kFirstLine = kProgressWhat;
  static constexpr int kLines = kProgressCount - kProgressWhat + 1;
  HWND dialog_;
  std::string shown_[kLines];
  bool set_[kLines] = {};
};

// String-table text `id`; empty when there is none.
std::string LoadText(int id);

// Shows `text` (which names the file and the reason) with the program's name
// as caption and the stop icon.
void ShowFileError(const std::string& text);

// Shows a failed save of the `what` at `path`: what failed, the file, the
// reason and what the disk holds now.
void ShowSaveFailure(const SaveResult& result, const std::string& path, const char* what);

// Asks (owned by `owner`) for a text file to write, titled "Write " +
// "ASCII Data File", into program.listFileTitle and program.listFilePath, and, when the file
// exists, whether it may be overwritten. The current Tape Data File, by any
// of its names, is refused with a message that calls the file `what` ("the
// dump file"). False when the user cancelled, answered No or was refused.
bool AskListFileToWrite(HWND owner, const char* what);
