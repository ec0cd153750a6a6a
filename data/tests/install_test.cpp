// An install into a temporary prefix, as a user's package manager makes it:
// exactly the expected files, icons at their sizes, the file type and the
// menu entry taken by the desktop's databases, and the installed zendril,
// started from another folder, finding its help and opening its file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/tests/installed_files.h"
#include "testing/files.h"
#include "testing/process.h"
#include "testing/temp_folder.h"

namespace fs = std::filesystem;

using test_support::Lines;
using test_support::ProcessResult;
using test_support::ReadAll;
using test_support::RunProgram;
using test_support::TempDir;

namespace {

class InstallTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = std::make_unique<TempDir>();
    prefix_ = scratch_->path() / "usr";
    const ProcessResult result = RunProgram({CMAKE_PROGRAM, "--install", BUILD_DIR, "--prefix", prefix_.string()});
    installed_ = result.status == 0;
    if (!installed_) std::cerr << result.out << result.err;
  }
  static void TearDownTestSuite() { scratch_.reset(); }
  void SetUp() override { ASSERT_TRUE(installed_); }

  static std::unique_ptr<TempDir> scratch_;
  static fs::path prefix_;
  static bool installed_;
};
std::unique_ptr<TempDir> InstallTest::scratch_;
fs::path InstallTest::prefix_;
bool InstallTest::installed_ = false;

// The width and height in a PNG file's header.
std::pair<int, int> PngSize(const fs::path& path) {
  const std::string bytes = ReadAll(path);
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
  auto word = [&](std::size_t at) {
    int value = 0;
    for (std::size_t i = at; i < at + 4; ++i) value = value * 256 + static_cast<unsigned char>(bytes[i]);
    return value;
  };
  return {word(16), word(20)};
}

TEST_F(InstallTest, HoldsExactlyTheProgramsAndTheirFiles) {
  std::vector<std::string> found;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(prefix_)) {
    if (!entry.is_directory()) found.push_back(fs::relative(entry.path(), prefix_).string());
  }
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, ExpectedInstalledFiles());
  for (const std::string& file : found) {
    if (!file.starts_with("bin/") && !file.starts_with("libexec/")) continue;
    SCOPED_TRACE(file);
    EXPECT_NE(fs::status(prefix_ / file).permissions() & fs::perms::others_exec, fs::perms::none);
  }
}

TEST_F(InstallTest, IconsAreDrawnAtTheThemesSizes) {
  for (const char* icon : {"zendril", "zendril-dir-file", "zendril-search"}) {
    for (int size : kThemeSizes) {
      SCOPED_TRACE(std::string(icon) + " at " + std::to_string(size));
      const std::string folder = std::to_string(size) + "x" + std::to_string(size);
      EXPECT_EQ(PngSize(prefix_ / "share/icons/hicolor" / folder / "apps" / (std::string(icon) + ".png")),
                std::make_pair(size, size));
    }
  }
}

// The databases a desktop builds from these files: Tape Data Files are
// known by name in any case, and open in Zendril.
TEST_F(InstallTest, TheDesktopTakesTheFileTypeAndTheEntry) {
  const fs::path share = prefix_ / "share";
  const ProcessResult mime =
      RunProgram({"update-mime-database", (share / "mime").string()}, ".", {{"XDG_DATA_DIRS", share.string()}});
  ASSERT_EQ(mime.status, 0) << mime.err;
  EXPECT_EQ(mime.err, "");
  const std::vector<std::string> globs = Lines(ReadAll(share / "mime/globs2"));
  EXPECT_NE(std::find(globs.begin(), globs.end(), "50:application/x-zendril-tape-data:*.tp"), globs.end())
      << "matched without regard to case, with no \":cs\" flag";
  EXPECT_NE(ReadAll(share / "mime/icons").find("application/x-zendril-tape-data:zendril"), std::string::npos);
  EXPECT_TRUE(fs::exists(share / "icons/hicolor/scalable/apps/zendril.svg"));

  const ProcessResult desktop = RunProgram({"update-desktop-database", (share / "applications").string()});
  ASSERT_EQ(desktop.status, 0) << desktop.err;
  const std::vector<std::string> cache = Lines(ReadAll(share / "applications/mimeinfo.cache"));
  EXPECT_NE(std::find(cache.begin(), cache.end(), "application/x-zendril-tape-data=zendril.desktop;"), cache.end());
}

