// Whole files and their lines, and a file-size limit, for tests, benchmarks
// and fuzzing harnesses.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// The whole of a file, byte for byte; empty when it cannot be read.
std::string ReadAll(const std::filesystem::path& path);
// Writes `bytes` as the whole file; false when it could not be written.
bool WriteAll(const std::filesystem::path& path, std::string_view bytes);

// An anonymous file holding `bytes`, positioned at its start; nullptr when
// none can be made. The caller closes it.
std::FILE* FileWith(std::string_view bytes);
// Everything in `file`, from its start.
std::string Contents(std::FILE* file);

// While it lives, files may grow to at most `bytes` (0: no limit of its
// own) and a write past that fails instead of ending the process; a child
// started meanwhile inherits both.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(unsigned long bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  unsigned long savedSoft_ = 0, savedHard_ = 0;
  void (*savedSignal_)(int) = nullptr;
};

// The lines of `text`, without their CR LF or LF; a last line without an
// end counts, an empty text has none.
std::vector<std::string> Lines(const std::string& text);

}  // namespace test_support
