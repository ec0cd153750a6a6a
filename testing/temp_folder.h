// A folder of its own under the system's temporary folder, for a test, a
// benchmark or one run of a program; removed with all it holds.
#pragma once

#include <filesystem>
#include <string>

namespace test_support {

class TempDir {
 public:
  // <temp>/<prefix>XXXXXX, made by mkdtemp; throws std::system_error when
  // no folder can be made.
  explicit TempDir(const std::string& prefix = "test_");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of `name` inside, as text.
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace test_support
