// The dump commands through the real window layer: prompt and overwrite
// question answered through its seams, real files. Both dumps go the same
// steps, so each test runs for each.
#include "catalogue_files/dump_commands.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/tests/catalogue_builder.h"
#include "catalogue_files/program_state.h"
#include "catalogue_formats/search_dump.h"
#include "catalogue_files/tests/command_test_support.h"
#include "catalogue_formats/volume_dump.h"
#include "catalogue_search/catalogue_search.h"
#include "platform/window/window_layer.h"
#include "platform/window/window_testing.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_catalogue;
using test_support::ReadAll;

enum class Dump { kVolume, kSearch };
// GoogleTest finds this by its name and prints the parameter with it in failure messages.
void PrintTo(Dump dump, std::ostream* out) { *out << (dump == Dump::kVolume ? "volume" : "search"); }

class DumpCommands : public testing::TestWithParam<Dump> {
 protected:
  void SetUp() override {
    // The program state and the catalogue are global, so they are emptied first; doing it after
    // StartProgram would wipe the name set there.
    ResetProgramState();
    program.appInstance = command_test::StartProgram({{}, {}, command_test::Strings({IDS_APP_NAME, IDS_FILTER_FIRST + kAsciiDataFile, IDS_TYPE_FIRST + kAsciiDataFile, IDS_OVERWRITE, IDS_VERB_FIRST + kVerbWrite}), {}});
    command_test::AnswerFileDialogs(titles_, choice_);
    command_test::AnswerMessageBoxes(messages_, answer_);
    AddTape("T", "", {{"C DRIVE", 300, {Entry("DOS", 1, true, 0, 1, 2, 93, 3, 4, true),
                                        Entry("FORMAT.COM", 2, false, 300, 1, 2, 93, 3, 4, true)}}});
    // Points into the catalogue, so it is good only until TearDown empties that.
    volume_ = tapeTable[0].volumes;
    // The expected text comes from the dump functions themselves: these tests check how the
    // commands bring it to a file, not its layout.
    std::ostringstream want;
    if (GetParam() == Dump::kVolume) {
      DumpVolume(want, *volume_);
    } else {
      // FORMAT.COM found, under DOS.
      ASSERT_TRUE(AllocSearchArray());
      const DirFileRecord* entries = volume_->entries;
      // The rows are filled in by hand instead of by a search. WriteSearchDump is handed no rows,
      // so the shared array and its count must both be set.
      searchArray[0] = {0, 0, 1, entries};
      searchArray[1] = {0, 0, 2, entries + 1};
      searchRowCount = 2;
      DumpSearch(want, searchArray, searchRowCount);
    }
    want_ = want.str();
  }
  void TearDown() override {
    // The answering functions refer to members of this fixture and must be gone before it is
    // destroyed.
    command_test::StopAnswering();
    ResetProgramState();
  }

  void Run() {
    if (GetParam() == Dump::kVolume) WriteVolumeDump(nullptr, volume_);
    else WriteSearchDump(nullptr);
  }

  std::string Path(const char* name) const { return (dir_ / name).string(); }

  test_support::TempDir temp_{"dump_commands_"};
  // Members are initialized in the order of declaration, so temp_ has to stand before dir_.
  const fs::path dir_ = temp_.path();
  const VolumeRecord* volume_ = nullptr;
  std::string want_;
  // The path chosen at the next prompt; empty means Cancel.
  std::string choice_;
  int answer_ = IDYES;
  std::vector<std::string> titles_;
  std::vector<std::string> messages_;
};

TEST_P(DumpCommands, WritesTheDumpOfTheVolume) {
  choice_ = Path("VOLUME.TXT");
  Run();
  EXPECT_EQ(ReadAll(Path("VOLUME.TXT")), want_);
  EXPECT_TRUE(messages_.empty());
  ASSERT_EQ(titles_.size(), 1u);
  EXPECT_EQ(titles_[0], "Write ASCII Data File");
  EXPECT_STREQ(program.listFileTitle, "VOLUME.TXT");
}

