// The replaced file survives every failure and is replaced whole on success.
#include "platform/files/replacing_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/files/save.h"
#include "platform/files/writer_lock.h"
#include "platform/files/tests/saved_catalogue.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

// What the disk answers to fsync, as the tests need it: a directory's sync
// fails as on a failing disk while this is set.
bool directorySyncFails = false;
// The permissions a file had when its data was last synced.
mode_t modeAtFileSync = 0;

}  // namespace

extern "C" int fsync(int fd) {
  struct stat s;
  if (::fstat(fd, &s) == 0) {
    if (S_ISDIR(s.st_mode) && directorySyncFails) {
      errno = EIO;
      return -1;
    }
    if (S_ISREG(s.st_mode)) modeAtFileSync = s.st_mode & 07777;
  }
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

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
  // Whether the file system of the test directory makes files of no name.
  bool UnnamedFilesHere() {
    const int fd = ::open(dir_.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (fd >= 0) ::close(fd);
    return fd >= 0;
  }

  fs::path dir_;
};

TEST_F(ReplacingFileTest, CommitReplacesTheOldContentsWhole) {
  fs::path target = dir_ / "CAT.TP";
  Write(target, "old contents that are longer");
  ReplacingFile file(target.string());
  std::string error;
  ASSERT_TRUE(file.Open(&error)) << error;
  file.stream() << "new" << std::flush;
  EXPECT_EQ(Read(target), "old contents that are longer");  // untouched until the commit
  if (UnnamedFilesHere()) {
    EXPECT_EQ(FilesInDir(), 1);  // the new file has no name yet
  }
  ASSERT_TRUE(file.Commit(&error)) << error;
  EXPECT_TRUE(file.replaced());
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

// A catalogue reached through links (to another disk, say) is saved where
// the last link leads, whether a file is there yet or not, and the links
// stay links.
TEST_F(ReplacingFileTest, ALinkedFileIsReplacedWhereTheLinkLeads) {
  struct Case {
    const char* what;
    bool exists;
    std::vector<std::pair<const char*, const char*>> links;  // name, what it holds
    const char* saved;                                       // the name saved through
  };
  const std::string elsewhere = (dir_ / "elsewhere" / "CAT.TP").string();
  const Case cases[] = {
      {"to a file", true, {{"LINK.TP", "elsewhere/CAT.TP"}}, "LINK.TP"},
      {"to no file yet", false, {{"LINK.TP", "elsewhere/CAT.TP"}}, "LINK.TP"},
      {"through another link", false, {{"LINK.TP", "HOP.TP"}, {"HOP.TP", elsewhere.c_str()}}, "LINK.TP"},
      {"from a directory below", false, {{"links/LINK.TP", "../elsewhere/CAT.TP"}}, "links/LINK.TP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "elsewhere");
    fs::create_directories(dir_ / "links");
    if (c.exists) Write(dir_ / "elsewhere" / "CAT.TP", "old");
    for (const auto& [name, to] : c.links) fs::create_symlink(to, dir_ / name);
    ReplacingFile file((dir_ / c.saved).string());
    std::string error;
    ASSERT_TRUE(file.Open(&error)) << error;
    file.stream() << "new";
    ASSERT_TRUE(file.Commit(&error)) << error;
    for (const auto& link : c.links) EXPECT_TRUE(fs::is_symlink(dir_ / link.first)) << link.first;
    EXPECT_EQ(Read(dir_ / "elsewhere" / "CAT.TP"), "new");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "elsewhere"), fs::directory_iterator()), 1);
  }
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

// What is written before StartWriting reaches the file at once where the
// target is written in place, and is no part of the target before Commit
// where it is replaced.
TEST_F(ReplacingFileTest, StartWritingFlushesButReplacesNothing) {
  const fs::path linked = dir_ / "LINKED", other = dir_ / "OTHER", single = dir_ / "SINGLE";
  Write(linked, "old contents");
  fs::create_hard_link(linked, other);
  Write(single, "old contents");
  for (const fs::path& target : {linked, single}) {
    SCOPED_TRACE(target.filename().string());
    ReplacingFile file(target.string(), ReplacingFile::Others::kWrittenInPlace);
    std::string error;
    ASSERT_TRUE(file.Open(&error)) << error;
    file.stream() << "begun";
    file.StartWriting();
    EXPECT_EQ(Read(target), target == linked ? "begun" : "old contents");
    file.stream() << ", ended";
    ASSERT_TRUE(file.Commit(&error)) << error;
    EXPECT_EQ(Read(target), "begun, ended");
  }
}

// Bytes of another file join the stream's in their place: from a file the
// system copies, from a pipe (which it cannot copy so) they are refused and
// the stream fails, as on a failed write.
TEST_F(ReplacingFileTest, WriteFromPutsAnotherFilesBytesInTheirPlace) {
  const fs::path source = dir_ / "SOURCE";
  std::string bytes;
  for (int i = 0; i < 300000; ++i) bytes += static_cast<char>('a' + i % 26);
  Write(source, bytes);
  const int from = ::open(source.c_str(), O_RDONLY);
  ASSERT_GE(from, 0);
  ReplacingFile file((dir_ / "CAT.TP").string());
  std::string error;
  ASSERT_TRUE(file.Open(&error)) << error;
  file.stream() << "head ";
  EXPECT_TRUE(file.WriteFrom(from, 1000, 250000));
  file.stream() << " tail";
  ASSERT_TRUE(file.Commit(&error)) << error;
  EXPECT_EQ(Read(dir_ / "CAT.TP"), "head " + bytes.substr(1000, 250000) + " tail");
  ::close(from);

  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_EQ(::write(ends[1], "piped", 5), 5);
  ReplacingFile piped((dir_ / "PIPED.TP").string());
  ASSERT_TRUE(piped.Open(&error)) << error;
  EXPECT_FALSE(piped.WriteFrom(ends[0], 0, 5));
  EXPECT_FALSE(piped.stream());
  EXPECT_FALSE(piped.Commit(&error));
  EXPECT_FALSE(fs::exists(dir_ / "PIPED.TP"));
  ::close(ends[0]);
  ::close(ends[1]);
}

TEST_F(ReplacingFileTest, OpenFailsWithAReasonForAMissingDirectoryADirectoryOrALinkLoop) {
  fs::create_symlink("LOOP.TP", dir_ / "LOOP.TP");
  for (fs::path target : {dir_ / "missing" / "A.TP", dir_, dir_ / "LOOP.TP"}) {
    SCOPED_TRACE(target.string());
    ReplacingFile file(target.string());
    std::string error;
    EXPECT_FALSE(file.Open(&error));
    EXPECT_FALSE(error.empty());
  }
  EXPECT_TRUE(fs::is_symlink(dir_ / "LOOP.TP"));
  EXPECT_EQ(FilesInDir(), 1);
}

// The new file has the old one's permissions (a new one what the umask
// leaves of read and write for all) already when its data is synced, so
// that no crash leaves the new contents under other permissions.
TEST_F(ReplacingFileTest, TheModeIsSyncedWithTheData) {
  const mode_t mask = ::umask(022);
  const fs::path old = dir_ / "OLD.TP", fresh = dir_ / "NEW.TP";
  Write(old, "old");
  ASSERT_EQ(::chmod(old.c_str(), 0640), 0);
  for (const auto& [target, mode] : {std::pair{old, mode_t{0640}}, std::pair{fresh, mode_t{0644}}}) {
    SCOPED_TRACE(target.string());
    ReplacingFile file(target.string());
    std::string error;
    ASSERT_TRUE(file.Open(&error)) << error;
    file.stream() << "new";
    modeAtFileSync = 0;
    ASSERT_TRUE(file.Commit(&error)) << error;
    EXPECT_EQ(modeAtFileSync, mode);
    EXPECT_EQ(fs::status(target).permissions(), static_cast<fs::perms>(mode));
  }
  ::umask(mask);
}

// The new file is in place, but the disk has not confirmed its name: the
// save says so instead of passing for a whole one.
TEST_F(ReplacingFileTest, AFailedSyncOfTheDirectoryIsReported) {
  const fs::path target = dir_ / "CAT.TP";
  Write(target, "old");
  ReplacingFile file(target.string());
  std::string error;
  ASSERT_TRUE(file.Open(&error)) << error;
  file.stream() << "new";
  directorySyncFails = true;
  const bool committed = file.Commit(&error);
  directorySyncFails = false;
  EXPECT_FALSE(committed);
  EXPECT_EQ(error, "Input/output error");
  EXPECT_TRUE(file.replaced());
  EXPECT_EQ(Read(target), "new");
  EXPECT_EQ(FilesInDir(), 1);
}

// What saves killed while their new file had a name left goes with the
// next save of the same target; the user's own files, other targets' and a
// save's still under way stay.
TEST_F(ReplacingFileTest, TheNextSaveRemovesWhatKilledSavesLeft) {
  const fs::path target = dir_ / "CAT.TP";
  Write(target, "old");
  struct Case {
    const char* name;
    bool stays;
  };
  const Case cases[] = {
      {".CAT.TP.new-Ab12cd", false},  {".CAT.TP.new-zzzzzz", false}, {".CAT.TP.new-Ab12c", true},
      {".CAT.TP.new-Ab12cde", true},  {".CAT.TP.new-Ab_2cd", true},  {".CAT.TP.backup", true},
      {".OTHER.TP.new-Ab12cd", true}, {"CAT.TP.new-Ab12cd", true},
  };
  for (const Case& c : cases) Write(dir_ / c.name, "left");
  // A save under way holds its file; a file of two names and a directory
  // are no save's.
  const fs::path underWay = dir_ / ".CAT.TP.new-Xy34zw", twoNames = dir_ / ".CAT.TP.new-Tw0nam";
  Write(underWay, "being written");
  const int held = ::open(underWay.c_str(), O_RDONLY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  Write(twoNames, "mine");
  fs::create_hard_link(twoNames, dir_ / "TWO");
  fs::create_directory(dir_ / ".CAT.TP.new-Dir123");

  ReplacingFile file(target.string());
  std::string error;
  ASSERT_TRUE(file.Open(&error)) << error;
  file.stream() << "new";
  ASSERT_TRUE(file.Commit(&error)) << error;
  ::close(held);
  EXPECT_EQ(Read(target), "new");
  for (const Case& c : cases) EXPECT_EQ(fs::exists(dir_ / c.name), c.stays) << c.name;
  EXPECT_TRUE(fs::exists(underWay));
  EXPECT_TRUE(fs::exists(twoNames));
  EXPECT_TRUE(fs::is_directory(dir_ / ".CAT.TP.new-Dir123"));
}

// A name as long as the file system allows is saved, though the new file's
// own name would be longer.
TEST_F(ReplacingFileTest, ANameAsLongAsTheFileSystemAllowsIsSaved) {
  const fs::path target = dir_ / (std::string(252, 'N') + ".TP");
  Write(target, "old");
  ReplacingFile file(target.string());
  std::string error;
  ASSERT_TRUE(file.Open(&error)) << error;
  file.stream() << "new";
  ASSERT_TRUE(file.Commit(&error)) << error;
  EXPECT_EQ(Read(target), "new");
  EXPECT_EQ(FilesInDir(), 1);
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

// The saver program on `target`, started at once.
pid_t StartSaver(const fs::path& target, unsigned generation, bool named) {
  std::string program = REPLACING_FILE_SAVER, path = target.string(), number = std::to_string(generation);
  std::string namedFlag = "--named";
  std::vector<char*> argv = {program.data(), path.data(), number.data()};
  if (named) argv.push_back(namedFlag.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// The exit status, or 128 and the signal that ended it.
int Wait(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Saves of a catalogue of a few megabytes, each killed at a random point:
// after every one the target is the old catalogue or the new one, whole,
// and whatever a killed save left beside it goes with the next save.
// ZENDRIL_KILLED_SAVES sets how many (a long run: a few hundred).
class ReplacingFileKilledSaveTest : public ReplacingFileTest {
 protected:
  void KillSaves(bool named) {
    const fs::path target = dir_ / "CAT.TP";
    // One save runs to its end: the first old catalogue, and how long a
    // save takes from the start of its program.
    const auto start = std::chrono::steady_clock::now();
    const int first = Wait(StartSaver(target, 1, named));
    const auto whole = std::chrono::steady_clock::now() - start;
    if (first == 3) GTEST_SKIP() << "this system cannot refuse files of no name";
    ASSERT_EQ(first, 0);
    std::string old = SavedCatalogue(1);
    ASSERT_EQ(Read(target), old);

    const char* asked = std::getenv("ZENDRIL_KILLED_SAVES");
    const int trials = asked ? std::atoi(asked) : 40;
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<long long> when(0, std::chrono::duration_cast<std::chrono::microseconds>(whole).count());
    int replaced = 0, kept = 0;
    std::set<fs::path> leftWhole, leftPart;
    for (int trial = 0; trial < trials; ++trial) {
      SCOPED_TRACE("trial " + std::to_string(trial) + " of seed " + std::to_string(seed));
      const unsigned generation = static_cast<unsigned>(trial) + 2;
      const std::string fresh = SavedCatalogue(generation);
      const pid_t saver = StartSaver(target, generation, named);
      ASSERT_GT(saver, 0);
      std::this_thread::sleep_for(std::chrono::microseconds(when(random)));
      ::kill(saver, SIGKILL);
      Wait(saver);
      const std::string now = Read(target);
      ASSERT_TRUE(now == old || now == fresh) << now.size() << " bytes, neither the old catalogue nor the new";
      if (now == fresh) {
        old = fresh;
        ++replaced;
      } else {
        ++kept;
      }
      for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) {
        // One left by an earlier trial was looked at then; a save killed
        // before it began removing such files leaves it as it was.
        if (entry.path() == target || leftWhole.count(entry.path()) || leftPart.count(entry.path())) continue;
        // A file of no name is named only once it is whole, just before it
        // takes the target's place.
        const bool isWhole = Read(entry.path()) == fresh;
        if (!named) {
          EXPECT_TRUE(isWhole) << entry.path().filename() << " left, not whole";
        }
        (isWhole ? leftWhole : leftPart).insert(entry.path());
      }
    }
    const unsigned last = static_cast<unsigned>(trials) + 2;
    ASSERT_EQ(Wait(StartSaver(target, last, named)), 0);
    EXPECT_EQ(Read(target), SavedCatalogue(last));
    EXPECT_EQ(FilesInDir(), 1) << "the next save leaves only the catalogue";
    std::printf("%d saves killed within %lld us (seed %u): %d replaced the catalogue, %d left it; "
                "files left beside it after a kill: %d whole, %d in part\n",
                trials, static_cast<long long>(when.max()), seed, replaced, kept, static_cast<int>(leftWhole.size()),
                static_cast<int>(leftPart.size()));
  }
};

TEST_F(ReplacingFileKilledSaveTest, OfAFileOfNoName) {
  if (!UnnamedFilesHere()) GTEST_SKIP() << "the file system here makes no files of no name";
  KillSaves(false);
}

TEST_F(ReplacingFileKilledSaveTest, OfANewFileWithAName) { KillSaves(true); }

// ---- Saves that cannot be turned against the user who saves ----

constexpr uid_t kRoot = 0, kNobody = 65534, kOther = 4242;
constexpr gid_t kNoGroup = 65534, kOtherGroup = 4242;

// What a save by `uid` (with `gid` and the supplementary `groups`) made of
// `path`, run in a child process that has dropped to that user.
struct ChildSave {
  SaveOutcome outcome;
  SaveStep step;
  int error;
  char at[512];
};

ChildSave SaveAsUser(uid_t uid, gid_t gid, const std::vector<gid_t>& groups, const fs::path& path) {
  int ends[2];
  EXPECT_EQ(::pipe(ends), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    if (uid != kRoot && (::setgroups(groups.size(), groups.data()) != 0 || ::setresgid(gid, gid, gid) != 0 ||
                         ::setresuid(uid, uid, uid) != 0)) {
      ::_exit(3);
    }
    const SaveResult result = WriteReplacing(path.string(), ReplacingFile::Others::kReplaced, [](ReplacingFile& file) {
      file.stream() << "new";
      return true;
    });
    ChildSave said{result.outcome, result.step, result.error, {}};
    std::snprintf(said.at, sizeof said.at, "%s", result.at.c_str());
    const ssize_t ignored = ::write(ends[1], &said, sizeof said);
    (void)ignored;
    ::_exit(0);
  }
  ::close(ends[1]);
  ChildSave said{};
  EXPECT_EQ(::read(ends[0], &said, sizeof said), static_cast<ssize_t>(sizeof said));
  ::close(ends[0]);
  EXPECT_EQ(Wait(child), 0);
  return said;
}

class SaveAsAnyUserTest : public ReplacingFileTest {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "planting files of other users needs root";
    ReplacingFileTest::SetUp();
    fs::permissions(dir_, fs::perms::all);  // every user may reach what is below
  }
};

// A link that another user planted in a folder others may write is not
// followed (the rule of the system's fs.protected_symlinks, sticky folder or
// not): the save names the link, writes nothing and creates nothing. Links
// of the user saving, of the folder's owner or in a folder only its owner
// writes are followed, by root and by other users alike.
TEST_F(SaveAsAnyUserTest, ALinkIsFollowedOnlyWhereThoseWhoCouldPlantItAreTrusted) {
  struct Case {
    const char* what;
    uid_t saver;
    mode_t folderMode;
    uid_t folderOwner, linkOwner;
    bool targetExists;
    bool followed;
  };
  const Case cases[] = {
      {"root, another's link in a folder open to all", kRoot, 0777, kRoot, kNobody, true, false},
      {"root, another's link in a sticky folder open to all", kRoot, 01777, kRoot, kNobody, true, false},
      {"root, another's link to no file yet", kRoot, 0777, kRoot, kNobody, false, false},
      {"root, its own link in a folder open to all", kRoot, 0777, kNobody, kRoot, true, true},
      {"root, the folder owner's link", kRoot, 0777, kNobody, kNobody, true, true},
      {"root, another's link in a folder only its owner writes", kRoot, 0755, kNobody, kNobody, true, true},
      {"a user, another's link in a folder open to all", kNobody, 0777, kRoot, kOther, true, false},
      {"a user, another's link to no file yet", kNobody, 0777, kRoot, kOther, false, false},
      {"a user, its own link", kNobody, 0777, kRoot, kNobody, true, true},
      {"a user, the folder owner's link", kNobody, 0777, kOther, kOther, true, true},
      {"a user, another's link in a folder only root writes", kNobody, 0755, kRoot, kOther, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path shared = dir_ / "shared", elsewhere = dir_ / "elsewhere";
    fs::remove_all(shared);
    fs::remove_all(elsewhere);
    fs::create_directories(shared);
    fs::create_directories(elsewhere);
    fs::permissions(elsewhere, fs::perms::all);
    const fs::path victim = elsewhere / "VICTIM", link = shared / "CAT.TP";
    if (c.targetExists) {
      Write(victim, "old");
      fs::permissions(victim, static_cast<fs::perms>(0666));
    }
    fs::create_symlink(victim, link);
    ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
    ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, c.folderOwner), 0);
    ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);

    const ChildSave said = SaveAsUser(c.saver, c.saver, {}, link);
    EXPECT_TRUE(fs::is_symlink(link));
    if (c.followed) {
      EXPECT_EQ(said.outcome, SaveOutcome::kSaved);
      EXPECT_EQ(Read(victim), "new");
    } else {
      EXPECT_EQ(said.outcome, SaveOutcome::kNothingWritten);
      EXPECT_EQ(said.step, SaveStep::kFollowLink);
      EXPECT_STREQ(said.at, link.c_str());
      EXPECT_EQ(fs::exists(victim), c.targetExists);
      if (c.targetExists) {
        EXPECT_EQ(Read(victim), "old");
      }
      EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), c.targetExists ? 1 : 0);
    }
  }
}

