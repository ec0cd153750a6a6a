// One save of a whole file: a replacing file opened, written by the caller's
// writer, committed; and what came of it, in one wording for every writer.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/files/replacing_file.h"

enum class SaveOutcome {
  kSaved,              // the new contents are the file, on the disk
  kNothingWritten,     // a step failed before the target changed: it is as it was
  kWrittenInPart,      // written in place, and a write failed: it holds part
  kReplacedNotSynced,  // the new file is in place; the folder's sync failed
  kWithdrawn,          // the writer chose to write nothing after all
};

struct SaveResult {
  SaveOutcome outcome = SaveOutcome::kNothingWritten;
  SaveStep step = SaveStep::kNone;  // the step that failed
  int error = 0;                    // its errno
  std::string at;                   // the file or folder it was tried on
  bool existed = false;             // a file stood at the target before

  bool saved() const { return outcome == SaveOutcome::kSaved; }
  // The target now holds the new contents, whether or not the disk
  // confirmed its name.
  bool replaced() const { return saved() || outcome == SaveOutcome::kReplacedNotSynced; }
  // A failure to report (not a save, nor one the writer withdrew).
  bool failed() const { return !saved() && outcome != SaveOutcome::kWithdrawn; }
};

// The writer is handed the open file: it writes to `file.stream()` and may
// call `file.StartWriting()` as it goes. It returns false when its stream
// failed, or to withdraw the save with the stream still sound.
using SaveWriter = std::function<bool(ReplacingFile& file)>;

SaveResult WriteReplacing(const std::string& path, ReplacingFile::Others others, const SaveWriter& write);

// A failed save in words, for `what` ("Tape Data File", "listing"):
// - headline: "cannot create the WHAT" when nothing could be opened, else
//   "could not write the WHAT";
// - reason: the system's reason, after the step and the folder where that
//   step was making the new file or opening the folder;
// - onDisk: what the disk holds now, or empty when the headline says it.
// Each front end joins them in its own form.
struct SaveFailureText {
  std::string headline;
  std::string reason;
  std::string onDisk;
};
SaveFailureText DescribeSaveFailure(const SaveResult& result, std::string_view what);