TEST_P(DumpCommands, AnExistingFileIsReplacedOnlyAfterYes) {
  std::ofstream(Path("OLD.TXT"), std::ios::binary) << "old";
  choice_ = Path("OLD.TXT");
  answer_ = IDNO;
  Run();
  EXPECT_EQ(ReadAll(Path("OLD.TXT")), "old");
  answer_ = IDYES;
  Run();
  EXPECT_EQ(ReadAll(Path("OLD.TXT")), want_);
  EXPECT_EQ(messages_, (std::vector<std::string>{"File exist, Overwrite file", "File exist, Overwrite file"}));

  messages_.clear();
  choice_.clear();  // cancel: silent
  Run();
  EXPECT_TRUE(messages_.empty());
}

TEST_P(DumpCommands, FailuresAreReportedAndKeepTheOldFile) {
  std::ofstream(Path("OLD.TXT"), std::ios::binary) << "old";
  const struct {
    const char* what;
    std::string path;
    rlim_t fileSizeLimit;  // 0: none
    std::string reason;
  } cases[] = {
      {"no such directory", Path("MISSING/DUMP.TXT"), 0,
       "\nCannot open the folder " + Path("MISSING") + ": No such file or directory"},
      {"disk full", Path("OLD.TXT"), 100, "\nFile too large\nThe file on the disk is unchanged."},
      // The step that failed says so: the target is read-only, or no new
      // file can be made beside it.
      {"a read-only file", "/proc/version", 0, "\nCannot write /proc/version: Permission denied"},
      {"a file in /proc", "/proc/self/comm", 0, "\nCannot make a new file in /proc/self: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    messages_.clear();
    choice_ = c.path;
    {
      const command_test::FileSizeLimit limit(c.fileSizeLimit);
      Run();
    }

    ASSERT_FALSE(messages_.empty());
    const std::string& last = messages_.back();
    EXPECT_NE(last.find(c.path), std::string::npos) << last;
    EXPECT_NE(last.find(c.reason), std::string::npos) << last;
    EXPECT_EQ(ReadAll(Path("OLD.TXT")), "old");
  }
}

// The current Tape Data File is never the dump's file, by whatever name it is
// chosen: the catalogue on the disk stays whole and nothing is asked.
TEST_P(DumpCommands, TheCurrentTapeDataFileIsRefused) {
  std::ofstream(Path("TAPES.TP"), std::ios::binary) << "the catalogue";
  std::snprintf(program.tapeFilePath, sizeof program.tapeFilePath, "%s", Path("TAPES.TP").c_str());
  fs::create_symlink("TAPES.TP", Path("LINK.TXT"));
  for (const std::string& name : {Path("TAPES.TP"), (dir_ / "." / "TAPES.TP").string(), Path("LINK.TXT")}) {
    SCOPED_TRACE(name);
    messages_.clear();
    choice_ = name;
    Run();
    EXPECT_EQ(ReadAll(Path("TAPES.TP")), "the catalogue");
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], "Cannot write the dump file\n" + name +
                                "\nIt is the current Tape Data File, which it would replace.");
  }
}

// A named pipe and a file of several names are written into, not replaced:
// what reads the pipe gets the whole dump, and every name shows it.
TEST_P(DumpCommands, APipeOrALinkedFileIsWrittenInPlace) {
  const std::string pipe = Path("PIPE.TXT");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // The reader is there before the dump starts; the dump fits in the pipe.
  const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  choice_ = pipe;
  Run();
  std::string read;
  char buffer[4096];
  for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) read.append(buffer, static_cast<std::size_t>(n));
  close(reader);
  EXPECT_EQ(read, want_);
  EXPECT_TRUE(fs::is_fifo(pipe));

  std::ofstream(Path("FIRST.TXT"), std::ios::binary) << "old text, longer than nothing";
  fs::create_hard_link(Path("FIRST.TXT"), Path("SECOND.TXT"));
  choice_ = Path("SECOND.TXT");
  Run();
  EXPECT_EQ(ReadAll(Path("FIRST.TXT")), want_);
  EXPECT_EQ(ReadAll(Path("SECOND.TXT")), want_);
  EXPECT_EQ(fs::hard_link_count(Path("FIRST.TXT")), 2u);
  EXPECT_TRUE(messages_.size() == 2u) << messages_.size();  // the two overwrite questions
}

INSTANTIATE_TEST_SUITE_P(Dumps, DumpCommands, testing::Values(Dump::kVolume, Dump::kSearch),
                         [](const testing::TestParamInfo<Dump>& info) {
                           // The suffix becomes part of the test's name, and through it of the
                           // test directory's path, so the two dumps work in separate directories.
                           return info.param == Dump::kVolume ? "Volume" : "Search";
                         });

}  // namespace
