// The test main's folders: every XDG folder is set, is a folder of this run
// under the temporary folder, and is none of the user's own.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(TestMainTest, EveryXdgFolderIsTheTestsOwn) {
  const passwd* user = getpwuid(getuid());
  ASSERT_NE(user, nullptr);
  const fs::path userHome = user->pw_dir;
  const char* home = std::getenv("TAPE_TEST_HOME");
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(fs::path(home).parent_path(), fs::temp_directory_path());
  for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
    SCOPED_TRACE(variable);
    const char* value = std::getenv(variable);
    ASSERT_NE(value, nullptr);
    const fs::path folder = value;
    EXPECT_EQ(folder.parent_path(), fs::path(home));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_NE(fs::weakly_canonical(folder).string().rfind(fs::weakly_canonical(userHome).string() + "/", 0), 0u)
        << "inside the user's home";
  }
  struct stat runtime {};
  ASSERT_EQ(stat(std::getenv("XDG_RUNTIME_DIR"), &runtime), 0);
  EXPECT_EQ(runtime.st_mode & 0777, 0700u);
}

// A child that inherits the folders keeps them; the one that made them
// removes them at its end (seen from here as the child's end, which must not
// remove the parent's).
TEST(TestMainTest, AChildKeepsTheFoldersItInherits) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string config = std::getenv("XDG_CONFIG_HOME");
  EXPECT_EXIT(
      {
        std::fprintf(stderr, "[%s]", std::getenv("XDG_CONFIG_HOME"));
        std::exit(0);
      },
      testing::ExitedWithCode(0), "\\[" + config + "\\]");
  EXPECT_TRUE(fs::is_directory(config));
}

// test_home runs a command that is no test binary in a home of its own,
// removed after it, and exits as the command did.
TEST(TestMainTest, TestHomeRunsACommandInAHomeOfItsOwn) {
  const std::string command = std::string("env -u TAPE_TEST_HOME '") + TEST_HOME_PROGRAM +
                              "' /bin/sh -c 'printf %s \"$XDG_CONFIG_HOME\"; test -d \"$XDG_RUNTIME_DIR\" && exit 3'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[4096] = "";
  const std::size_t read = std::fread(buffer, 1, sizeof buffer - 1, pipe);
  const int status = pclose(pipe);
  const std::string config(buffer, read);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_FALSE(config.empty());
  EXPECT_NE(config, std::getenv("XDG_CONFIG_HOME"));
  EXPECT_EQ(fs::path(config).parent_path().parent_path(), fs::temp_directory_path());
  EXPECT_FALSE(fs::exists(config)) << "removed after the command";
}

}  // namespace
