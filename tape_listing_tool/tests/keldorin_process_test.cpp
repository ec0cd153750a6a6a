// The built keldorin run as a process in a temporary directory against the
// substitute tape.exe: listing bytes, screen texts, exit codes, the commands
// tape.exe was given, and the scratch file gone afterwards.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "listing_format/listing_format.h"
#include "tape_listing_tool/options.h"
#include "tape_listing_tool/tests/test_support.h"
#include "testing/files.h"
#include "testing/temp_folder.h"

namespace fs = std::filesystem;

namespace keldorin {
namespace {

using test::FileEntry;
using test::ListedBanner;
using test::ListedVolume;
using test::VolumeOutput;

// Drives the built program from outside and compares what it leaves behind with expected text. A
// test first scripts the substitute tape.exe through Volume, then calls Run, which forks, wires
// the child's standard streams, types keys on a pseudo-terminal when steps are given, and returns
// a Result; Commands then reads back what tape.exe was asked. The volume files, the command log
// and the scratch file share dir_, so a second Run in the same test meets what the first left
// there. A child that outlives kTimeout is killed and the test fails.
constexpr auto kTimeout = std::chrono::seconds(30);

using test_support::ReadAll;
using test_support::WriteAll;

// The search moves on by one character, so overlapping matches count too: "aa" is found twice in
// "aaa".
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Comes after tape.exe however it ended, even when it could not be started; the failure tests
// expect it ahead of the error text.
const std::string kProgress = "Tape Search execution complete\n";

// Has bare LF line ends, so it fits a screen captured in a file. On a terminal each LF arrives as
// CR LF, and those tests spell their texts out.
std::string Executing(unsigned n) {
  return "Executing Tape Search for volume " + std::to_string(n) + "\n" + kProgress;
}

// Where standard output goes: the listing file, a full disk, nowhere, or the
// scratch file itself.
enum class Stdout { kFile, kFull, kClosed, kScratch };

struct Result {
  int exitCode = -1;  // -1 when it did not end normally
  // Stays empty for kFull and kClosed, where nothing can be read back.
  std::string listing;
  std::string screen;  // the error stream, after the banner
  bool terminalEchoes = false;  // the terminal of the steps echoes typed lines again
};

// Steps are played strictly in order. The count covers the whole terminal text so far, so a second
// prompt with the same words needs times = 2; with 1, the first prompt would already satisfy it.
struct Step {
  std::string waitFor;     // text that must have appeared on the terminal ...
  std::size_t times = 1;   // ... this many times
  std::string keys;        // then typed
};

class KeldorinProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(SUBSTITUTE_TAPE_PROGRAM, dir_ / "tape.exe");
    fs::create_directory(dir_ / "tape");
  }
  void Volume(unsigned n, const std::string& output, const std::string& exit = "",
              const std::string& password = "") {
    WriteAll(dir_ / "tape" / (std::to_string(n) + ".out"), output);
    if (!exit.empty()) WriteAll(dir_ / "tape" / (std::to_string(n) + ".exit"), exit);
    if (!password.empty()) WriteAll(dir_ / "tape" / (std::to_string(n) + ".password"), password);
  }

  // The log grows over all runs of a test. When tape.exe was not started there is no log, and the
  // empty result is how tests show that.
  std::vector<std::string> Commands() const {
    std::vector<std::string> commands;
    std::ifstream in(dir_ / "tape_commands.txt");
    for (std::string line; std::getline(in, line);) commands.push_back(line);
    return commands;
  }

