// A file written so that the file it replaces survives any failure: the new
// contents go to a new file beside the target, which takes the target's
// place only once every byte is on the disk. Asked to, a target that is no
// regular file of one name (a pipe, a device, a file with other names) is
// written into instead, since putting a new file in its place would cut it
// off from whatever reads it or shares it.
#pragma once

#include <csignal>
#include <fstream>
#include <string>

class ReplacingFile {
 public:
  // What becomes of a target that is not a regular file with one link.
  enum class Others { kReplaced, kWrittenInPlace };

  explicit ReplacingFile(std::string path, Others others = Others::kReplaced);
  // Not committed: the new file is removed, the target untouched (a target
  // written in place keeps what was written).
  ~ReplacingFile();

  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Creates the new file beside the target, or opens the target itself when
  // it is written in place; a target reached through a symbolic link is the
  // file the link leads to, so the link stays. Fails for a target the user
  // may not write. On failure `error` says why.
  bool Open(std::string* error);

  // Where the contents go. REQUIRES: Open succeeded.
  std::ostream& stream() { return out_; }

  // Flushes and syncs the new file, then renames it over the target; or
  // flushes the target written in place (and syncs it when it is a file).
  // On failure `error` says why; a replaced target is then as it was.
  bool Commit(std::string* error);

  // True when Open chose to write into the target itself.
  bool inPlace() const { return inPlace_; }

  const std::string& path() const { return path_; }

 private:
  bool OpenInPlace(bool regular, std::string* error);
  void EndInPlace();

  std::string path_;
  Others others_;
  std::string target_;  // path_, or the file its link leads to
  std::string temporary_;
  std::ofstream out_;
  bool open_ = false;
  bool inPlace_ = false;
  bool regular_ = false;                  // the target written in place is a file
  bool pipeQuiet_ = false;                // SIGPIPE ignored while writing into a pipe
  void (*savedPipeAction_)(int) = SIG_DFL;
};
