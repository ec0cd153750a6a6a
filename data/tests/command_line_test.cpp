// The programs' own words on the command line, and the manual pages held to
// what the programs say: zendril's --help and --version, tape.exe's
// --version and exit statuses, and every page rendered by groff.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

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

const fs::path kSource = SOURCE_DIR;

// Without any of these the window program says there is no display.
const std::map<std::string, std::string> kNoDisplay = {
    {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}};

// The usage block of a page: the lines between ".ft CR" and ".ft", as
// keldorin.1 shows its usage text.
std::string UsageBlock(const std::string& page) {
  const std::string start = ".ft CR\n";
  std::size_t from = page.find(start);
  if (from == std::string::npos) return std::string();
  from += start.size();
  const std::size_t to = page.find(".ft\n", from);
  return to == std::string::npos ? std::string() : page.substr(from, to - from);
}

// The numbers given as ".TP\n.B n" under ".SH EXIT STATUS".
std::set<int> DocumentedStatuses(const std::string& page) {
  std::set<int> statuses;
  const std::size_t section = page.find(".SH EXIT STATUS\n");
  const std::size_t end = page.find("\n.SH ", section + 1);
  const std::vector<std::string> lines = Lines(page.substr(section, end - section));
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] == ".TP" && lines[i + 1].starts_with(".B ")) statuses.insert(std::stoi(lines[i + 1].substr(3)));
  }
  return statuses;
}

TEST(ZendrilCommandLineTest, HelpAndVersionAnswerOnStandardOutputWithoutADisplay) {
  const std::string usage = UsageBlock(ReadAll(kSource / "catalogue_windows/zendril.1"));
  ASSERT_FALSE(usage.empty());
  struct Case {
    std::vector<std::string> words;
    std::string out;
  } cases[] = {
      {{"--help"}, usage},
      {{"--help", "SAMPLE.TP"}, usage},  // the first word counts
      {{"--version"}, "zendril " PROJECT_VERSION_TEXT "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0] + " (" + std::to_string(c.words.size()) + " words)");
    std::vector<std::string> argv = {ZENDRIL_PROGRAM};
    argv.insert(argv.end(), c.words.begin(), c.words.end());
    const ProcessResult result = RunProgram(argv, ".", kNoDisplay);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
  }
}

// Only the two exact words: anything else is a file for the window program,
// which then finds no display.
TEST(ZendrilCommandLineTest, OtherWordsNameAFile) {
  for (const char* word : {"--HELP", "--helpme", "-h", "-v", "x--version", "SAMPLE.TP"}) {
    SCOPED_TRACE(word);
    const ProcessResult result = RunProgram({ZENDRIL_PROGRAM, word}, ".", kNoDisplay);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("there is no display"), std::string::npos) << result.err;
  }
}

TEST(ManPageTest, EachRendersWithoutWarnings) {
  std::vector<fs::path> pages = {"catalogue_windows/zendril.1", "tape_program/tape.exe.1",
                                 "tape_listing_tool/keldorin.1"};
  if (fs::exists(kSource / "zendril_cli/zendril-cli.1")) pages.push_back("zendril_cli/zendril-cli.1");
  for (const fs::path& page : pages) {
    SCOPED_TRACE(page.string());
    const ProcessResult result = RunProgram({"groff", "-ww", "-z", "-man", (kSource / page).string()});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
  }
}

// The header line of each page names the version the program reports.
TEST(ManPageTest, HeadersNameTheProgramsVersion) {
  struct Case {
    fs::path page;
    std::string program;
  } cases[] = {{"catalogue_windows/zendril.1", ZENDRIL_PROGRAM}, {"tape_program/tape.exe.1", TAPE_EXE_PROGRAM}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page.string());
    const ProcessResult result = RunProgram({c.program, "--version"});
    EXPECT_EQ(result.status, 0);
    ASSERT_FALSE(Lines(result.out).empty());
    const std::string line = Lines(result.out)[0];
    const std::string version = line.substr(line.rfind(' ') + 1);
    EXPECT_EQ(version, PROJECT_VERSION_TEXT);
    EXPECT_NE(ReadAll(kSource / c.page).find("\"Tape catalogue " + version + "\""), std::string::npos);
  }
}

TEST(TapeExeTest, VersionIsTheProjects) {
  const ProcessResult result = RunProgram({TAPE_EXE_PROGRAM, "--version"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "tape.exe " PROJECT_VERSION_TEXT "\n");
}

// --help shows the usage its page shows, whatever follows it.
TEST(TapeExeTest, HelpIsTheUsageOfItsPage) {
  const std::string usage = UsageBlock(ReadAll(kSource / "tape_program/tape.exe.1"));
  ASSERT_FALSE(usage.empty());
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"--help"}, std::vector<std::string>{"--help", "SEARCH"}}) {
    std::vector<std::string> argv = {TAPE_EXE_PROGRAM};
    argv.insert(argv.end(), words.begin(), words.end());
    const ProcessResult result = RunProgram(argv);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, usage);
    EXPECT_EQ(result.err, "");
  }
}

// Each exit status tape.exe gives is one its page documents, with the
// answer line that goes with it.
TEST(TapeExeTest, ExitStatusesAreTheOnesItsPageDocuments) {
  const std::set<int> documented = DocumentedStatuses(ReadAll(kSource / "tape_program/tape.exe.1"));
  TempDir scratch;
  const fs::path damaged = scratch.path() / "damaged.zip";
  std::ofstream(damaged) << "PK\x03\x04 this is no archive";
  const std::string sample = (kSource / "samples/tape").string();
  struct Case {
    std::string command;
    std::string tape;
    int status;
    std::string answer;  // the start of the first line
  } cases[] = {
      {"SEARCH \\*.* /V=1 /P/S ", sample, 0, ""},
      {"SEARCH \\*.* /V=1 /P/S ", (scratch.path() / "none").string(), 21, "Error 21: "},
      {"SEARCH \\*.* /V=1 /P/S ", damaged.string(), 30, "Error 30: "},
      {"SEARCH \\*.* /V=9 /P/S ", sample, 45, "Error 45: "},
      {"SEARCH \\*.* /V=3 /P/S ", sample, 65, "Error 65: "},
      {"LIST \\*.*", sample, 255, "Invalid format."},
  };
  std::set<int> seen;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " on " + c.tape);
    const ProcessResult result = RunProgram({TAPE_EXE_PROGRAM, c.command}, scratch.path(), {{"TAPE", c.tape}, {"TZ", "UTC"}});
    EXPECT_EQ(result.status, c.status);
    EXPECT_TRUE(documented.contains(result.status)) << result.status;
    EXPECT_TRUE(result.out.starts_with(c.answer)) << result.out.substr(0, 80);
    seen.insert(result.status);
  }
  // A listing that cannot be written: standard output on a full device.
  const ProcessResult full = RunProgram({"sh", "-c", "exec \"$0\" \"$1\" > /dev/full", TAPE_EXE_PROGRAM,
                                  "SEARCH \\*.* /V=1 /P/S "},
                                 scratch.path(), {{"TAPE", sample}});
  EXPECT_EQ(full.status, 29);
  seen.insert(full.status);
  // Out of memory (8) is not brought about here; the page documents nothing
  // besides.
  seen.insert(8);
  EXPECT_EQ(documented, seen);
}

}  // namespace