  // Runs keldorin with `args`; standard input is empty, the error stream a
  // file, or the terminal of `steps` when there are any.
  Result Run(const std::vector<std::string>& args, Stdout out = Stdout::kFile,
             const std::vector<Step>& steps = {}, const std::string& path = "/nonexistent") {
    Result result;
    int master = -1;
    std::string slaveName;
    if (!steps.empty()) {
      master = posix_openpt(O_RDWR | O_NOCTTY);
      EXPECT_GE(master, 0);
      EXPECT_EQ(grantpt(master), 0);
      EXPECT_EQ(unlockpt(master), 0);
      slaveName = ptsname(master);
    }
    const fs::path listingPath = dir_ / "listing.out";
    const fs::path screenPath = dir_ / "screen.out";
    pid_t pid = fork();
    if (pid == 0) {
      setsid();
      if (chdir(dir_.c_str()) != 0) _exit(120);
      setenv("PATH", path.c_str(), 1);
      setenv("LANG", steps.empty() ? "C" : "C.UTF-8", 1);
      unsetenv("LC_ALL");
      unsetenv("LC_CTYPE");
      int in = open("/dev/null", O_RDONLY);
      dup2(in, 0);
      const fs::path listingAt = out == Stdout::kScratch ? dir_ / "keldorin.tmp" : listingPath;
      int listingFd = out == Stdout::kFull ? open("/dev/full", O_WRONLY)
                                            : open(listingAt.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(listingFd, 1);
      if (master >= 0) {
        int slave = open(slaveName.c_str(), O_RDWR);  // becomes the controlling terminal
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 2);
      } else {
        int screen = open(screenPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(screen, 2);
      }
      if (out == Stdout::kClosed) close(1);
      for (int fd = 3; fd < 64; ++fd) close(fd);
      std::vector<char*> argv{const_cast<char*>(KELDORIN_PROGRAM)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(KELDORIN_PROGRAM, argv.data());
      _exit(121);
    }
    EXPECT_GT(pid, 0);

    std::string terminal;
    std::size_t next = 0;
    auto deadline = std::chrono::steady_clock::now() + kTimeout;
    int wstatus = 0;
    bool ended = false;
    while (!ended) {
      if (master >= 0) {
        pollfd p{master, POLLIN, 0};
        while (poll(&p, 1, 10) > 0 && (p.revents & POLLIN)) {
          char block[512];
          ssize_t n = read(master, block, sizeof block);
          if (n <= 0) break;
          terminal.append(block, static_cast<std::size_t>(n));
        }
        if (next < steps.size() && Count(terminal, steps[next].waitFor) >= steps[next].times) {
          const std::string& keys = steps[next].keys;
          EXPECT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
          ++next;
        }
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      ended = waitpid(pid, &wstatus, WNOHANG) == pid;
      if (!ended && std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, &wstatus, 0);
        ADD_FAILURE() << "keldorin did not end; terminal so far:\n" << terminal;
        ended = true;
      }
    }
    if (master >= 0) {
      char block[512];
      pollfd p{master, POLLIN, 0};
      ssize_t n;
      while (poll(&p, 1, 50) > 0 && (n = read(master, block, sizeof block)) > 0) {
        terminal.append(block, static_cast<std::size_t>(n));
      }
      termios mode{};
      result.terminalEchoes =
          tcgetattr(master, &mode) == 0 && (mode.c_lflag & (ECHO | ICANON)) == (ECHO | ICANON);
      close(master);
      result.screen = terminal;
    } else {
      result.screen = ReadAll(screenPath);
    }
    if (WIFEXITED(wstatus)) result.exitCode = WEXITSTATUS(wstatus);
    result.listing = out == Stdout::kFile      ? ReadAll(listingPath)
                     : out == Stdout::kScratch ? ReadAll(dir_ / "keldorin.tmp")
                                               : "";
    // The banner opens the screen of every run (not --help or --version);
    // the tests look at what follows it.
    std::string banner;
    for (int i = 0; i < listing::kBannerLineCount; ++i) banner += std::string(listing::BannerText(i)) + "\n";
    if (master < 0 && (args.empty() || !args[0].starts_with("--"))) {
      EXPECT_TRUE(result.screen.starts_with(banner));
      if (result.screen.starts_with(banner)) result.screen.erase(0, banner.size());
    }
    // Keldorin removes the scratch file it made, never one it found there.
    if (out != Stdout::kScratch && !scratchPlanted_) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "keldorin.tmp")) &&
                   fs::is_regular_file(fs::symlink_status(dir_ / "keldorin.tmp")))
          << "keldorin.tmp left behind";
    }
    return result;
  }

  const test_support::TempDir folder_{"keldorin_test_"};
  const fs::path dir_ = folder_.path();
  bool scratchPlanted_ = false;  // the test put something at "keldorin.tmp"
};

