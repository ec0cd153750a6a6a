// DOS names: which names fit, the tilde names of the others, and wildcards.
#include "tape_program/dos_names.h"

#include <gtest/gtest.h>

namespace {

TEST(DosNamesTest, FitNames) {
  const std::pair<const char*, bool> cases[] = {
      {"AUTOEXEC.BAT", true}, {"COMMAND.COM", true}, {"README", true},   {"A.B", true},
      {"$TMP~1.{A}", true},   {"autoexec.bat", false}, {"TOOLONGNA.TXT", false}, {"A.HTML", false},
      {"A.B.C", false},       {".PROFILE", false},     {"A.", false},     {"", false},
      {"TWO WORD", false},    {"A+B.TXT", false},      {"A\\B", false},   {"É.TXT", false},
      // Code page 437: É is a capital, é is not; à has no capital there.
      {"\x90.TXT", true},    {"\x82.TXT", false},     {"\x85.TXT", true}, {"\xB3.TXT", false},
  };
  for (const auto& [name, fits] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(IsDosName(name), fits);
  }
}

// Gives the names of one directory, claims first, as a listing does.
std::vector<std::string> NameAll(const std::vector<std::string>& longNames) {
  // One namer serves the whole list, because it has to remember what it gave out: the second
  // LONGFI name becomes ~2 only if ~1 is known to be taken. An empty string from Claim marks a
  // name that still needs a tilde name.
  ShortNamer namer;
  std::vector<std::string> names;
  for (const std::string& name : longNames) names.push_back(namer.Claim(name));
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i].empty()) names[i] = namer.Name(longNames[i]);
  }
  return names;
}

TEST(DosNamesTest, ShortNamesOfOneDirectory) {
  struct Case {
    std::vector<std::string> longNames;
    std::vector<std::string> shortNames;
  };
  const Case cases[] = {
      {{"readme.txt", "Format.Com"}, {"README.TXT", "FORMAT.COM"}},
      {{"longfilename.txt", "Long File Name.txt"}, {"LONGFI~1.TXT", "LONGFI~2.TXT"}},
      // A name that fits keeps it, even when a tilde name made earlier in
      // member order would have been the same.
      {{"longfile.text", "LONGFI~1.TEX"}, {"LONGFI~2.TEX", "LONGFI~1.TEX"}},
      // Upper case makes two names one: the later in member order gets a
      // tilde name.
      {{"Readme.txt", "README.TXT"}, {"README.TXT", "README~1.TXT"}},
      {{".profile", "..", "archive.tar.gz", "a+b=c.txt"}, {"PROFIL~1", "_~1", "ARCHIV~1.GZ", "A_B_C~1.TXT"}},
      // Code page 437 letters upper-case as the code page does (ü to Ü, ä
      // to Ä; ß has no capital there); a box character is no letter.
      {{"gr\x81\xE1" "e.txt", "\x84rger", "\x8Erger", "caf\xB3.txt"},
       {"GR\x9A\xE1" "E.TXT", "\x8ERGER", "\x8ERGER~1", "CAF_~1.TXT"}},
      {{"notes.html", "notes.htm"}, {"NOTES~1.HTM", "NOTES.HTM"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.longNames.front());
    EXPECT_EQ(NameAll(c.longNames), c.shortNames);
  }
}

TEST(DosNamesTest, TildeNumbersGrowIntoTheStem) {
  std::vector<std::string> longNames;
  // All twelve names share their first six letters. Numbers 1 to 9 leave room for QUARTE, but ~10
  // takes three characters, so the stem shrinks to QUART and stays within eight. Index i gets
  // number i + 1.
  for (int i = 0; i < 12; ++i) longNames.push_back("Quarterly report " + std::to_string(i) + ".doc");
  std::vector<std::string> names = NameAll(longNames);
  EXPECT_EQ(names[0], "QUARTE~1.DOC");
  EXPECT_EQ(names[8], "QUARTE~9.DOC");
  EXPECT_EQ(names[9], "QUART~10.DOC");
  EXPECT_EQ(names[11], "QUART~12.DOC");
  for (const std::string& name : names) EXPECT_TRUE(IsDosName(name)) << name;
}

TEST(DosNamesTest, WildcardsMatchAsDosDoes) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  // The dot in a pattern is not literal: *.* also takes README, while *. takes only names without
  // an extension. A question mark may stand for nothing at the end of a name, so A? matches A as
  // well as AB.
  const Case cases[] = {
      {"*.*", "AUTOEXEC.BAT", true},  {"*.*", "README", true},       {"*", "README.TXT", true},
      {"*.COM", "FORMAT.COM", true},  {"*.COM", "FORMAT.EXE", false}, {"*.com", "FORMAT.COM", true},
      {"F*.C?M", "FORMAT.COM", true}, {"F*.C?M", "FDISK.CAM", true},  {"F*.C?M", "XFORMAT.COM", false},
      {"README", "README", true},     {"README", "README.TXT", false}, {"*.", "README", true},
      {"*.", "README.TXT", false},    {"A?", "A", true},              {"A?", "AB", true},
      {"A?", "ABC", false},           {"LONGFI~1.TXT", "LONGFI~1.TXT", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " " + c.name);
    EXPECT_EQ(DosPattern(c.pattern).Matches(c.name), c.matches);
  }
}

}  // namespace
