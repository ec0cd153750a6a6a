// The volume dump command through the real window layer: prompt and
// overwrite question answered through its seams, real files.
#include "catalogue_files/dump_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/tests/catalogue_builder.h"
#include "catalogue_files/program_state.h"
#include "catalogue_files/tests/command_test_support.h"
#include "catalogue_files/volume_dump.h"
#include "platform/window/window_layer.h"
#include "platform/window/window_testing.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_catalogue;
using command_test::Bytes;

class DumpCommands : public testing::Test {
 protected:
  void SetUp() override {
    appInstance = command_test::StartProgram({{}, {}, command_test::Strings({100, 102, 105, 106, 111}), {}});
    command_test::AnswerFileDialogs(titles_, choice_);
    command_test::AnswerMessageBoxes(messages_, answer_);
    AddTape("T", "", {{"C DRIVE", 300, {Entry("DOS", 1, true, 0, 1, 2, 93, 3, 4, true),
                                        Entry("FORMAT.COM", 2, false, 300, 1, 2, 93, 3, 4, true)}}});
    volume_ = tapeTable[0].volumes;
    std::ostringstream want;
    DumpVolume(want, *volume_);
    want_ = want.str();
  }
  void TearDown() override {
    command_test::StopAnswering();
    DeleteAllTapes();
  }

  std::string Path(const char* name) const { return (dir_ / name).string(); }

  command_test::TestDirectory temp_{"dump_commands"};
  const fs::path dir_ = temp_.path();
  const VolumeRecord* volume_ = nullptr;
  std::string want_;
  std::string choice_;
  int answer_ = IDYES;
  std::vector<std::string> titles_;
  std::vector<std::string> messages_;
};

TEST_F(DumpCommands, WritesTheDumpOfTheVolume) {
  choice_ = Path("VOLUME.TXT");
  WriteVolumeDump(nullptr, volume_);
  EXPECT_EQ(Bytes(Path("VOLUME.TXT")), want_);
  EXPECT_TRUE(messages_.empty());
  ASSERT_EQ(titles_.size(), 1u);
  EXPECT_EQ(titles_[0], "Write ASCII Data File");
  EXPECT_STREQ(listFileTitle, "VOLUME.TXT");
}

TEST_F(DumpCommands, AnExistingFileIsReplacedOnlyAfterYes) {
  std::ofstream(Path("OLD.TXT"), std::ios::binary) << "old";
  choice_ = Path("OLD.TXT");
  answer_ = IDNO;
  WriteVolumeDump(nullptr, volume_);
  EXPECT_EQ(Bytes(Path("OLD.TXT")), "old");
  answer_ = IDYES;
  WriteVolumeDump(nullptr, volume_);
  EXPECT_EQ(Bytes(Path("OLD.TXT")), want_);
  EXPECT_EQ(messages_, (std::vector<std::string>{"File exist, Overwrite file", "File exist, Overwrite file"}));

  messages_.clear();
  choice_.clear();  // cancel: silent
  WriteVolumeDump(nullptr, volume_);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(DumpCommands, FailuresAreReportedAndKeepTheOldFile) {
  std::ofstream(Path("OLD.TXT"), std::ios::binary) << "old";
  const struct {
    const char* what;
    std::string path;
    rlim_t fileSizeLimit;  // 0: none
    const char* reason;
  } cases[] = {
      {"no such directory", Path("MISSING/DUMP.TXT"), 0, "No such file or directory"},
      {"disk full", Path("OLD.TXT"), 100, "File too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    messages_.clear();
    choice_ = c.path;
    {
      const command_test::FileSizeLimit limit(c.fileSizeLimit);
      WriteVolumeDump(nullptr, volume_);
    }

    ASSERT_FALSE(messages_.empty());
    const std::string& last = messages_.back();
    EXPECT_NE(last.find(c.path), std::string::npos) << last;
    EXPECT_NE(last.find(c.reason), std::string::npos) << last;
    EXPECT_EQ(Bytes(Path("OLD.TXT")), "old");
  }
}

}  // namespace
