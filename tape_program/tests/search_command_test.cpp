// The SEARCH command line: what each switch sets, and what is refused.
#include "tape_program/search_command.h"

#include <gtest/gtest.h>

namespace {

// Runs ParseSearchCommand over tails it must accept and tails it must refuse, and ParseDay over
// single dates. An Accepted row gives a tail and the value expected in each parsed field, so it
// also pins the defaults of switches the tail leaves out: without /S or /-S subdirs is true, and
// without /L the password is empty.
struct Accepted {
  const char* tail;
  std::vector<std::string> directory;
  const char* name;
  unsigned volume;
  bool subdirs;
  std::optional<Day> since;
  const char* password;
};

TEST(SearchCommandTest, ReadsWhatKeldorinSends) {
  // The last part of the path becomes the name, or *.* if nothing is there, and the parts before
  // it become the directories in upper case. A drive letter is dropped. In \DOS\..\.\WIN\*.INI the
  // two dots take DOS back, the single dot adds nothing, and WIN remains.
  const Accepted cases[] = {
      {"SEARCH \\*.* /V=1 /P/S ", {}, "*.*", 1, true, std::nullopt, ""},
      {"SEARCH \\*.* /V=12 /P/-S ", {}, "*.*", 12, false, std::nullopt, ""},
      {"SEARCH \\DOS\\UTIL\\*.COM /V=2 /P/S ", {"DOS", "UTIL"}, "*.COM", 2, true, std::nullopt, ""},
      {"SEARCH \\*.* /V=1 /P/D:01-15-91 /L=\"pass word\" /S ", {}, "*.*", 1, true, Day{1991, 1, 15},
       "pass word"},
      {"SEARCH \\*.* /V=3 /P/D12-31-1999 /-S ", {}, "*.*", 3, false, Day{1999, 12, 31}, ""},
      {"search c:\\dos\\format.com /v=1 /p/s", {"DOS"}, "FORMAT.COM", 1, true, std::nullopt, ""},
      {"SEARCH \\DOS\\ /V=1", {"DOS"}, "*.*", 1, true, std::nullopt, ""},
      {"SEARCH \\DOS\\..\\.\\WIN\\*.INI /V=1", {"WIN"}, "*.INI", 1, true, std::nullopt, ""},
      {"SEARCH *.BAT /V=1 /L=plain /S", {}, "*.BAT", 1, true, std::nullopt, "plain"},
      {"SEARCH /V=4", {}, "*.*", 4, true, std::nullopt, ""},
      // A password may hold what would otherwise end a switch.
      {"SEARCH \\*.* /V=1 /P/L=\"a/S b\" /-S ", {}, "*.*", 1, false, std::nullopt, "a/S b"},
  };
  for (const Accepted& c : cases) {
    SCOPED_TRACE(c.tail);
    std::string error;
    std::optional<SearchCommand> command = ParseSearchCommand(c.tail, &error);
    // This has to be ASSERT, since the lines below dereference the optional.
    ASSERT_TRUE(command) << error;
    EXPECT_EQ(command->directory, c.directory);
    EXPECT_EQ(command->name, c.name);
    EXPECT_EQ(command->volume, c.volume);
    EXPECT_EQ(command->subdirs, c.subdirs);
    EXPECT_EQ(command->since, c.since);
    EXPECT_EQ(command->password, c.password);
  }
}

TEST(SearchCommandTest, RefusesWhatItCannotParseWithoutRepeatingThePassword) {
  const char* cases[] = {
      "",
      "LIST \\*.* /V=1",
      "SEARCH \\*.* /V=0",
      "SEARCH \\*.* /V=",
      "SEARCH \\*.* /V=70000",
      "SEARCH \\*.* /V1",
      "SEARCH \\*.* /Q",
      "SEARCH \\*.* /-X",
      "SEARCH \\*.* /SX",
      "SEARCH \\*.* /D:13-01-91",
      "SEARCH \\*.* /D:02-30-1991",
      "SEARCH \\*.* /D:1-1",
      "SEARCH \\*.* /L=\"secret",
      "SEARCH \\*.* /Lsecret",
      "SEARCH \\*\\*.* /V=1",
      "SEARCH \\A\\*.* \\B\\*.* /V=1",
  };
  for (const char* tail : cases) {
    SCOPED_TRACE(tail);
    std::string error;
    EXPECT_FALSE(ParseSearchCommand(tail, &error));
    EXPECT_FALSE(error.empty());
    // The word occurs in two rows, one with its closing quote missing and one without the equals
    // sign. A message that quoted the bad switch would print it.
    EXPECT_EQ(error.find("secret"), std::string::npos);
  }
}

TEST(SearchCommandTest, DatesTakeTwoOrFourDigitYears) {
  // The parentheses around Day keep the commas in its braces from splitting the macro's arguments.
  EXPECT_EQ(ParseDay("01-15-91"), (Day{1991, 1, 15}));
  EXPECT_EQ(ParseDay("01.15.1991"), (Day{1991, 1, 15}));
  EXPECT_EQ(ParseDay("02-29-96"), (Day{1996, 2, 29}));
  // A two-digit year can fall in either century: 05 gives 2005 and 50 gives 1950.
  EXPECT_EQ(ParseDay("03-01-05"), (Day{2005, 3, 1}));
  EXPECT_EQ(ParseDay("03-01-50"), (Day{1950, 3, 1}));
  EXPECT_FALSE(ParseDay("02-29-1900"));
  EXPECT_FALSE(ParseDay("00-10-91"));
  EXPECT_FALSE(ParseDay("01-15-991"));
  EXPECT_FALSE(ParseDay("01-15-91x"));
}

}  // namespace
