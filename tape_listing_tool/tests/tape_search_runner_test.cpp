// The volume loop's decisions against a scripted tape.exe: which volumes are
// run and listed, with which commands, what the screen shows and the result
// code, for the end of the tape, passwords, and each kind of failure.
#include "tape_listing_tool/tape_search_runner.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dos/dos.h"
#include "tape_listing_tool/tests/test_support.h"

namespace keldorin {
namespace {

using Kind = dos::ProgramStatus::Kind;

// What one run of tape.exe prints and how it ends.
struct Answer {
  std::string output;
  // Kind and exit code are given apart from the text, so a case can pair an error line with a
  // status that contradicts it, such as "Error 45" with status 30.
  dos::ProgramStatus status;
};

// tape.exe as a script: run i prints answers[i] into the scratch file and
// ends as it says. Keys are typed at the prompts in turn; the screen is kept,
// with "<keys>" and "</keys>" where the key input starts and ends.
class FakeTapeRunner : public TapeRunner {
 public:
  std::vector<Answer> answers;
  std::string keys;
  // When false, OpenScratch returns null and leaves scratch_ unset, so RunVolumes has to give up
  // before its first command.
  bool scratchOpens = true;

  // Doubles as the run counter: its size after each push selects the answer.
  std::vector<std::string> commands;
  std::string screen;
  std::size_t keysRead = 0;
  bool scratchOpen() const { return scratch_ != nullptr; }

  // At most one scratch file may be open at a time; a second call passes the check only after
  // CloseScratch has reset scratch_.
  std::FILE* OpenScratch() override {
    EXPECT_EQ(scratch_, nullptr) << "scratch file opened while open";
    if (!scratchOpens) return nullptr;
    scratch_ = std::tmpfile();
    return scratch_;
  }

  dos::ProgramStatus RunTape(const std::string& command) override {
    EXPECT_NE(scratch_, nullptr) << "tape.exe run without the scratch file";
    commands.push_back(command);
    // A run past the end of the script fails the test and reports kNotStarted, a status the volume
    // loop is expected to stop on, so a loop that misses the end of the tape does not go on asking
    // for volumes.
    if (commands.size() > answers.size()) {
      ADD_FAILURE() << "tape.exe run more often than scripted: " << command;
      return {Kind::kNotStarted, 0};
    }
    // The command was pushed above, so the first run has size 1 and takes answers[0].
    const Answer& answer = answers[commands.size() - 1];
    // Written to the handle, as the child writes, behind the stream's back.
    if (scratch_ != nullptr) {
      // The text goes out in a single write, and a short write fails the test here instead of
      // showing up later as a puzzling listing.
      EXPECT_EQ(write(fileno(scratch_), answer.output.data(), answer.output.size()),
                static_cast<ssize_t>(answer.output.size()));
    }
    return answer.status;
  }

  // Resetting scratch_ lets the next OpenScratch pass its check and makes scratchOpen() report
  // false at the end of the test.
  void CloseScratch(std::FILE* scratch) override {
    EXPECT_EQ(scratch, scratch_);
    std::fclose(scratch);
    scratch_ = nullptr;
  }

  void Show(std::string_view text) override { screen += text; }

  // The opening marker is added here and the closing one by the destructor of Keys, so the screen
  // text also proves when the key input was released relative to the messages around it.
  std::unique_ptr<KeyInput> OpenKeys() override {
    screen += "<keys>";
    return std::make_unique<Keys>(*this);
  }

 private:
  // Holds a reference to the runner, so it must not outlive it. The position in the keys is kept
  // in the runner, so a second prompt goes on where the first stopped: of "no\r\x1B" the first
  // takes three keys and the second gets Esc.
  class Keys : public KeyInput {
   public:
    explicit Keys(FakeTapeRunner& runner) : runner_(runner) {}
    ~Keys() override { runner_.screen += "</keys>"; }
    int ReadKey() override {
      // Running out of keys returns -1 without advancing keysRead, so further reads give -1 again
      // and the count still equals the keys typed.
      if (runner_.keysRead == runner_.keys.size()) return -1;
      // The cast keeps a key byte of 0x80 or above from turning negative and being taken for the
      // -1 of an exhausted input.
      return static_cast<unsigned char>(runner_.keys[runner_.keysRead++]);
    }

