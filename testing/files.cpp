// Whole files through the standard streams; anonymous files through tmpfile.
#include "testing/files.h"

#include <signal.h>
#include <sys/resource.h>

#include <fstream>
#include <iterator>

namespace test_support {

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool WriteAll(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the stream's buffer, so a write that fails only then still makes the result
  // false.
  out.close();
  return out.good();
}

std::FILE* FileWith(std::string_view bytes) {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return nullptr;
  // The flush brings out a write error that buffering would otherwise hide from the caller.
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fflush(file) != 0) {
    std::fclose(file);
    return nullptr;
  }
  std::rewind(file);
  return file;
}

std::string Contents(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  char block[4096];
  std::size_t n;
  while ((n = std::fread(block, 1, sizeof block, file)) > 0) text.append(block, n);
  return text;
}

FileSizeLimit::FileSizeLimit(unsigned long bytes) {
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  savedSoft_ = saved.rlim_cur;
  savedHard_ = saved.rlim_max;
  // An ignored signal stays ignored across exec, so a child's write past the limit fails with
  // EFBIG too; with 0 this still covers a limit already in force.
  savedSignal_ = signal(SIGXFSZ, SIG_IGN);
  if (bytes) {
    rlimit small = saved;
    // Only the soft limit drops: with the hard one untouched, the destructor can raise it again
    // without privilege.
    small.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &small);
  }
}

FileSizeLimit::~FileSizeLimit() {
  const rlimit saved{savedSoft_, savedHard_};
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, savedSignal_);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  while (start < text.size()) {
    // For "a\r\nb" the first end is 2, giving "a" and start 3; the last end is the size, 4, so
    // start becomes 5 and the loop stops.
    std::string::size_type end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

}  // namespace test_support