// The new file has the old one's owner and group where the user saving may
// give them (root always; a user the group of its own file when it is one
// of the user's groups), never set-user-id or set-group-id; and a read-only
// file is not replaced, by root either.
TEST_F(SaveAsAnyUserTest, TheReplacedFileKeepsItsOwnerAndGroupAndLosesSetIdBits) {
  struct Case {
    const char* what;
    uid_t saver;
    std::vector<gid_t> groups;
    uid_t owner;
    gid_t group;
    mode_t mode;
    bool saved;
    mode_t modeAfter;
  };
  const Case cases[] = {
      {"root, another's file", kRoot, {}, kOther, kOtherGroup, 0664, true, 0664},
      {"root, a set-id program", kRoot, {}, kOther, kOtherGroup, 06755, true, 0755},
      {"root, a read-only file", kRoot, {}, kOther, kOtherGroup, 0444, false, 0444},
      {"a user, its file of one of its groups", kNobody, {kOtherGroup}, kNobody, kOtherGroup, 02664, true, 0664},
      {"a user, a read-only file of its own", kNobody, {}, kNobody, kNoGroup, 0444, false, 0444},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path target = dir_ / "CAT.TP";
    fs::remove(target);
    Write(target, "old");
    ASSERT_EQ(::chown(target.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
    const ChildSave said = SaveAsUser(c.saver, c.saver == kRoot ? 0 : kNoGroup, c.groups, target);
    EXPECT_EQ(said.outcome, c.saved ? SaveOutcome::kSaved : SaveOutcome::kNothingWritten);
    if (!c.saved) {
      EXPECT_EQ(said.error, EACCES);
    }
    struct stat now {};
    ASSERT_EQ(::stat(target.c_str(), &now), 0);
    EXPECT_EQ(Read(target), c.saved ? "new" : "old");
    EXPECT_EQ(now.st_uid, c.owner);
    EXPECT_EQ(now.st_gid, c.group);
    EXPECT_EQ(now.st_mode & 07777, c.modeAfter);
    EXPECT_EQ(FilesInDir(), 1);
  }
}

// A lock file that the user saving may not open is refused, not taken for a
// folder where no lock file can be made: another user could otherwise let
// writers in side by side. Where none can be made, the save itself says why.
TEST_F(SaveAsAnyUserTest, ALockFileTheUserMayNotOpenIsNotPassedBy) {
  const fs::path target = dir_ / "CAT.TP";
  Write(target, "old");
  const fs::path lockFile = WriterLockPath(target.string());
  Write(lockFile, "");
  ASSERT_EQ(::chmod(lockFile.c_str(), 0600), 0);
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kNoGroup, kNoGroup, kNoGroup) != 0 ||
        ::setresuid(kNobody, kNobody, kNobody) != 0) {
      ::_exit(3);
    }
    WriterLock lock;
    std::string error;
    const bool taken = lock.Take(target.string(), std::chrono::milliseconds(0), &error);
    const std::string said = (taken ? "taken" : "refused: ") + error;
    const ssize_t ignored = ::write(ends[1], said.data(), said.size());
    (void)ignored;
    ::_exit(0);
  }
  ::close(ends[1]);
  char said[512] = {};
  const ssize_t n = ::read(ends[0], said, sizeof said - 1);
  ::close(ends[0]);
  ASSERT_EQ(Wait(child), 0);
  EXPECT_EQ(std::string(said, n > 0 ? static_cast<std::size_t>(n) : 0),
            "refused: cannot open its lock file " + lockFile.string() + ": Permission denied");
}

}  // namespace