// There is no output for volume 4: its search is announced and logged, adds nothing to the
// listing, and ends the run with 0.
TEST_F(KeldorinProcessTest, ThreeVolumesThenTheEndOfTheTape) {
  for (unsigned n = 1; n <= 3; ++n) Volume(n, VolumeOutput(n));
  Result r = Run({});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.listing, ListedBanner() + ListedVolume(1) + ListedVolume(2) + ListedVolume(3));
  EXPECT_EQ(r.screen, Executing(1) + Executing(2) + Executing(3) + Executing(4));
  EXPECT_EQ(Commands(), (std::vector<std::string>{
                            "SEARCH \\*.* /V=1 /P/S ", "SEARCH \\*.* /V=2 /P/S ",
                            "SEARCH \\*.* /V=3 /P/S ", "SEARCH \\*.* /V=4 /P/S "}));
}

TEST_F(KeldorinProcessTest, BannerLinesAreFramed) {
  Result r = Run({"/V=9"});
  ASSERT_TRUE(r.listing.starts_with(ListedBanner()));
  // A line has 1 + 25 + 21 + 26 + 1 = 74 characters plus CR LF, 76 bytes, so the second line
  // starts at offset 76. That count needs one byte per frame character in the listing.
  EXPECT_EQ(r.listing.substr(76, 76),
            "\xBA" + std::string(25, ' ') + "KELDORIN VERSION  1.0" + std::string(26, ' ') + "\xBA\r\n");
  EXPECT_EQ(r.listing.substr(0, 3), "\xC9\xCD\xCD");
}

