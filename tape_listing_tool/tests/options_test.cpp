// The command line: options parsed, the SEARCH command text built from them,
// and the message of each result code.
#include "tape_listing_tool/options.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tape_listing_tool/result_codes.h"
#include "tape_listing_tool/tape_search_runner.h"

namespace keldorin {
namespace {

// Checks in one process how arguments become Options, how Options become the SEARCH command text,
// and which message belongs to a result code. Parse puts a program name in front of the arguments,
// as main would receive them, and counts it in argc; it takes the list by value, so the case
// tables stay unchanged. The last test compares a block of the manual page with kUsageText, so
// that a change to one has to be made in the other.
int Parse(std::vector<const char*> args, Options& options) {
  args.insert(args.begin(), "KELDORIN");
  return ParseOptions(static_cast<int>(args.size()), args.data(), options);
}

TEST(ParseOptionsTest, FillsTheOptions) {
  struct Case {
    std::vector<const char*> args;
    Options expected;
  };
  // Applies a change to default Options, so a case names just the field that differs and the
  // remaining fields are checked against their defaults.
  auto With = [](auto change) {
    Options o;
    change(o);
    return o;
  };
  // The table keeps a pointer into this string, so it must live as long as the cases.
  const std::string longPath(300, 'p');
  // Too long values are cut, not refused: a path to 255 characters, a password to 8, a volume to
  // 4, a date to 11 with its colon. Of repeated options the last one counts, so /sXYZ undoes /-S,
  // and the text after its letter is ignored.
  const Case cases[] = {
      {{}, Options{}},
      {{"C:\\DOS\\*.*"}, With([](Options& o) { o.path = "C:\\DOS\\*.*"; })},
      {{"first", "second"}, With([](Options& o) { o.path = "second"; })},
      {{"/-S"}, With([](Options& o) { o.subdirs = false; })},
      {{"/-S", "/sXYZ"}, Options{}},
      {{"/d:01-15-1991"}, With([](Options& o) { o.dateFilter = ":01-15-1991"; })},
      {{"/D:01-15-1991-and-more"}, With([](Options& o) { o.dateFilter = ":01-15-1991"; })},
      {{"/L=secret"}, With([](Options& o) { o.password = "secret"; })},
      {{"/l=a b c"}, With([](Options& o) { o.password = "a b c"; })},
      {{"/L=123456789"}, With([](Options& o) { o.password = "12345678"; })},
      {{"/v=2"}, With([](Options& o) { o.volumeText = "2"; })},
      {{"/V=123456"}, With([](Options& o) { o.volumeText = "1234"; })},
      {{longPath.c_str()}, With([](Options& o) { o.path = std::string(255, 'p'); })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.back());
    Options options;
    // Most cases expect an empty password, so parsing has to clear what the caller left in the
    // structure.
    options.password = "left over";
    ASSERT_EQ(Parse(c.args, options), kSuccess);
    EXPECT_EQ(options.path, c.expected.path);
    EXPECT_EQ(options.password, c.expected.password);
    EXPECT_EQ(options.dateFilter, c.expected.dateFilter);
    EXPECT_EQ(options.subdirs, c.expected.subdirs);
    EXPECT_EQ(options.volumeText, c.expected.volumeText);
  }
}

// The first argument that ends the parsing decides: /h before /Q gives kUsage, /Q before /H gives
// kInvalidArgument. The minus form takes a capital S only.
TEST(ParseOptionsTest, HelpAndInvalidArgumentsStopTheParsing) {
  struct Case {
    std::vector<const char*> args;
    int code;
  } cases[] = {
      {{"/H"}, kUsage},        {{"/h", "/Q"}, kUsage},  {{"/Q", "/H"}, kInvalidArgument},
      {{"/?"}, kInvalidArgument}, {{"/-s"}, kInvalidArgument}, {{"/-"}, kInvalidArgument},
      {{"/L"}, kInvalidArgument}, {{"/Lsecret"}, kInvalidArgument}, {{"/V2"}, kInvalidArgument},
      {{"/"}, kInvalidArgument},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    Options options;
    EXPECT_EQ(Parse(c.args, options), c.code);
  }
}

TEST(BuildSearchCommandTest, CommandTexts) {
  struct Case {
    const char* name;
    Options options;
    unsigned volume;
    const char* command;
  };
  Options all;
  all.path = "C:\\*.*";
  all.dateFilter = ":01-15-1991";
  all.password = "pw";
  all.subdirs = false;
  Options noSubdirs;
  noSubdirs.subdirs = false;
  // The texts are compared to the last character, including the space at the end and the missing
  // space after /P, both of which count towards the 127 characters.
  const Case cases[] = {
      {"defaults", Options{}, 1, "SEARCH \\*.* /V=1 /P/S "},
      {"volume number", Options{}, 65534, "SEARCH \\*.* /V=65534 /P/S "},
      {"without subdirectories", noSubdirs, 2, "SEARCH \\*.* /V=2 /P/-S "},
      {"everything", all, 3, "SEARCH C:\\*.* /V=3 /P/D:01-15-1991 /L=\"pw\" /-S "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string command;
    EXPECT_EQ(BuildSearchCommand(c.options, c.volume, command), kSuccess);
    EXPECT_EQ(command, c.command);
  }
}

TEST(BuildSearchCommandTest, LongerThan127CharactersIsRefused) {
  Options options;
  std::string command;
  // "SEARCH " + path + " /V=1 /P/S " is 18 characters besides the path.
  options.path = std::string(109, 'a');
  // 109 + 18 = 127 is still accepted; the one character added below makes 128.
  EXPECT_EQ(BuildSearchCommand(options, 1, command), kSuccess);
  EXPECT_EQ(command.size(), 127u);
  options.path += 'a';
  EXPECT_EQ(BuildSearchCommand(options, 1, command), kCommandTooLong);
}

// An empty text means that the code alone says nothing to show; for kTapeFailed the wording comes
// from tape.exe's own output.
TEST(ResultMessageTest, EveryCodeHasItsText) {
  struct Case {
    ResultCode code;
    std::string message;
  } cases[] = {
      {kSuccess, ""},
      {kInvalidArgument, ""},
      {kUsage, std::string(kUsageText)},
      {kScratchNotOpened, "Failed to redirect stdout\n"},
      {kOutOfMemory, "Out of memory\n"},
      {kPrematureEnd, "Premature end of file\n"},
      {kSeekFailed, "Error positioning in intermediate file\n"},
      {kUserAborted, "User aborted\n"},
      {kListingNotOpened, "Failed to redirect STDOUT\n"},
      {kTapeNotRun, "Could not execute Tape.exe\n"},
      {kTapeFailed, ""},
      {kTapeAbnormalEnd, "Tape.exe ended abnormally\n"},
      {kListingWriteFailed, "Failed to write the listing\n"},
      {kTapeNoSuchVolume, "Unknown error (45)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(ResultMessage(c.code), c.message);
  }
  // The process tests look for "OPTIONS:" at the start and the USAGE lines at the end of the
  // screen, so both ends are held here.
  EXPECT_TRUE(kUsageText.starts_with("OPTIONS:\n  /D:MM-DD-[YY]YY   Show only"));
  EXPECT_TRUE(kUsageText.ends_with("\nUSAGE:\n  KELDORIN [path] [options]\n"));
}

TEST(ManPageTest, ShowsTheUsageTextAsTheProgramDoes) {
  std::ifstream in(KELDORIN_MAN_PAGE);
  std::ostringstream all;
  all << in.rdbuf();
  const std::string page = all.str();
  // The request switches the page to a constant-width font, and a bare .ft switches back; what
  // lies between must equal the usage text byte for byte.
  const std::string start = ".ft CR\n";
  std::size_t from = page.find(start);
  // Stops the test when the marker is absent, also when the page could not be opened and reads as
  // empty; the arithmetic on `from` would otherwise start from npos.
  ASSERT_NE(from, std::string::npos);
  from += start.size();
  std::size_t to = page.find(".ft\n", from);
  ASSERT_NE(to, std::string::npos);
  EXPECT_EQ(page.substr(from, to - from), kUsageText);
}

}  // namespace
}  // namespace keldorin
