// The volume dump command through the real window layer: prompt and
// overwrite question answered through its seams, real files.
#include "catalogue_files/dump_commands.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/tests/catalogue_builder.h"
#include "catalogue_files/program_state.h"
#include "catalogue_files/volume_dump.h"
#include "platform/window/window_layer.h"
#include "platform/window/window_testing.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_catalogue;

ResourceModule TestResources() {
  return {{},
          {},
          {{100, "Zendril"},
           {102, "ASCII Data File (*.LST *.Txt)|*.LST *.Txt|All Files (*.*)|*.*|"},
           {105, "ASCII Data File"},
           {106, "File exist, Overwrite file"},
           {111, "Write "}},
          {}};
}

std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

class DumpCommands : public testing::Test {
 protected:
  void SetUp() override {
    appInstance = window_testing::StartInstance(TestResources());
    std::strcpy(appName, "Zendril");
    dir_ = fs::temp_directory_path() / ("dump_commands." + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    window_testing::AnswerFileDialogs([this](OPENFILENAME* d) {
      titles_.push_back(d->lpstrTitle ? d->lpstrTitle : "");
      if (choice_.empty()) return FALSE;
      const fs::path chosen = choice_;
      std::snprintf(d->lpstrFile, d->nMaxFile, "%s", chosen.string().c_str());
      std::snprintf(d->lpstrFileTitle, d->nMaxFileTitle, "%s", chosen.filename().string().c_str());
      return TRUE;
    });
    window_testing::AnswerMessageBoxes([this](const std::string& text, const std::string&, UINT style) {
      messages_.push_back(text);
      return (style & MB_YESNO) == MB_YESNO ? answer_ : IDOK;
    });
    AddTape("T", "", {{"C DRIVE", 300, {Entry("DOS", 1, true, 0, 1, 2, 93, 3, 4, true),
                                        Entry("FORMAT.COM", 2, false, 300, 1, 2, 93, 3, 4, true)}}});
    volume_ = tapeTable[0].volumes;
    std::ostringstream want;
    DumpVolume(want, *volume_);
    want_ = want.str();
  }
  void TearDown() override {
    window_testing::AnswerFileDialogs(nullptr);
    window_testing::AnswerMessageBoxes(nullptr);
    DeleteAllTapes();
    fs::remove_all(dir_);
  }

  std::string Path(const char* name) const { return (dir_ / name).string(); }

  fs::path dir_;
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
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    auto oldSignal = signal(SIGXFSZ, SIG_IGN);
    if (c.fileSizeLimit) {
      rlimit small = old;
      small.rlim_cur = c.fileSizeLimit;
      setrlimit(RLIMIT_FSIZE, &small);
    }
    WriteVolumeDump(nullptr, volume_);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldSignal);

    ASSERT_FALSE(messages_.empty());
    const std::string& last = messages_.back();
    EXPECT_NE(last.find(c.path), std::string::npos) << last;
    EXPECT_NE(last.find(c.reason), std::string::npos) << last;
    EXPECT_EQ(Bytes(Path("OLD.TXT")), "old");
  }
}

}  // namespace
