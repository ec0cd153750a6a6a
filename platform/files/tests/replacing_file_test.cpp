// The replaced file survives every failure and is replaced whole on success.
#include "platform/files/replacing_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

class ReplacingFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("replacing_file_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void Write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  int FilesInDir() { return static_cast<int>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator())); }

  fs::path dir_;
};

TEST_F(ReplacingFileTest, CommitReplacesTheOldContentsWhole) {
  fs::path target = dir_ / "CAT.TP";
  Write(target, "old contents that are longer");
  ReplacingFile file(target.string());
  std::string error;
  ASSERT_TRUE(file.Open(&error)) << error;
  file.stream() << "new";
  EXPECT_EQ(Read(target), "old contents that are longer");  // untouched until the commit
  ASSERT_TRUE(file.Commit(&error)) << error;
  EXPECT_EQ(Read(target), "new");
  EXPECT_EQ(FilesInDir(), 1);
}

TEST_F(ReplacingFileTest, WithoutCommitTheOldFileStaysAndNothingIsLeftBehind) {
  fs::path target = dir_ / "CAT.TP";
  Write(target, "old");
  {
    ReplacingFile file(target.string());
    std::string error;
    ASSERT_TRUE(file.Open(&error));
    file.stream() << "half written";
  }
  EXPECT_EQ(Read(target), "old");
  EXPECT_EQ(FilesInDir(), 1);
}

TEST_F(ReplacingFileTest, CreatesANewFile) {
  fs::path target = dir_ / "NEW.TP";
  ReplacingFile file(target.string());
  std::string error;
  ASSERT_TRUE(file.Open(&error));
  file.stream() << "x";
  ASSERT_TRUE(file.Commit(&error));
  EXPECT_EQ(Read(target), "x");
}

// A catalogue reached through a link (to another disk, say) is saved where
// the link leads, and the link stays a link.
TEST_F(ReplacingFileTest, ALinkedFileIsReplacedWhereTheLinkLeads) {
  fs::create_directories(dir_ / "elsewhere");
  const fs::path real = dir_ / "elsewhere" / "CAT.TP";
  const fs::path link = dir_ / "LINK.TP";
  Write(real, "old");
  fs::create_symlink(fs::path("elsewhere") / "CAT.TP", link);
  ReplacingFile file(link.string());
  std::string error;
  ASSERT_TRUE(file.Open(&error)) << error;
  file.stream() << "new";
  ASSERT_TRUE(file.Commit(&error)) << error;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Read(real), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "elsewhere"), fs::directory_iterator()), 1);
}

// A file the user may not write stays as it is, though its directory would
// let a new file take its place.
TEST_F(ReplacingFileTest, AFileThatMayNotBeWrittenIsNotReplaced) {
  const fs::path target = dir_ / "CAT.TP";
  Write(target, "old");
  fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(dir_, fs::perms::all);
  // The superuser may write anything: try as another user.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::seteuid(65534), 0);
  }
  std::string error;
  bool replaced = false;
  {
    ReplacingFile file(target.string());
    if (file.Open(&error)) {
      file.stream() << "new";
      replaced = file.Commit(&error);
    }
  }
  if (root) {
    ASSERT_EQ(::seteuid(0), 0);
  }
  EXPECT_FALSE(replaced);
  EXPECT_EQ(error, "Permission denied");
  EXPECT_EQ(Read(target), "old");
  EXPECT_EQ(FilesInDir(), 1);
}

// Asked to, a target that is no regular file of one name is written into:
// a pipe stays a pipe, and every name of a linked file shows the new text.
TEST_F(ReplacingFileTest, OtherTargetsCanBeWrittenInPlace) {
  const fs::path pipe = dir_ / "PIPE";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  {
    ReplacingFile file(pipe.string(), ReplacingFile::Others::kWrittenInPlace);
    std::string error;
    ASSERT_TRUE(file.Open(&error)) << error;
    EXPECT_TRUE(file.inPlace());
    file.stream() << "through the pipe";
    ASSERT_TRUE(file.Commit(&error)) << error;
  }
  char buffer[64];
  const ssize_t n = ::read(reader, buffer, sizeof buffer);
  ::close(reader);
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), "through the pipe");
  EXPECT_TRUE(fs::is_fifo(pipe));

  const fs::path first = dir_ / "FIRST", second = dir_ / "SECOND", single = dir_ / "SINGLE";
  Write(first, "old contents that are longer");
  fs::create_hard_link(first, second);
  Write(single, "old");
  for (const fs::path& target : {second, single}) {
    ReplacingFile file(target.string(), ReplacingFile::Others::kWrittenInPlace);
    std::string error;
    ASSERT_TRUE(file.Open(&error)) << error;
    EXPECT_EQ(file.inPlace(), target == second);
    file.stream() << "new";
    if (target == single) {
      EXPECT_EQ(Read(single), "old");  // still replaced only once it is whole
    }
    ASSERT_TRUE(file.Commit(&error)) << error;
  }
  EXPECT_EQ(Read(first), "new");
  EXPECT_EQ(fs::hard_link_count(first), 2u);
  EXPECT_EQ(Read(single), "new");
  EXPECT_EQ(FilesInDir(), 4);

  // Unless asked, a linked file is replaced as any other.
  ReplacingFile file(second.string());
  std::string error;
  ASSERT_TRUE(file.Open(&error)) << error;
  EXPECT_FALSE(file.inPlace());
  file.stream() << "alone";
  ASSERT_TRUE(file.Commit(&error)) << error;
  EXPECT_EQ(Read(first), "new");
  EXPECT_EQ(Read(second), "alone");
}

TEST_F(ReplacingFileTest, OpenFailsWithAReasonForAMissingDirectoryOrADirectory) {
  for (fs::path target : {dir_ / "missing" / "A.TP", dir_}) {
    SCOPED_TRACE(target.string());
    ReplacingFile file(target.string());
    std::string error;
    EXPECT_FALSE(file.Open(&error));
    EXPECT_FALSE(error.empty());
  }
}

TEST_F(ReplacingFileTest, AWriteErrorKeepsTheOldFile) {
  // A file size limit makes the writes fail as a full disk would.
  fs::path target = dir_ / "CAT.TP";
  Write(target, "old");
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

  ReplacingFile file(target.string());
  std::string error;
  bool opened = file.Open(&error);
  if (opened) file.stream() << std::string(100000, 'x');
  bool committed = opened && file.Commit(&error);

  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  ASSERT_TRUE(opened);
  EXPECT_FALSE(committed);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Read(target), "old");
  EXPECT_EQ(FilesInDir(), 1);
}

}  // namespace
