// A file written so that the file it replaces survives any failure: the new
// contents go to a new file beside the target, which takes the target's
// place only once every byte is on the disk.
#pragma once

#include <fstream>
#include <string>

class ReplacingFile {
 public:
  explicit ReplacingFile(std::string path);
  ~ReplacingFile();  // Not committed: the new file is removed, the target untouched.

  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Creates the new file beside the target; a target reached through a
  // symbolic link is the file the link leads to, so the link stays. Fails
  // for a target the user may not write. On failure `error` says why.
  bool Open(std::string* error);

  // Where the contents go. REQUIRES: Open succeeded.
  std::ostream& stream() { return out_; }

  // Flushes and syncs the new file, then renames it over the target.
  // On failure the target is as it was and `error` says why.
  bool Commit(std::string* error);

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string target_;  // path_, or the file its link leads to
  std::string temporary_;
  std::ofstream out_;
  bool open_ = false;
};
