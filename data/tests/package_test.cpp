// The Debian package, built once with cpack from the build folder: what
// dpkg-deb lists in it and the control fields it shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "data/tests/installed_files.h"
#include "testing/files.h"
#include "testing/process.h"
#include "testing/temp_folder.h"

namespace fs = std::filesystem;

using test_support::Lines;
using test_support::ProcessResult;
using test_support::RunProgram;
using test_support::TempDir;

namespace {

// Builds the package once for the whole suite, into a scratch folder, and lets each test question
// the finished file through Debian's own tools. The package's path is shared static state, set
// before the first test and only read afterwards. When cpack leaves no package the path stays
// empty, and the check before each test fails it without running its body. Cpack's output is
// printed at build time, since the tests themselves no longer have it.
class PackageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = std::make_unique<TempDir>();
    const ProcessResult made = RunProgram(
        {CPACK_PROGRAM, "-G", "DEB", "--config", BUILD_DIR "/CPackConfig.cmake", "-B", scratch_->path().string()});
    if (made.status != 0) std::cerr << made.out << made.err;
    // Looks at the top level only, where -B makes cpack put the finished package; its work folders
    // below are not searched.
    for (const fs::directory_entry& entry : fs::directory_iterator(scratch_->path())) {
      if (entry.path().extension() == ".deb") package_ = entry.path();
    }
  }
  static void TearDownTestSuite() { scratch_.reset(); }
  void SetUp() override { ASSERT_FALSE(package_.empty()) << "cpack made no package"; }

  static std::unique_ptr<TempDir> scratch_;
  static fs::path package_;
};
std::unique_ptr<TempDir> PackageTest::scratch_;
fs::path PackageTest::package_;

TEST_F(PackageTest, IsNamedForTheVersionAndArchitecture) {
  // at(0) throws when dpkg prints nothing, which fails the test. On amd64 the name must end in
  // "_amd64.deb".
  const std::string architecture = Lines(RunProgram({"dpkg", "--print-architecture"}).out).at(0);
  EXPECT_EQ(package_.filename().string(), "zendril_" PROJECT_VERSION_TEXT "_" + architecture + ".deb");
}

// Every installed file under /usr, owned by root; the programs executable.
TEST_F(PackageTest, HoldsTheInstalledFilesUnderUsr) {
  const ProcessResult listed = RunProgram({"dpkg-deb", "-c", package_.string()});
  ASSERT_EQ(listed.status, 0) << listed.err;
  std::vector<std::string> files;
  for (const std::string& line : Lines(listed.out)) {
    std::istringstream fields(line);
    std::string mode, owner, size, day, time, path;
    // Each line reads like a verbose tar listing. Extraction stops at blanks, so a path holding a
    // space would be cut short and miss its place in the expected list.
    fields >> mode >> owner >> size >> day >> time >> path;
    SCOPED_TRACE(line);
    EXPECT_EQ(owner, "root/root");
    // Skipped only after the owner check, so directories must belong to root as well.
    if (mode.starts_with('d')) continue;
    ASSERT_TRUE(path.starts_with("./usr/"));
    // Drops the six characters of "./usr/": "./usr/bin/zendril" becomes "bin/zendril", the form
    // the expected list uses.
    files.push_back(path.substr(6));
    const bool program = path.starts_with("./usr/bin/") || path.starts_with("./usr/libexec/");
    EXPECT_EQ(mode, program ? "-rwxr-xr-x" : "-rw-r--r--");
  }
  // The expected list comes sorted, and comparing whole vectors also catches a file listed twice.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, ExpectedInstalledFiles());
}

TEST_F(PackageTest, ControlFieldsNameThePackageAndItsLibraries) {
  std::map<std::string, std::string> control;
  for (const char* field : {"Package", "Version", "Architecture", "Maintainer", "Section", "Depends",
                            "Recommends", "Description"}) {
    // Asked for a single field, dpkg-deb prints its value without the field name, hence the bare
    // values with a line end below.
    const ProcessResult shown = RunProgram({"dpkg-deb", "-f", package_.string(), field});
    ASSERT_EQ(shown.status, 0) << shown.err;
    control[field] = shown.out;
  }
  EXPECT_EQ(control["Package"], "zendril\n");
  EXPECT_EQ(control["Version"], PROJECT_VERSION_TEXT "\n");
  EXPECT_EQ(control["Section"], "utils\n");
  EXPECT_EQ(control["Recommends"], "fonts-liberation2\n");
  EXPECT_NE(control["Maintainer"].find(" <"), std::string::npos) << control["Maintainer"];
  // Worked out from the programs' shared libraries.
  for (const char* library : {"libc6", "libstdc++6", "libqt6widgets6", "libqt6svg6", "libarchive13"}) {
    SCOPED_TRACE(library);
    // The " (" asks for a version constraint after the name, and keeps "libc6" from matching a
    // longer name such as "libc6-dev".
    EXPECT_NE(control["Depends"].find(std::string(library) + " ("), std::string::npos) << control["Depends"];
  }
  // A summary line, then the long description; no line past 80 columns.
  const std::vector<std::string> description = Lines(control["Description"]);
  // Must stop the test here, as description[0] is read next.
  ASSERT_GT(description.size(), 3u);
  EXPECT_EQ(description[0], "catalogue of backup tapes, and the tape listing tool");
  EXPECT_NE(std::find(description.begin(), description.end(), " ."), description.end()) << "a paragraph break";
  for (const std::string& line : description) EXPECT_LE(line.size(), 80u) << line;

  // The whole control file as dpkg-deb -I shows it.
  const ProcessResult info = RunProgram({"dpkg-deb", "-I", package_.string()});
  EXPECT_EQ(info.status, 0);
  // The leading blank is the indent dpkg-deb -I gives the control fields.
  EXPECT_NE(info.out.find(" Package: zendril\n"), std::string::npos);
}

// Debian's own checker finds nothing to warn of, let alone an error
// (informational tags aside), where it is installed.
TEST_F(PackageTest, PassesLintian) {
  if (!fs::exists("/usr/bin/lintian")) GTEST_SKIP() << "lintian is not installed";
  const ProcessResult checked = RunProgram({"/usr/bin/lintian", "-I", "-E", "--pedantic", package_.string()});
  std::string complaints;
  for (const std::string& line : Lines(checked.out)) {
    // Info, pedantic and experimental tags are asked for too but start with other letters; they
    // appear only in the message of the status check.
    if (line.starts_with("E: ") || line.starts_with("W: ")) complaints += line + "\n";
  }
  EXPECT_EQ(complaints, "");
  EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
}

}  // namespace
