// The one save routine and the words for what came of it.
#include "platform/files/save.h"

#include <cerrno>
#include <cstring>

// Carries one save through a ReplacingFile that lives only for this call: open, the caller's
// writer, commit. Where it stops decides the outcome, and the step, errno and place are copied
// into the result, so DescribeSaveFailure can word the failure after the file object is gone.
SaveResult WriteReplacing(const std::string& path, ReplacingFile::Others others, const SaveWriter& write) {
  ReplacingFile file(path, others);
  SaveResult result;
  // Reads the failure details when called, so it is called only after the Open or Commit that
  // failed.
  auto failed = [&](SaveOutcome outcome) {
    result.outcome = outcome;
    result.step = file.failedStep();
    result.error = file.failedCode();
    result.at = file.failedAt();
    return result;
  };
  std::string ignored;
  const bool opened = file.Open(&ignored);
  // Taken before the early return, so a failed open also reports whether a file was there.
  result.existed = file.targetExisted();
  if (!opened) return failed(SaveOutcome::kNothingWritten);
  if (!write(file)) {
    // The first write that failed says why; a sound stream is a withdrawal.
    file.stream().flush();
    // The flush above brings out an error still waiting behind buffered bytes; without it a full
    // disk could pass for a withdrawal.
    if (file.stream()) {
      result.outcome = SaveOutcome::kWithdrawn;
      return result;
    }
    // Commit finds the stream's failure and ends the save with it.
  }
  if (file.Commit(&ignored)) {
    result.outcome = SaveOutcome::kSaved;
    return result;
  }
  // Asked first, because a commit can fail after the rename, when the target already holds the new
  // contents.
  if (file.replaced()) return failed(SaveOutcome::kReplacedNotSynced);
  return failed(file.inPlace() ? SaveOutcome::kWrittenInPart : SaveOutcome::kNothingWritten);
}

SaveFailureText DescribeSaveFailure(const SaveResult& result, std::string_view what) {
  SaveFailureText text;
  const bool opening = result.step == SaveStep::kFollowLink || result.step == SaveStep::kOpenTarget ||
                       result.step == SaveStep::kOpenFolder || result.step == SaveStep::kCreate;
  text.headline = std::string(opening ? "cannot create the " : "could not write the ") + std::string(what);
  // With no errno recorded, EIO stands in, so a failure never reads "Success".
  const std::string reason = std::strerror(result.error ? result.error : EIO);
  switch (result.step) {
    case SaveStep::kOpenTarget:
      text.reason = "cannot write " + result.at + ": " + reason;
      break;
    case SaveStep::kOpenFolder:
      text.reason = "cannot open the folder " + result.at + ": " + reason;
      break;
    case SaveStep::kFollowLink:
      text.reason = RefusedLinkReason(result.at);
      break;
    case SaveStep::kCreate:
      text.reason = "cannot make a new file in " + result.at + ": " + reason;
      break;
    default:
      text.reason = reason;
      break;
  }
  switch (result.outcome) {
    case SaveOutcome::kNothingWritten:
      // A failed kWrite with existed false gives "no file was made"; after an opening step the
      // headline already says as much.
      if (!opening) text.onDisk = result.existed ? "the file on the disk is unchanged" : "no file was made";
      break;
    case SaveOutcome::kWrittenInPart:
      text.onDisk = "the file holds only what was written before the failure";
      break;
    case SaveOutcome::kReplacedNotSynced:
      text.onDisk =
          "the new file is in place, but the disk did not confirm it: a crash of the system could still lose it";
      break;
    case SaveOutcome::kSaved:
    case SaveOutcome::kWithdrawn:
      break;
  }
  return text;
}