   private:
    FakeTapeRunner& runner_;
  };

  std::FILE* scratch_ = nullptr;
};

Answer Listed(unsigned n) { return {test::VolumeOutput(n), {Kind::kExited, 0}}; }
Answer Exited(const std::string& output, int status) { return {output, {Kind::kExited, status}}; }
// Line and status both say 45. Without /V this pair is the normal end of the tape; if the two
// disagree, the run is a failure.
Answer NoVolume(unsigned n) {
  return Exited("Error 45: Volume " + std::to_string(n) + " does not exist\r\n", 45);
}
Answer Locked(unsigned n) {
  return Exited("Error 65: Volume " + std::to_string(n) + " is locked\r\n", 65);
}

// The SEARCH command for volume `n`; `switches` stand between /P and /S.
std::string Search(unsigned n, const std::string& switches = "") {
  // `switches` needs its own trailing space: "/L=\"no\" " gives SEARCH \*.* /V=1 /P/L="no" /S with
  // a space at the end. The commands are compared exactly, so these spaces count.
  return "SEARCH \\*.* /V=" + std::to_string(n) + " /P" + switches + "/S ";
}

// Both lines are expected after every run, even one that failed or could not be started; error
// text comes after them.
std::string Ran(unsigned n) {
  return "Executing Tape Search for volume " + std::to_string(n) +
         "\nTape Search execution complete\n";
}

// The password prompt for volume `n`, then what the typed keys showed.
std::string Asked(unsigned n, const std::string& shown) {
  return "<keys>\aEnter a password for volume " + std::to_string(n) + ".\nPress Esc to abort.\n" +
         shown + "</keys>";
}

// Means that a password was entered, not that it was right: the case with the wrong password shows
// it too, before the volume asks again. The carriage return comes straight after the stars.
const std::string kAccepted = "\rPassword accepted\n";

// The listing parts of volumes `listed`, in order.
std::string ListingOf(const std::vector<unsigned>& listed) {
  std::string text;
  for (unsigned n : listed) text += test::ListedVolume(n);
  return text;
}

// Takes a plain function pointer, so the lambdas passed in cannot capture anything. It allows the
// const Options below to be built in one expression.
Options With(void (*change)(Options&)) {
  Options options;
  change(options);
  return options;
}

// The listing stream Keldorin writes on: text mode over a file.
struct ListingFile {
  // Must be declared before `stream`, whose initializer takes the descriptor of this file.
  std::FILE* file = std::tmpfile();
  // Being on a duplicate descriptor, the stream can be closed, which flushes it, while `file`
  // stays open for reading back.
  std::FILE* stream = dos::OpenTextStreamOnDuplicate(fileno(file));
  // Text() leaves `stream` null, so the destructor closes it only when the listing was not read.
  ~ListingFile() {
    if (stream != nullptr) std::fclose(stream);
    std::fclose(file);
  }
  // Call it once, after the last write: it closes the stream to push out buffered text, then reads
  // the bytes as they stand in the file, CR LF included.
  std::string Text() {
    std::fclose(stream);
    stream = nullptr;
    return test::Contents(file);
  }
};

TEST(RunVolumesTest, Decisions) {
  const Options defaults;
  const Options volume2 = With([](Options& o) { o.volumeText = "2"; });
  const Options volume3 = With([](Options& o) { o.volumeText = "3"; });
  const Options longPath = With([](Options& o) { o.path = "\\" + std::string(120, 'A'); });
  struct Case {
    const char* name;
    Options options;
    std::vector<Answer> answers;
    std::string keys;
    ResultCode code;
    std::vector<unsigned> listed;
    std::vector<std::string> commands;
    std::string screen;
    bool scratchOpens = true;
  };
  const Case cases[] = {
      {"error 45 with its own status ends the tape",
       defaults, {Listed(1), Listed(2), Listed(3), NoVolume(4)}, "", kSuccess, {1, 2, 3},
       {Search(1), Search(2), Search(3), Search(4)}, Ran(1) + Ran(2) + Ran(3) + Ran(4)},
      {"/V lists the named volume alone",
       volume2, {Listed(2)}, "", kSuccess, {2}, {Search(2)}, Ran(2)},
      {"/V naming a volume tape.exe does not have ends with 45",
       volume2, {NoVolume(2)}, "", kTapeNoSuchVolume, {}, {Search(2)},
       Ran(2) + "Error 45: Volume 2 does not exist"},
      {"/V: an Error 45 line ends with 45 whatever the status",
       volume2, {Exited("Error 45: Volume 2 is damaged\r\n", 30)}, "", kTapeNoSuchVolume, {},
       {Search(2)}, Ran(2) + "Error 45: Volume 2 is damaged"},
      // The volume exists and could not be read: the listing is not whole.
      {"an Error 45 line with the status of another failure",
       defaults, {Listed(1), Exited("Error 45: Volume 2 is damaged\r\n", 30)}, "", kTapeFailed, {1},
       {Search(1), Search(2)}, Ran(1) + Ran(2) + "Error 45: Volume 2 is damaged\n\n"},
      {"status 45 with the line of another error",
       defaults, {Exited("Error 30: Tape drive not ready\r\n", 45)}, "", kTapeFailed, {},
       {Search(1)}, Ran(1) + "Error 30: Tape drive not ready\n\n"},
      // Backspace at the start and a ninth key ring the bell; both Backspace
      // keys drop a character; a line feed ends the input like Enter.
      {"a locked volume runs again with the typed password, which stays",
       defaults, {Locked(1), Listed(1), NoVolume(2)}, "\x7F" "abx\x08" "cd\x7F" "defghi\n", kSuccess,
       {1}, {Search(1), Search(1, "/L=\"abcdefgh\" "), Search(2, "/L=\"abcdefgh\" ")},
       Ran(1) + Asked(1, "\a***\b**\b*****\a" + kAccepted) + Ran(1) + Ran(2)},
      {"a wrong password asks again; Esc aborts",
       defaults, {Locked(1), Locked(1)}, "no\r\x1B", kUserAborted, {},
       {Search(1), Search(1, "/L=\"no\" ")}, Ran(1) + Asked(1, "**" + kAccepted) + Ran(1) + Asked(1, "")},
      {"/V naming a locked volume lists it after the password and stops",
       volume3, {Locked(3), Listed(3)}, "pw\r", kSuccess, {3}, {Search(3), Search(3, "/L=\"pw\" ")},
       Ran(3) + Asked(3, "**" + kAccepted) + Ran(3)},
      {"Ctrl+C at the prompt aborts",
       defaults, {Listed(1), Locked(2)}, "ab\x03", kUserAborted, {1}, {Search(1), Search(2)},
       Ran(1) + Ran(2) + Asked(2, "**")},
      {"keys running out at the prompt abort",
       defaults, {Locked(1)}, "ab", kUserAborted, {}, {Search(1)}, Ran(1) + Asked(1, "**")},
      {"an Error 65 line asks for the password whatever the status",
       defaults, {Exited("Error 65: Volume 1 is locked\r\n", 1), Listed(1), NoVolume(2)}, "pw\r",
       kSuccess, {1}, {Search(1), Search(1, "/L=\"pw\" "), Search(2, "/L=\"pw\" ")},
       Ran(1) + Asked(1, "**" + kAccepted) + Ran(1) + Ran(2)},
      {"Invalid format ends the run with the usage",
       defaults, {Exited("Invalid format of command line. Use SEARCH.\r\n", 255)}, "", kUsage, {},
       {Search(1)}, Ran(1) + "Invalid format of command line\n\n"},
      {"status 255 without an Invalid format line",
       defaults, {Exited("Error 2: Tape jammed\r\n", 255)}, "", kTapeFailed, {}, {Search(1)},
       Ran(1) + "Unknown error (5)\n\n"},
      {"an Error 2 line is not the usage",
       defaults, {Exited("Error 2: Tape jammed\r\n", 1)}, "", kTapeFailed, {}, {Search(1)},
       Ran(1) + "Error 2: Tape jammed\n\n"},
      {"an Error 9 line is not a tape.exe that cannot run",
       defaults, {Listed(1), Exited("Error 9: Tape is blank\r\n", 1)}, "", kTapeFailed, {1},
       {Search(1), Search(2)}, Ran(1) + Ran(2) + "Error 9: Tape is blank\n\n"},
      {"a failure without an Error line",
       defaults, {Exited("Something went wrong\r\n", 3)}, "", kTapeFailed, {}, {Search(1)},
       Ran(1) + "Unknown error (5)\n\n"},
      {"an Error line without a number counts as success",
       defaults, {Exited("Error: tape worn\r\n" + test::VolumeOutput(1), 1), NoVolume(2)}, "", kSuccess,
       {1}, {Search(1), Search(2)}, Ran(1) + Ran(2)},
      {"tape.exe that cannot be started",
       defaults, {{"", {Kind::kNotStarted, 0}}}, "", kTapeNotRun, {}, {Search(1)}, Ran(1)},
      {"tape.exe ended by a signal lists nothing of its output",
       defaults, {{test::VolumeOutput(1), {Kind::kSignalled, 9}}}, "", kTapeAbnormalEnd, {},
       {Search(1)}, Ran(1)},
      {"tape.exe ended in a way that cannot be learned",
       defaults, {{"", {Kind::kUnknown, 0}}}, "", kTapeAbnormalEnd, {}, {Search(1)}, Ran(1)},
      {"output that ends before the header",
       defaults, {Listed(1), Exited("Searching tape\r\n", 0)}, "", kPrematureEnd, {1},
       {Search(1), Search(2)}, Ran(1) + Ran(2)},
      {"a command over 127 characters runs nothing",
       longPath, {}, "", kCommandTooLong, {}, {}, ""},
      {"a scratch file that cannot be opened runs nothing",
       defaults, {}, "", kScratchNotOpened, {}, {}, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTapeRunner runner;
    runner.answers = c.answers;
    runner.keys = c.keys;
    runner.scratchOpens = c.scratchOpens;
    Options options = c.options;
    ListingFile listing;
    EXPECT_EQ(RunVolumes(listing.stream, options, runner), c.code);
    // A run that fails leaves its listing without the last volume's trailer,
    // the tape's totals, so that no reader takes it for a whole tape.
    std::string expected = ListingOf(c.listed);
    if (c.code != kSuccess && !c.listed.empty()) expected.erase(expected.rfind("Bytes available:"));
    EXPECT_EQ(listing.Text(), expected);
    EXPECT_EQ(runner.commands, c.commands);
    EXPECT_EQ(runner.screen, c.screen);
    EXPECT_EQ(runner.keysRead, c.keys.size()) << "keys left untyped";
    EXPECT_FALSE(runner.scratchOpen()) << "scratch file left open";
  }
}

// Uses /dev/full, where opening works and writing fails for lack of space. A volume's few hundred
// bytes can sit in the stream's buffer until a flush, and the error shows up only then.
TEST(RunVolumesTest, ListingThatCannotBeWrittenEndsTheRun) {
  FakeTapeRunner runner;
  // The second answer is scripted so that wrongly going on to volume 2 would show in the commands.
  runner.answers = {Listed(1), Listed(2)};
  Options options;
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(RunVolumes(full, options, runner), kListingWriteFailed);
  std::fclose(full);
  // One command: the write error has to be noticed after volume 1, not at the end of the tape.
  EXPECT_EQ(runner.commands, std::vector<std::string>{Search(1)});
  EXPECT_FALSE(runner.scratchOpen());
}

}  // namespace
}  // namespace keldorin