// The installed zendril runs offscreen from a folder of its own with a probe
// inside it (platform/window/probe/), which chooses Help - Index and then
// Exit Prog from the menu and reports what it sees.
// With TAPE unset, the installed tape.exe reads the installed sample tape,
// found from where it is: keldorin lists it from another folder. No path of
// the build machine is compiled into the program.
TEST_F(InstallTest, InstalledKeldorinListsTheInstalledSampleTape) {
  const std::string program = ReadAll(prefix_ / "bin/tape.exe");
  ASSERT_FALSE(program.empty());
  EXPECT_EQ(program.find(SOURCE_DIR "/samples"), std::string::npos) << "the source tree's samples are compiled in";
  TempDir elsewhere;
  const char* path = std::getenv("PATH");
  const ProcessResult result =
      RunProgram({(prefix_ / "bin/keldorin").string(), "/L=sesame"}, elsewhere.path(),
                 {{"TAPE", ""}, {"PATH", (prefix_ / "bin").string() + ":" + (path ? path : "/usr/bin")}});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err.find("Error"), std::string::npos) << result.err;
  for (const char* volume : {"Volume #  1", "Volume #  2", "Volume #  3"}) {
    EXPECT_NE(result.out.find(volume), std::string::npos) << volume;
  }
  EXPECT_NE(result.out.find("Bytes used:"), std::string::npos);
}

// The installed zendril-cli, run from another folder, finds the full
// program in libexec from where it is (no path of the build machine is
// compiled in) and scans the installed sample tape with it.
TEST_F(InstallTest, InstalledZendrilCliScansWithTheFullProgram) {
  const std::string program = ReadAll(prefix_ / "bin/zendril-cli");
  ASSERT_FALSE(program.empty());
  // The build folder's programs; debug information may name the folder
  // itself, for the sources generated there.
  EXPECT_EQ(program.find(BUILD_DIR "/bin"), std::string::npos) << "the build folder's programs are compiled in";
  TempDir elsewhere;
  const std::string cli = (prefix_ / "bin/zendril-cli").string();
  const ProcessResult scanned = RunProgram(
      {cli, "scan", "cat.db", (prefix_ / "share/zendril/samples/tape").string(), "--label", "SAMPLE", "--password",
       "sesame"},
      elsewhere.path());
  EXPECT_EQ(scanned.status, 0) << scanned.err;
  EXPECT_NE(scanned.err.find("zendril-cli: tape 1, SAMPLE: 3 volumes,"), std::string::npos) << scanned.err;
  const ProcessResult found = RunProgram({cli, "tapes", "cat.db"}, elsewhere.path());
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_EQ(found.out.find("1  SAMPLE  3 volumes, "), 0u) << found.out;
}

TEST_F(InstallTest, InstalledZendrilFindsItsHelpAndOpensItsFile) {
  TempDir elsewhere;
  fs::copy_file(prefix_ / "share/zendril/samples/SAMPLE.TP", elsewhere.path() / "SAMPLE.TP");
  const fs::path report = elsewhere.path() / "probe.txt";
  const ProcessResult result = RunProgram({(prefix_ / "bin/zendril").string(), "SAMPLE.TP"}, elsewhere.path(),
                                   {{"QT_QPA_PLATFORM", "offscreen"},
                                    {"QT_PLUGIN_PATH", PROBE_PLUGINS_DIR},
                                    {"QT_QPA_GENERIC_PLUGINS", "window_probe"},
                                    {"WINDOW_PROBE_REPORT", report.string()},
                                    {"WINDOW_PROBE_CHOOSE", "Help/Info>Help - Index"},
                                    {"WINDOW_PROBE_QUIT", "Exit Prog"}});
  EXPECT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> lines = Lines(ReadAll(report));
  ASSERT_EQ(lines.size(), 5u) << ReadAll(report);
  EXPECT_EQ(lines[0], "main\tTape Data : SAMPLE.TP\t16 24 32 48 64 128 256") << "the title and the window icon";
  EXPECT_TRUE(lines[1].starts_with("list\t\t1\tOFFICE PC\t")) << lines[1];
  EXPECT_TRUE(lines[3].starts_with("list\t\t3\tSPARE 03\t")) << lines[3];
  EXPECT_EQ(lines[4], "opened\tZendril Help - Index\t" + (prefix_ / "share/zendril/Tape.Hlp").string());
}

}  // namespace
