// The main of the test binaries. Before any test runs, the process gets a
// home of its own under the temporary folder, and the XDG variables point
// into it (configuration, data, state, cache, runtime), so that whatever Qt
// or another library keeps for "the user" (QtProject.conf of the file
// dialog, fontconfig's cache) lands there and not in the user's home. ctest
// runs each test in a process of its own, so each test gets its own
// folders. A process that inherits them (a death test's child, a program a
// test starts that is itself a test binary) keeps them; the process that
// made them removes them when its tests end.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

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

// Makes the folders and sets the variables; returns the home made, or an
// empty path when the variables came with the process.
fs::path MakeTestHome() {
  const char* inherited = std::getenv(kHomeVariable);
  if (inherited != nullptr && inherited[0] != '\0' && fs::is_directory(inherited)) return {};
  std::string pattern = (fs::temp_directory_path() / "tape_test_home_XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("test main: cannot make a folder for the test's home");
    std::exit(1);
  }
  const fs::path home = pattern;
  setenv(kHomeVariable, home.c_str(), 1);
  for (const Folder& folder : kFolders) {
    const fs::path path = home / folder.name;
    // The runtime folder must be the user's alone (0700), as the standard asks.
    if (mkdir(path.c_str(), 0700) != 0) {
      std::perror("test main: cannot make a folder for the test's home");
      std::exit(1);
    }
    setenv(folder.variable, path.c_str(), 1);
  }
  return home;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path home = MakeTestHome();
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  if (!home.empty()) {
    std::error_code ignored;
    fs::remove_all(home, ignored);
  }
  return result;
}
