// The test's own home (see test_home.h).
#include "test_main/test_home.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

namespace test_home {
namespace {

namespace fs = std::filesystem;

// Set in the process that made the folders, for the ones it starts.
constexpr const char* kHomeVariable = "TAPE_TEST_HOME";

struct Folder {
  const char* variable;
  const char* name;
};
constexpr Folder kFolders[] = {
    {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"}, {"XDG_STATE_HOME", "state"},
    {"XDG_CACHE_HOME", "cache"},   {"XDG_RUNTIME_DIR", "runtime"},
};

[[noreturn]] void Fail() {
  std::perror("test home: cannot make a folder for the test's home");
  std::exit(1);
}

}  // namespace

fs::path MakeTestHome() {
  const char* inherited = std::getenv(kHomeVariable);
  std::error_code ignored;
  if (inherited != nullptr && inherited[0] != '\0' && fs::is_directory(inherited, ignored)) return {};
  std::string pattern = (fs::temp_directory_path() / "tape_test_home_XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) Fail();
  const fs::path home = pattern;
  setenv(kHomeVariable, home.c_str(), 1);
  for (const Folder& folder : kFolders) {
    const fs::path path = home / folder.name;
    // The runtime folder must be the user's alone (0700), as the standard asks.
    if (mkdir(path.c_str(), 0700) != 0) Fail();
    setenv(folder.variable, path.c_str(), 1);
  }
  return home;
}

void RemoveTestHome(const fs::path& home) {
  if (home.empty()) return;
  std::error_code ignored;
  fs::remove_all(home, ignored);
}

}  // namespace test_home