TEST_F(KeldorinProcessTest, OneVolumeAndTheOptionsOnTheCommandLine) {
  for (unsigned n = 1; n <= 3; ++n) Volume(n, VolumeOutput(n), "", n == 2 ? "secret" : "");
  {
    SCOPED_TRACE("/V=2");
    Result r = Run({"/L=secret", "/V=2"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.listing, ListedBanner() + ListedVolume(2));
    EXPECT_EQ(r.screen, Executing(2));
  }
  {
    SCOPED_TRACE("/-S /D /L");
    Result r = Run({"/-S", "/d:01-15-1991", "C:\\DOS\\*.*", "/L=secret", "/v=2"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.listing, ListedBanner() + ListedVolume(2));
  }
  // Both runs are in the one log. The order within a command is fixed: /-S was typed first in the
  // second run and still comes last.
  EXPECT_EQ(Commands(), (std::vector<std::string>{
                            "SEARCH \\*.* /V=2 /P/L=\"secret\" /S ",
                            "SEARCH C:\\DOS\\*.* /V=2 /P/D:01-15-1991 /L=\"secret\" /-S "}));
}

TEST_F(KeldorinProcessTest, LockedVolumeTakesThePasswordTypedAtTheTerminal) {
  Volume(1, VolumeOutput(1), "", "abcdefgh");
  // In the keys below the literal is split after each hexadecimal escape, because the letters a to
  // f that follow would otherwise be read as part of it.
  const std::string prompt = "Press Esc to abort.\r\n";
  // Backspace at the start, three keys, Backspace, six keys, a ninth, Enter.
  Result r = Run({}, Stdout::kFile, {{prompt, 1, "\x7F" "abx\x08" "cdefghi\r"}});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.listing, ListedBanner() + ListedVolume(1));
  // "ab", a deleted x and "cdefgh" make eight characters; the ninth key, i, is refused with a
  // beep. The search of volume 1 is repeated with the password, and volume 2 gets it without a new
  // prompt.
  EXPECT_EQ(Commands(), (std::vector<std::string>{
                            "SEARCH \\*.* /V=1 /P/S ", "SEARCH \\*.* /V=1 /P/L=\"abcdefgh\" /S ",
                            "SEARCH \\*.* /V=2 /P/L=\"abcdefgh\" /S "}));
  // The terminal turns each line end into CR LF; the typed keys never show.
  EXPECT_NE(r.screen.find("Tape Search execution complete\r\n"
                          "\aEnter a password for volume 1.\r\nPress Esc to abort.\r\n"
                          "\a***\b******\a\rPassword accepted\r\n"
                          "Executing Tape Search for volume 1\r\n"),
            std::string::npos)
      << r.screen;
  EXPECT_EQ(r.screen.find("abx"), std::string::npos);
  EXPECT_EQ(r.screen.find("cdefgh"), std::string::npos);
  // The banner on a UTF-8 terminal is UTF-8.
  EXPECT_TRUE(r.screen.starts_with("╔═══")) << r.screen;
  EXPECT_NE(r.screen.find("║                         KELDORIN VERSION  1.0"), std::string::npos);
}

TEST_F(KeldorinProcessTest, WrongPasswordAsksAgainAndEscAborts) {
  Volume(1, VolumeOutput(1), "", "right");
  const std::string prompt = "Press Esc to abort.\r\n";
  // "wrong" is typed at the first prompt, its search fails, and Esc goes out once the prompt has
  // appeared a second time.
  Result r = Run({"/V=1"}, Stdout::kFile, {{prompt, 1, "wrong\r"}, {prompt, 2, "\x1B"}});
  EXPECT_EQ(r.exitCode, 7);
  EXPECT_EQ(r.listing, ListedBanner());
  EXPECT_EQ(Commands(), (std::vector<std::string>{"SEARCH \\*.* /V=1 /P/S ",
                                                  "SEARCH \\*.* /V=1 /P/L=\"wrong\" /S "}));
  EXPECT_TRUE(r.screen.ends_with("Press Esc to abort.\r\nUser aborted\r\n")) << r.screen;
}

TEST_F(KeldorinProcessTest, AbortAtThePromptGivesTheTerminalBack) {
  Volume(1, VolumeOutput(1), "", "right");
  const std::string prompt = "Press Esc to abort.\r\n";
  struct Case {
    const char* name;
    std::string keys;
  } cases[] = {{"Esc", "ab\x1B"}, {"Ctrl+C", "ab\x03"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result r = Run({}, Stdout::kFile, {{prompt, 1, c.keys}});
    // Ctrl+C at the prompt counts as an abort, code 7, unlike Ctrl+C while tape.exe runs, which
    // gives 11.
    EXPECT_EQ(r.exitCode, 7);
    EXPECT_TRUE(r.screen.ends_with("**User aborted\r\n")) << r.screen;
    EXPECT_EQ(r.listing, ListedBanner());
    EXPECT_TRUE(r.terminalEchoes);
  }
}

TEST_F(KeldorinProcessTest, TapeFailuresEndTheRunWithTheirCode) {
  struct Case {
    const char* name;
    std::string output;
    std::string exit;
    std::vector<std::string> args;
    int code;
    std::string screenAfterProgress;
  };
  const Case cases[] = {
      {"Invalid format", "Invalid format of command line. Use SEARCH.\r\n", "255", {}, 2,
       "Invalid format of command line\n\nOPTIONS:\n"},
      {"another error", "Error 30: Tape drive not ready\r\n", "1", {}, 10,
       "Error 30: Tape drive not ready\n\n"},
      {"an error numbered like a result code", "Error 9: Tape is blank\r\n", "1", {}, 10,
       "Error 9: Tape is blank\n\n"},
      {"no error line", "Something went wrong\r\n", "3", {}, 10, "Unknown error (5)\n\n"},
      // Only with its own status 45 does "Error 45" end the tape: volume 2
      // exists and could not be read, so the listing is not whole.
      {"an Error 45 line with the status of another failure", "Error 45: Volume 2 is damaged\r\n",
       "30", {}, 10, "Error 45: Volume 2 is damaged\n\n"},
      {"ended by a signal", VolumeOutput(2), "signal", {}, 11, "Tape.exe ended abnormally\n"},
      {"the named volume does not exist", "Error 45: No volume 2\r\n", "1", {"/V=2"}, 45,
       "Error 45: No volume 2Unknown error (45)\n"},
      {"output ends inside the entries", VolumeOutput(2).substr(0, VolumeOutput(2).find("\r\nBytes")),
       "", {}, 5, "Premature end of file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Volume(1, VolumeOutput(1));
    Volume(2, c.output, c.exit);
    Result r = Run(c.args);
    EXPECT_EQ(r.exitCode, c.code);
    std::string progress = c.args.empty() ? Executing(1) + Executing(2) : Executing(2);
    ASSERT_TRUE(r.screen.starts_with(progress)) << r.screen;
    std::string after = r.screen.substr(progress.size());
    if (c.code == 2) {
      EXPECT_TRUE(after.starts_with(c.screenAfterProgress)) << after;
      EXPECT_TRUE(after.ends_with("  KELDORIN [path] [options]\n"));
    } else {
      EXPECT_EQ(after, c.screenAfterProgress);
    }
    // Volume 1, listed before the failure, stays in the listing, but no
    // totals follow the last volume in it: it does not read as a whole tape.
    if (c.args.empty()) {
      const std::string volume1 = ListedVolume(1);
      EXPECT_TRUE(r.listing.starts_with(ListedBanner() + volume1.substr(0, volume1.find("Bytes available:"))));
      EXPECT_EQ(r.listing.find("Bytes used:", r.listing.rfind("Volume #")), std::string::npos);
    }
    fs::remove(dir_ / "tape" / "2.exit");
  }
}

TEST_F(KeldorinProcessTest, TapeProgramMissingOrOnPath) {
  fs::create_directory(dir_ / "bin");
  fs::rename(dir_ / "tape.exe", dir_ / "bin" / "tape.exe");
  {
    SCOPED_TRACE("missing");
    Result r = Run({});
    EXPECT_EQ(r.exitCode, 9);
    // The progress lines appear although nothing could be started; the failure is reported after
    // them.
    EXPECT_EQ(r.screen, Executing(1) + "Could not execute Tape.exe\n");
    EXPECT_EQ(r.listing, ListedBanner());
  }
  {
    SCOPED_TRACE("on PATH");
    Volume(1, VolumeOutput(1));
    Result r = Run({}, Stdout::kFile, {}, "/nonexistent:" + (dir_ / "bin").string());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.listing, ListedBanner() + ListedVolume(1));
  }
}

TEST_F(KeldorinProcessTest, CtrlCWhileTapeExeRunsEndsItAndTheRun) {
  WriteAll(dir_ / "tape.exe", "#!/bin/sh\necho 'tape busy' >&2\nexec /bin/sleep 30\n");
  fs::permissions(dir_ / "tape.exe", fs::perms::owner_all);
  Result r = Run({}, Stdout::kFile, {{"tape busy", 1, "\x03"}});
  EXPECT_EQ(r.exitCode, 7);
  EXPECT_TRUE(r.screen.ends_with("Tape Search execution complete\r\nUser aborted\r\n")) << r.screen;
  EXPECT_EQ(r.listing, ListedBanner());
}

// An interrupt, termination or hang-up sent to keldorin alone (as kill,
// a closing terminal or a service manager sends it) ends its tape.exe, removes
// the scratch file and ends the run as a user abort.
TEST_F(KeldorinProcessTest, EndSignalsEndTapeExeAndTheRun) {
  const fs::path pidFile = dir_ / "tape.pid";
  WriteAll(dir_ / "tape.exe", "#!/bin/sh\necho $$ > '" + pidFile.string() + ".new'\n/bin/mv '" + pidFile.string() +
                                  ".new' '" + pidFile.string() + "'\nexec /bin/sleep 30\n");
  fs::permissions(dir_ / "tape.exe", fs::perms::owner_all);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    fs::remove(pidFile);
    const fs::path screenPath = dir_ / "screen.out";
    pid_t pid = fork();
    if (pid == 0) {
      setsid();
      if (chdir(dir_.c_str()) != 0) _exit(120);
      setenv("PATH", "/nonexistent", 1);
      int in = open("/dev/null", O_RDONLY);
      dup2(in, 0);
      int listing = open((dir_ / "listing.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(listing, 1);
      int screen = open(screenPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(screen, 2);
      for (int fd = 3; fd < 64; ++fd) close(fd);
      execl(KELDORIN_PROGRAM, KELDORIN_PROGRAM, static_cast<char*>(nullptr));
      _exit(121);
    }
    ASSERT_GT(pid, 0);
    const auto deadline = std::chrono::steady_clock::now() + kTimeout;
    while (!fs::exists(pidFile) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(fs::exists(pidFile)) << "tape.exe did not start";
    const pid_t tape = static_cast<pid_t>(std::stol(ReadAll(pidFile)));
    ASSERT_TRUE(fs::exists(dir_ / "keldorin.tmp"));
    kill(pid, signal);
    int wstatus = 0;
    pid_t waited = 0;
    while ((waited = waitpid(pid, &wstatus, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (waited == 0) {
      kill(pid, SIGKILL);
      kill(tape, SIGKILL);
      waitpid(pid, &wstatus, 0);
      FAIL() << "keldorin did not end";
    }
    ASSERT_TRUE(WIFEXITED(wstatus)) << "ended by signal " << WTERMSIG(wstatus);
    EXPECT_EQ(WEXITSTATUS(wstatus), 7);
    EXPECT_TRUE(ReadAll(screenPath).ends_with("Tape Search execution complete\nUser aborted\n")) << ReadAll(screenPath);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "keldorin.tmp")));
    // keldorin waited for the tape.exe it ended: no such process is left.
    const bool tapeGone = kill(tape, 0) != 0 && errno == ESRCH;
    if (!tapeGone) kill(tape, SIGKILL);
    EXPECT_TRUE(tapeGone) << "tape.exe still runs";
    EXPECT_EQ(ReadAll(dir_ / "listing.out"), ListedBanner());
  }
}

TEST_F(KeldorinProcessTest, HelpAndInvalidArguments) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string screenStart;
  } cases[] = {
      {{"/H"}, 2, "OPTIONS:\n"},
      {{"/Q"}, 1, "Invalid Argument:  - QOPTIONS:\n"},
      {{"/?"}, 1, "Invalid Argument:  - ?OPTIONS:\n"},
      {{"/-s"}, 1, "Invalid Argument:  - sOPTIONS:\n"},
      {{"/Lsecret"}, 1, "Invalid Argument:  - secretOPTIONS:\n"},
      {{"/V"}, 1, "Invalid Argument:  - OPTIONS:\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    Result r = Run(c.args);
    EXPECT_EQ(r.exitCode, c.code);
    // Arguments are judged before the listing is begun, so not even its banner is written.
    EXPECT_EQ(r.listing, "");
    EXPECT_TRUE(r.screen.starts_with(c.screenStart)) << r.screen;
    EXPECT_EQ(Count(r.screen, "OPTIONS:"), 1u);
    EXPECT_TRUE(r.screen.ends_with("USAGE:\n  KELDORIN [path] [options]\n"));
  }
  EXPECT_TRUE(Commands().empty());
}

// The words other programs take, for a person at the prompt: the usage that
// /H shows, or the version, on standard output, and no run.
TEST_F(KeldorinProcessTest, HelpAndVersionWords) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"--help"}, std::string(kUsageText)},
      {{"--help", "/V=2"}, std::string(kUsageText)},  // the first word counts
      {{"--version"}, "keldorin " PROJECT_VERSION_TEXT "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    Result r = Run(c.args);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.listing, c.out);
    EXPECT_EQ(r.screen, "");
  }
  EXPECT_TRUE(Commands().empty());
}

TEST_F(KeldorinProcessTest, ScratchFileThatIsALinkOrNotAFileIsRefused) {
  Volume(1, VolumeOutput(1));
  WriteAll(dir_ / "precious", "keep me");
  struct Case {
    const char* name;
    void (*plant)(const fs::path& at, const fs::path& target);
  } cases[] = {
      {"link to a file", [](const fs::path& at, const fs::path& t) { fs::create_symlink(t, at); }},
      {"hard link to a file", [](const fs::path& at, const fs::path& t) { fs::create_hard_link(t, at); }},
      {"dangling link",
       [](const fs::path& at, const fs::path& t) { fs::create_symlink(t.string() + ".new", at); }},
      {"directory", [](const fs::path& at, const fs::path&) { fs::create_directory(at); }},
  };
  scratchPlanted_ = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.plant(dir_ / "keldorin.tmp", dir_ / "precious");
    Result r = Run({});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.screen, "Failed to redirect stdout\n");
    EXPECT_EQ(ReadAll(dir_ / "precious"), "keep me");
    EXPECT_FALSE(fs::exists(dir_ / "precious.new"));
    fs::remove(dir_ / "keldorin.tmp");
  }
  EXPECT_TRUE(Commands().empty());
}

