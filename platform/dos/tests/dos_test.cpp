// Tests of the DOS-like services against real files, pipes and programs.
#include "platform/dos/dos.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "testing/files.h"
#include "testing/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using test_support::ReadAll;
using test_support::WriteAll;

// A fresh directory that is also the current directory for the test.
class DosLayerTest : public ::testing::Test {
 protected:
  // The current directory belongs to the whole process, so the bare file names in the tests and in
  // the programs they start all resolve inside dir_.
  void SetUp() override {
    previous_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    // Runs before the fixture's members are destroyed, so the process has left the directory by
    // the time folder_ goes.
    fs::current_path(previous_);
  }
  // A shell script program in the directory (or `where`).
  void MakeProgram(const fs::path& where, const std::string& body) {
    WriteAll(where, "#!/bin/sh\n" + body + "\n");
    // The execute bit is what lets FindProgram accept the script; the "#!" line then lets it start
    // without a shell being named.
    fs::permissions(where, fs::perms::owner_all);
  }
  const test_support::TempDir folder_{"dos_layer_"};
  // Must stay declared after folder_: members are initialised in declaration order, and this one
  // reads folder_.
  const fs::path dir_ = folder_.path();
  fs::path previous_;
};

// Keeps the test's own standard output and puts it back afterwards.
class StdoutGuard {
 public:
  // The flush sends out text already buffered in stdout while handle 1 still leads to the old
  // place; later it would land in the test's scratch file.
  StdoutGuard() : saved_(dup(STDOUT_FILENO)) { std::fflush(stdout); }
  ~StdoutGuard() {
    std::fflush(stdout);
    // dup2 works whether handle 1 is open or was closed with the scratch stream, so the guard
    // covers both.
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

TEST_F(DosLayerTest, TextStreamWritesCrLfAndKeepsCodePageBytes) {
  int fd = open("listing", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  std::FILE* stream = dos::OpenTextStreamOnDuplicate(fd);
  close(fd);  // the stream has its own handle
  ASSERT_NE(stream, nullptr);
  std::fputs("\xC9\xCD\xBB\n", stream);
  // Covers a doubled newline and, with the next call, a newline that starts a write of its own:
  // each gets exactly one CR.
  std::fputs("a\n\nb", stream);
  std::fputs("\n", stream);
  ASSERT_EQ(std::fclose(stream), 0);
  EXPECT_EQ(ReadAll("listing"), "\xC9\xCD\xBB\r\na\r\n\r\nb\r\n");
}

TEST_F(DosLayerTest, TextStreamReportsFullDiskAndBrokenPipe) {
  {
    SCOPED_TRACE("full disk");
    int fd = open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    std::FILE* stream = dos::OpenTextStreamOnDuplicate(fd);
    close(fd);
    ASSERT_NE(stream, nullptr);
    // The text may only reach the stream's buffer here, so the failure is looked for at the flush.
    std::fputs("line\n", stream);
    EXPECT_NE(std::fflush(stream), 0);
    EXPECT_TRUE(std::ferror(stream));
    std::fclose(stream);
  }
  {
    SCOPED_TRACE("reader gone");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // With the only read end closed, a write to the pipe fails with EPIPE, and by default SIGPIPE
    // would end the process.
    close(fds[0]);
    std::FILE* stream = dos::OpenTextStreamOnDuplicate(fds[1]);
    close(fds[1]);
    ASSERT_NE(stream, nullptr);
    std::fputs("line\n", stream);
    EXPECT_NE(std::fflush(stream), 0);  // and we are still alive: no SIGPIPE
    std::fclose(stream);
  }
  EXPECT_EQ(dos::OpenTextStreamOnDuplicate(-1), nullptr);
}

TEST_F(DosLayerTest, TextStreamHandleIsNotInherited) {
  // The stream's copy takes the lowest free handle, which this finds out.
  int probe = dup(STDERR_FILENO);
  ASSERT_GE(probe, 0);
  // Frees the number again so that the stream's copy can take it.
  close(probe);
  std::FILE* stream = dos::OpenTextStreamOnDuplicate(STDERR_FILENO);
  ASSERT_NE(stream, nullptr);
  // /dev/fd shows the handles of the process looking, so the script exits with 1 if the copy
  // reached it.
  MakeProgram("probe", "test -e /dev/fd/" + std::to_string(probe) + " && exit 1; exit 0");
  EXPECT_EQ(dos::RunProgram("probe", "").value, 0);
  std::fclose(stream);
}

TEST_F(DosLayerTest, ReopenedStandardOutputIsEmptiedReadableAndInherited) {
  // Longer than the 15 bytes the child writes, so leftovers would show in the text read back.
  WriteAll("scratch", "old contents that must go");
  MakeProgram("child", "printf 'from the child\\n'");
  StdoutGuard guard;
  std::FILE* scratch = dos::ReopenStandardOutput("scratch");
  ASSERT_NE(scratch, nullptr);
  EXPECT_EQ(fs::file_size("scratch"), 0u);
  dos::ProgramStatus status = dos::RunProgram("child", "");
  // The child shares the file position through the inherited handle and leaves it at the end of
  // its output, so reading needs a seek back first.
  ASSERT_TRUE(dos::SeekStream(scratch, 0));
  char text[64] = {};
  size_t n = std::fread(text, 1, sizeof text - 1, scratch);
  EXPECT_EQ(std::string(text, n), "from the child\n");
  // Position 5 follows "from ", so the next byte is the 't' of "the". The position is checked
  // before fgetc moves it.
  ASSERT_TRUE(dos::SeekStream(scratch, 5));
  EXPECT_EQ(dos::StreamPosition(scratch), 5);
  EXPECT_EQ(std::fgetc(scratch), 't');
  std::fclose(scratch);
  EXPECT_EQ(status.kind, dos::ProgramStatus::Kind::kExited);
  EXPECT_EQ(status.value, 0);
}

TEST_F(DosLayerTest, ReopenRefusesLinksAndOtherKindsOfFile) {
  WriteAll("precious", "keep me");
  fs::create_symlink("precious", "link");
  // Gives "precious" a second name, so emptying the file through "hardlink" would empty "precious"
  // too.
  fs::create_hard_link("precious", "hardlink");
  fs::create_symlink("nowhere", "dangling");
  fs::create_directory("directory");
  ASSERT_EQ(mkfifo("fifo", 0644), 0);
  StdoutGuard guard;
  for (const char* name : {"link", "hardlink", "dangling", "directory", "fifo"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(dos::ReopenStandardOutput(name), nullptr);
  }
  EXPECT_EQ(ReadAll("precious"), "keep me");
  // Creating a file through the dangling link would have made "nowhere".
  EXPECT_FALSE(fs::exists("nowhere"));

  // The file standard output already goes to.
  WriteAll("listing", "the listing so far");
  int fd = open("listing", O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  ASSERT_GE(dup2(fd, STDOUT_FILENO), 0);
  close(fd);
  EXPECT_EQ(dos::ReopenStandardOutput("listing"), nullptr);
  EXPECT_EQ(ReadAll("listing"), "the listing so far");
}

TEST_F(DosLayerTest, ReopenWorksWhenStandardOutputWasClosed) {
  StdoutGuard guard;
  // The next open takes the lowest free handle, which is now 1 itself. dup2 of a handle onto
  // itself changes nothing, so a close-on-exec flag set at opening would remain.
  close(STDOUT_FILENO);
  std::FILE* scratch = dos::ReopenStandardOutput("scratch");
  ASSERT_NE(scratch, nullptr);
  EXPECT_EQ(fcntl(STDOUT_FILENO, F_GETFD) & FD_CLOEXEC, 0);  // a child inherits it
  std::fclose(scratch);
}

TEST_F(DosLayerTest, ProgramGetsTheCommandTextAsOneArgumentWithoutAShell) {
  MakeProgram("echoargs", "printf '%s|' \"$#\" \"$1\" > args.txt; exit 3");
  // Holds a backslash, wildcards, quotes, a variable, backquotes and a trailing blank, which a
  // shell would expand, split or drop.
  const char* text = "SEARCH \\*.* /V=1 /P/L=\"a b;$HOME\" `x` ";
  dos::ProgramStatus status = dos::RunProgram("echoargs", text);
  EXPECT_EQ(status.kind, dos::ProgramStatus::Kind::kExited);
  EXPECT_EQ(status.value, 3);
  EXPECT_EQ(ReadAll("args.txt"), std::string("1|") + text + "|");
}

TEST_F(DosLayerTest, ProgramIsLookedForInTheCurrentDirectoryThenOnPath) {
  fs::create_directory("bin1");
  fs::create_directory("bin2");
  MakeProgram("bin1/prog", "exit 11");
  MakeProgram("bin2/prog", "exit 12");
  // Found first on PATH but not executable, so the search must go on to bin2, whose program exits
  // with 13.
  WriteAll("bin1/plain", "not executable");
  MakeProgram("bin2/plain", "exit 13");
  // Copied into a string because setenv may invalidate the pointer getenv returned.
  std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (dir_ / "bin1").string().append(":").append((dir_ / "bin2").string()).c_str(), 1);
  struct Case {
    const char* name;
    int expected;
  } cases[] = {{"prog", 11}, {"plain", 13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dos::ProgramStatus status = dos::RunProgram(c.name, "");
    EXPECT_EQ(status.kind, dos::ProgramStatus::Kind::kExited);
    EXPECT_EQ(status.value, c.expected);
  }
  MakeProgram("prog", "exit 10");  // the current directory comes first
  EXPECT_EQ(dos::RunProgram("prog", "").value, 10);
  EXPECT_EQ(dos::RunProgram("missing", "").kind, dos::ProgramStatus::Kind::kNotStarted);
  setenv("PATH", oldPath.c_str(), 1);
}

TEST_F(DosLayerTest, ProgramEndedBySignalOrUnstartableIsTold) {
  // "$$" is the shell's own process number, so the script kills itself.
  MakeProgram("killed", "kill -9 $$");
  dos::ProgramStatus killed = dos::RunProgram("killed", "");
  EXPECT_EQ(killed.kind, dos::ProgramStatus::Kind::kSignalled);
  EXPECT_EQ(killed.value, 9);
  // The literal is split because "E" is a hex digit and would otherwise be read as part of the
  // \x7F escape.
  WriteAll("garbage", "\x7F" "ELF nonsense");
  fs::permissions("garbage", fs::perms::owner_all);
  EXPECT_EQ(dos::RunProgram("garbage", "").kind, dos::ProgramStatus::Kind::kNotStarted);
}

TEST_F(DosLayerTest, ExitCodeIsLearnedEvenWhenChildSignalsWereIgnored) {
  // A program started with SIGCHLD ignored (its starter's choice, kept over
  // exec) would have its children reaped before it could wait for them.
  MakeProgram("prog", "exit 3");
  // Done in a forked child so that ignoring SIGCHLD does not touch the test process, which needs
  // waitpid itself.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGCHLD, SIG_IGN);
    dos::ProgramStatus status = dos::RunProgram("prog", "");
    // signal returns the previous action, so the last condition checks that RunProgram left
    // SIGCHLD ignored, as it found it.
    bool ok = status.kind == dos::ProgramStatus::Kind::kExited && status.value == 3 &&
              signal(SIGCHLD, SIG_DFL) == SIG_IGN;
    _exit(ok ? 0 : 1);
  }
  int wstatus = 0;
  ASSERT_EQ(waitpid(pid, &wstatus, 0), pid);
  EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
}

TEST_F(DosLayerTest, DeleteFileRemovesAFile) {
  WriteAll("gone", "x");
  EXPECT_TRUE(dos::DeleteFile("gone"));
  EXPECT_FALSE(fs::exists("gone"));
  EXPECT_FALSE(dos::DeleteFile("gone"));
}

TEST_F(DosLayerTest, KeysComeFromStandardInputWithoutATerminal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setsid();  // no controlling terminal from here on
    dup2(fds[0], STDIN_FILENO);
    close(fds[0]);
    // The child's copy of the write end must go too, or the pipe would never reach its end and the
    // third ReadKey would wait forever.
    close(fds[1]);
    dos::KeyReader reader;
    // && evaluates from left to right, so the keys are taken in order: 'a', Escape, then the end
    // of input.
    bool ok = reader.ReadKey() == 'a' && reader.ReadKey() == 0x1B && reader.ReadKey() == -1;
    _exit(ok ? 0 : 1);
  }
  close(fds[0]);
  ASSERT_EQ(write(fds[1], "a\x1B", 2), 2);
  close(fds[1]);
  int wstatus = 0;
  ASSERT_EQ(waitpid(pid, &wstatus, 0), pid);
  EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
}

TEST_F(DosLayerTest, TextStreamShowsUtf8OnAUtf8TerminalOnly) {
  setenv("LANG", "C.UTF-8", 1);
  // LC_ALL and LC_CTYPE both take precedence over LANG, so either could hide the UTF-8 locale set
  // above.
  unsetenv("LC_ALL");
  unsetenv("LC_CTYPE");
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  termios mode{};
  tcgetattr(slave, &mode);
  // With output processing on, the terminal could add a CR of its own before the LF.
  mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // the bytes as written
  tcsetattr(slave, TCSANOW, &mode);
  std::FILE* stream = dos::OpenTextStreamOnDuplicate(slave);
  ASSERT_NE(stream, nullptr);
  std::fputs("\xC9\xCD\n", stream);
  ASSERT_EQ(std::fflush(stream), 0);
  std::string shown;
  pollfd p{master, POLLIN, 0};
  // Eight bytes are expected: three for each box character, then CR and LF. They may come in
  // pieces, and the two-second limit ends the wait if some never do.
  while (shown.size() < 8 && poll(&p, 1, 2000) > 0) {
    char block[64];
    ssize_t n = read(master, block, sizeof block);
    if (n <= 0) break;
    shown.append(block, static_cast<size_t>(n));
  }
  EXPECT_EQ(shown, "╔═\r\n");
  std::fclose(stream);
  close(slave);
  close(master);
}

TEST(Cp437Test, BoxCharactersBecomeUtf8AndAsciiStays) {
  EXPECT_EQ(dos::Cp437ToUtf8("\xC9\xCD\xBB\xBA\xC8\xBC"), "╔═╗║╚╝");
  EXPECT_EQ(dos::Cp437ToUtf8(" \xB3\xC3\xC4\xC0"), " │├─└");
  // Control bytes pass through, though code page 437 also has pictures for them.
  EXPECT_EQ(dos::Cp437ToUtf8("A\r\n\x07"), "A\r\n\x07");
  EXPECT_EQ(dos::Cp437ToUtf8("\x81\xE1\xFF"), "üß\u00A0");
}

}  // namespace