TEST_F(KeldorinProcessTest, ListingThatCannotBeWrittenIsAFailure) {
  Volume(1, VolumeOutput(1));
  {
    SCOPED_TRACE("full disk");
    Result r = Run({}, Stdout::kFull);
    EXPECT_EQ(r.exitCode, 12);
    // No progress line comes first: the failed write is noticed before tape.exe is started.
    EXPECT_EQ(r.screen, "Failed to write the listing\n");
  }
  {
    SCOPED_TRACE("standard output closed");
    Result r = Run({}, Stdout::kClosed);
    EXPECT_EQ(r.exitCode, 8);
    EXPECT_EQ(r.screen, "Failed to redirect STDOUT\n");
  }
  {
    // Emptying the scratch file would empty the listing, then deleting it lose it.
    SCOPED_TRACE("standard output is the scratch file");
    Result r = Run({}, Stdout::kScratch);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.screen, "Failed to redirect stdout\n");
    EXPECT_EQ(r.listing, ListedBanner());
  }
  EXPECT_TRUE(Commands().empty());
}

TEST_F(KeldorinProcessTest, TooLongCommandOrDeepTreeIsRefused) {
  {
    SCOPED_TRACE("path too long for the command line");
    Result r = Run({"\\" + std::string(120, 'A')});
    // The path has 121 characters and the rest of the command 18, together 139, so the length is
    // refused before any progress line.
    EXPECT_EQ(r.exitCode, 13);
    EXPECT_EQ(r.screen, "Command line for Tape.exe longer than 127 characters\n");
    EXPECT_TRUE(Commands().empty());
  }
  {
    SCOPED_TRACE("tree deeper than 32 levels");
    std::string path = "\\";
    // 33 directories below the root, one more than the limit.
    for (int i = 0; i < 33; ++i) path += "D\\";
    std::string output = VolumeOutput(1);
    // The +2 steps over the CR LF of the line before the blank one, so the deep entry becomes a
    // line of its own there.
    output.insert(output.find("\r\n\r\n") + 2, FileEntry("DEEP.TXT", "1", path) + "\r\n");
    Volume(1, output);
    Result r = Run({});
    EXPECT_EQ(r.exitCode, 16);
    EXPECT_EQ(r.screen, Executing(1) + "Directories deeper than 32 levels in intermediate file\n");
  }
}

}  // namespace
}  // namespace keldorin
