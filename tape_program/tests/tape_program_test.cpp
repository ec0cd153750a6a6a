// tape.exe run as a process on tapes of real archives in a temporary
// directory: the output keldorin reads, volume by volume, and each error
// answer with its exit status.
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "tape_program/tests/test_support.h"

namespace {

// A morning and an afternoon time, so that both halves of the 12-hour clock are tested: 17:45 must
// come out as 05:45 PM.
const std::time_t kOld = Utc(1991, 1, 15, 9, 30);
const std::time_t kLate = Utc(1994, 6, 1, 17, 45);

// The expected listings rest on these names, byte counts and times: "format" is the 6 bytes of
// FORMAT.COM, "notes, notes" the 12 of RELEAS~1.TXT. AUTOEXEC.BAT is the last member but the
// second entry listed, so a listing in plain member order would fail.
std::vector<Member> DosTree() {
  return {Dir("DOS/", kOld),
          File("DOS/FORMAT.COM", "format", kOld),
          File("DOS/Release Notes.txt", "notes, notes", kLate),
          Dir("DOS/UTIL/", kOld),
          File("DOS/UTIL/LIST.COM", "list", kLate),
          File("AUTOEXEC.BAT", "@ECHO OFF\r\n", kOld)};
}

// What keldorin relies on: lines up to one beginning with "Volume #", the
// three header lines, entry lines ("\" at column 49, "<DIR>" at 19-23 on
// directories), then a line that is neither empty nor an entry line. Returns
// the entry lines.
std::vector<std::string> CheckShape(const std::vector<std::string>& lines) {
  std::vector<std::string> entries;
  size_t i = 0;
  while (i < lines.size() && lines[i].rfind("Volume #", 0) != 0) ++i;
  // ASSERT macros cannot be used in a function that returns a value, so the failure is recorded
  // here and the next line returns early. i + 3 takes in the three header lines and one line after
  // them.
  EXPECT_LT(i + 3, lines.size()) << "no volume header";
  if (i + 3 >= lines.size()) return entries;
  EXPECT_EQ(lines[i + 1].rfind("Created on ", 0), 0u);
  EXPECT_EQ(lines[i + 2].rfind("Volume title:", 0), 0u);
  // Columns count from 0, so a line needs 50 characters before lines[i][49] may be read; the size
  // test must stay in front. The loop leaves i at the first line that is no entry, which the
  // checks after it use.
  for (i += 3; i < lines.size() && lines[i].size() >= 50 && lines[i][49] == '\\'; ++i) {
    const std::string& line = lines[i];
    // The path runs from column 49 to the end of the line and closes with a backslash. For the
    // root it is that one backslash, and the line has exactly 50 characters.
    EXPECT_EQ(line.back(), '\\') << line;
    // A DOS name takes at most 12 columns (8 + 1 + 3), 0 to 11, so 12 to 14 must be blank. A size
    // ends at column 25; 26 and 27 part it from the date.
    EXPECT_EQ(line.substr(12, 3), "   ") << line;
    EXPECT_EQ(line.substr(26, 2), "  ") << line;
    entries.push_back(line);
  }
  EXPECT_LT(i, lines.size()) << "no line after the entries";
  if (i < lines.size()) {
    EXPECT_FALSE(lines[i].empty());
  }
  return entries;
}

// "PATH NAME" of each entry line.
std::vector<std::string> Names(const std::vector<std::string>& entries) {
  std::vector<std::string> out;
  for (const std::string& line : entries) {
    std::string name = line.substr(0, 12);
    // Strips the padding. For a name of blanks only, find_last_not_of gives npos, and npos + 1
    // wraps to 0, so the name becomes empty.
    name.erase(name.find_last_not_of(' ') + 1);
    // CheckShape returns only lines of 50 characters or more, so substr(49) cannot throw. The path
    // keeps its closing backslash: "\DOS\" and "FORMAT.COM" join without a separator.
    out.push_back(line.substr(49) + name);
  }
  return out;
}

// The listing goes directory by directory: the entries of the root, then those of \DOS, then those
// of \DOS\UTIL, in the archive's order within each.
const std::vector<std::string> kDosTreeNames = {
    "\\DOS", "\\AUTOEXEC.BAT", "\\DOS\\FORMAT.COM", "\\DOS\\RELEAS~1.TXT", "\\DOS\\UTIL", "\\DOS\\UTIL\\LIST.COM"};

// Gives the first line that begins with `start`, or an empty string. The tests search that result
// again with rfind, which gives npos on an empty string, so a missing line fails the check.
std::string Find(const std::vector<std::string>& lines, const std::string& start) {
  for (const std::string& line : lines) {
    if (line.rfind(start, 0) == 0) return line;
  }
  return std::string();
}

// Each test gets a new fixture object and with it a tape of its own, so it may add, damage or
// remove volumes without touching another test.
class TapeProgramTest : public ::testing::Test {
 protected:
  // ADamagedVolumeAnswersItsOwnError calls this again to restore the tape, so it must bear
  // repeating; create_directory on a directory that exists is no error.
  void SetUp() override {
    std::filesystem::create_directory(tapeDir_);
    WriteArchive(tapeDir_ + "/1_system.tar.gz", Recipe("ustar", "gzip"), DosTree());
    WriteArchive(tapeDir_ + "/2_work.zip", Recipe("zip"),
                 {Dir("WORK/", kLate), File("WORK/budget-1994.wk1", "1,2,3", kLate)});
    WriteArchive(tapeDir_ + "/3_private.zip", Recipe("zip", "", "sesame", "zip:encryption=zipcrypt"),
                 {Dir("PRIVATE/", kLate), File("PRIVATE/DIARY.TXT", "dear diary", kLate)});
    // Neither text file may count as a volume: the tape has three, and /V=4 must answer error 45.
    WriteText(tapeDir_ + "/notes.txt", "not a volume");
    // The label is the first line without its outer blanks: the tests expect OFFICE WEEKLY.
    WriteText(tapeDir_ + "/Label.txt", "  OFFICE WEEKLY  \nsecond line\n");
    for (const char* name : {"1_system.tar.gz", "2_work.zip", "3_private.zip"}) {
      // The "Created on" line shows the archive file's modification time; left alone, that would
      // be the moment of the test run.
      SetModified(tapeDir_ + "/" + name, Utc(1995, 7, 4, 18, 30, 5));
    }
  }

  ProcessResult Search(const std::string& tail, const std::string& tape) {
    // The whole tail goes as one argument. TZ is UTC so that the printed times match the Utc()
    // values whatever the machine's zone.
    return RunProgram({TapeExePath(), tail}, dir_.path(), {{"TAPE", tape}, {"TZ", "UTC"}});
  }
  ProcessResult Search(const std::string& tail) { return Search(tail, tapeDir_); }

  TempDir dir_;
  // Must stay declared after dir_: members are initialised in the order of declaration, and this
  // one is built from dir_.
  std::string tapeDir_ = dir_ / "TAPE";
};

TEST_F(TapeProgramTest, ListsEachVolumeWithItsHeaderAndTheTapeTotals) {
  // The sizes are read from the files, because the length of a compressed archive depends on the
  // compression library.
  struct stat st1, st2, st3;
  ASSERT_EQ(stat((tapeDir_ + "/1_system.tar.gz").c_str(), &st1), 0);
  ASSERT_EQ(stat((tapeDir_ + "/2_work.zip").c_str(), &st2), 0);
  ASSERT_EQ(stat((tapeDir_ + "/3_private.zip").c_str(), &st3), 0);
  // "Bytes used" covers all three volumes although one is listed, and leaves out notes.txt and
  // Label.txt.
  std::string used = std::to_string(st1.st_size + st2.st_size + st3.st_size);

  ProcessResult first = Search("SEARCH \\*.* /V=1 /P/S ");
  ASSERT_EQ(first.status, 0) << first.out;
  EXPECT_EQ(first.err, "");
  std::vector<std::string> lines = Lines(first.out);
  EXPECT_EQ(Names(CheckShape(lines)), kDosTreeNames);
  char volumeLine[128];
  // The label is padded to 18 columns: OFFICE WEEKLY has 13 characters, so five blanks follow it.
  std::snprintf(volumeLine, sizeof volumeLine, "Volume #  1    Volume label: OFFICE WEEKLY     Volume size: %s",
                std::to_string(st1.st_size).c_str());
  EXPECT_EQ(lines[0], volumeLine);
  EXPECT_EQ(lines[1], "Created on 07-04-1995 at 18:30:05   Ver: TAR.GZ");
  EXPECT_EQ(lines[2], "Volume title: 1_system.tar.gz");
  std::string usedLine = Find(lines, "Bytes used: ");
  // Commas are taken out first, so that grouped digits such as 1,234 match the plain number from
  // to_string.
  usedLine.erase(std::remove(usedLine.begin(), usedLine.end(), ','), usedLine.end());
  EXPECT_EQ(usedLine, "Bytes used: " + used);
  // The free space has no fixed value to compare with; the line only has to be there.
  EXPECT_NE(Find(lines, "Bytes available: "), "");

  ProcessResult second = Search("SEARCH \\*.* /V=2 /P/S ");
  ASSERT_EQ(second.status, 0) << second.out;
  lines = Lines(second.out);
  EXPECT_EQ(Names(CheckShape(lines)), (std::vector<std::string>{"\\WORK", "\\WORK\\BUDGET~1.WK1"}));
  EXPECT_EQ(lines[1], "Created on 07-04-1995 at 18:30:05   Ver: ZIP");
  EXPECT_EQ(lines[2], "Volume title: 2_work.zip");
}

TEST_F(TapeProgramTest, EntryLinesCarryDatesAndSizes) {
  // /-S keeps the search out of subdirectories: UTIL itself is listed, LIST.COM inside it is not.
  // \DOS comes first, as an entry of the root.
  ProcessResult result = Search("SEARCH \\DOS\\*.* /V=1 /P/-S ");
  ASSERT_EQ(result.status, 0) << result.out;
  std::vector<std::string> entries = CheckShape(Lines(result.out));
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0], "DOS                <DIR>    01-15-1991  09:30 AM \\");
  EXPECT_EQ(entries[1], "FORMAT.COM               6  01-15-1991  09:30 AM \\DOS\\");
  EXPECT_EQ(entries[2], "RELEAS~1.TXT            12  06-01-1994  05:45 PM \\DOS\\");
  EXPECT_EQ(entries[3], "UTIL               <DIR>    01-15-1991  09:30 AM \\DOS\\");
}

TEST_F(TapeProgramTest, AVolumePastTheLastAnswersError45) {
  for (const char* tail : {"SEARCH \\*.* /V=4 /P/S ", "SEARCH \\*.* /V=999 /P/S "}) {
    SCOPED_TRACE(tail);
    ProcessResult result = Search(tail);
    EXPECT_EQ(result.status, 45);
    EXPECT_EQ(Find(Lines(result.out), "Error").rfind("Error 45: ", 0), 0u) << result.out;
  }
}

TEST_F(TapeProgramTest, ALockedVolumeNeedsItsPassword) {
  // A second encryption method beside volume 3's zipcrypt. The name sorts after the others, which
  // makes it volume 4.
  WriteArchive(tapeDir_ + "/4_vault.zip", Recipe("zip", "", "Open Up", "zip:encryption=aes256"),
               {File("VAULT.DAT", std::string(5000, 'v'), kLate)});
  struct Case {
    const char* tail;
    int status;
  };
  // "sesam" is the password without its last letter and "open up" differs only in case, so a
  // comparison that stops early or ignores case would fail here.
  const Case cases[] = {
      {"SEARCH \\*.* /V=3 /P/S ", 65},
      {"SEARCH \\*.* /V=3 /P/L=\"wrong\" /S ", 65},
      {"SEARCH \\*.* /V=3 /P/L=\"sesam\" /S ", 65},
      {"SEARCH \\*.* /V=3 /P/L=\"sesame\" /S ", 0},
      {"SEARCH \\*.* /V=4 /P/S ", 65},
      {"SEARCH \\*.* /V=4 /P/L=\"open up\" /S ", 65},
      {"SEARCH \\*.* /V=4 /P/L=\"Open Up\" /S ", 0},
      // A password given for a volume without one does no harm.
      {"SEARCH \\*.* /V=2 /P/L=\"sesame\" /S ", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    ProcessResult result = Search(c.tail);
    EXPECT_EQ(result.status, c.status) << result.out;
    std::vector<std::string> lines = Lines(result.out);
    if (c.status == 65) {
      EXPECT_EQ(Find(lines, "Error").rfind("Error 65: ", 0), 0u) << result.out;
    } else {
      EXPECT_FALSE(CheckShape(lines).empty());
    }
    // No password, right or wrong, may be repeated on either stream, whether the volume opens or
    // not.
    for (const char* secret : {"sesame", "sesam", "wrong", "Open Up", "open up"}) {
      EXPECT_EQ(result.out.find(secret), std::string::npos) << secret;
      EXPECT_EQ(result.err.find(secret), std::string::npos) << secret;
    }
  }
  ProcessResult opened = Search("SEARCH \\*.* /V=3 /P/L=\"sesame\" /S ");
  EXPECT_EQ(Names(CheckShape(Lines(opened.out))),
            (std::vector<std::string>{"\\PRIVATE", "\\PRIVATE\\DIARY.TXT"}));
}

TEST_F(TapeProgramTest, AnEncrypted7ZipVolumeNeedsAPasswordThatCannotBeChecked) {
  // libarchive reads the names of a 7-zip volume but cannot decrypt it: any
  // password lists it, and one whose names are encrypted too stays unread.
  if (!std::filesystem::exists("/usr/bin/7z")) GTEST_SKIP() << "7z (p7zip-full) is not installed";
  TempDir place;
  WriteText(place / "DIARY.TXT", "dear diary");
  // -mhe chooses whether 7z encrypts the archive's headers, which hold the names, along with the
  // data.
  for (const char* headers : {"-mhe=off", "-mhe=on"}) {
    std::string name = std::string("v") + headers + ".7z";
    ProcessResult made = RunProgram({"/usr/bin/7z", "a", "-psecret", headers, name, "DIARY.TXT"}, place.path(), {});
    ASSERT_EQ(made.status, 0) << made.out;
  }
  struct Case {
    const char* volume;
    const char* password;
    int status;
  };
  // Without a password both volumes answer 65. With one, the volume whose names are plain is
  // listed even for "anything", while the other answers 30 even for the right password.
  const Case cases[] = {
      {"v-mhe=off.7z", "", 65}, {"v-mhe=off.7z", "/L=\"anything\"", 0},
      {"v-mhe=on.7z", "", 65},  {"v-mhe=on.7z", "/L=\"secret\"", 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.volume) + " " + c.password);
    ProcessResult result = Search(std::string("SEARCH \\*.* /V=1 /P") + c.password + " /S ", place / c.volume);
    EXPECT_EQ(result.status, c.status) << result.out;
    if (c.status == 0) {
      EXPECT_EQ(Names(CheckShape(Lines(result.out))), (std::vector<std::string>{"\\DIARY.TXT"}));
    }
  }
}

TEST_F(TapeProgramTest, ADamagedVolumeAnswersItsOwnError) {
  // Both archives are read before the loop, which overwrites them on the tape.
  std::string whole = ReadAll(tapeDir_ + "/1_system.tar.gz");
  std::string zip = ReadAll(tapeDir_ + "/2_work.zip");
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The damage in turn: a gzip stream cut in half; bytes that are no archive; a 10-byte gzip
  // header followed by zeros; a zip cut inside its first local header, whose fixed part is 30
  // bytes.
  const Case cases[] = {
      {"1_system.tar.gz", whole.substr(0, whole.size() / 2)},
      {"1_system.tar.gz", std::string(4096, 'x')},
      {"1_system.tar.gz", whole.substr(0, 10) + std::string(whole.size() - 10, '\0')},
      {"2_work.zip", zip.substr(0, 20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();  // a whole tape again
    WriteText(tapeDir_ + "/" + c.name, c.bytes);
    // The digit in front of the file name is also its volume number on this tape.
    unsigned volume = c.name[0] == '1' ? 1 : 2;
    ProcessResult result = Search("SEARCH \\*.* /V=" + std::to_string(volume) + " /P/S ");
    EXPECT_EQ(result.status, 30) << result.out;
    std::string error = Find(Lines(result.out), "Error");
    EXPECT_EQ(error.rfind("Error 30: Volume " + std::to_string(volume) + " (" + c.name + ") cannot be read: ", 0),
              0u)
        << result.out;
  }
}

// Only the decompressors libarchive has in its own code are used: a volume
// that needs another program (here lzop's, by its magic) is unreadable, and
// no program of PATH is started for it: planted ones would leave a mark.
TEST_F(TapeProgramTest, AVolumeThatNeedsAnOutsideDecompressorStartsNoProgram) {
  TempDir planted;
  const std::string mark = planted / "ran";
  for (const char* program : {"lzop", "lrzip", "grzip", "lzip", "lz4", "zstd", "xz", "bzip2", "gzip"}) {
    // Each script appends its own path and arguments to the mark file, so a failure shows which
    // program ran and how.
    WriteText(planted / program, "#!/bin/sh\necho \"$0 $*\" >> '" + mark + "'\nexit 1\n");
    // Without the execute permission the scripts could not start, and the test would pass whatever
    // tape.exe did.
    std::filesystem::permissions(planted / program, std::filesystem::perms::owner_all);
  }
  // The length 9 is given because the magic holds a zero byte: made from the literal alone, the
  // string would end after "LZO".
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"1_lzop.tar", std::string("\x89LZO\0\r\n\x1a\n", 9) + std::string(200, 'x')},
  };
  const char* path = std::getenv("PATH");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir place;
    WriteText(place / c.name, c.bytes);
    // Search cannot set PATH, so RunProgram is called directly. The planted directory comes first,
    // so its programs are found before the system's.
    ProcessResult result = RunProgram({TapeExePath(), "SEARCH \\*.* /V=1 /P/S "}, dir_.path(),
                                      {{"TAPE", place.path().string()}, {"PATH", planted.path().string() + ":" + (path ? path : "")}});
    EXPECT_EQ(result.status, 30) << result.out;
    EXPECT_EQ(result.out.rfind(std::string("Error 30: Volume 1 (") + c.name + ") cannot be read: ", 0), 0u)
        << result.out;
    EXPECT_FALSE(std::filesystem::exists(mark)) << ReadAll(mark);
    // A mark left behind would make the next case fail too.
    std::filesystem::remove(mark);
  }
}

TEST_F(TapeProgramTest, AnErrorAnswerStaysOneLine) {
  // A file name may hold a line end; keldorin must not find a second answer.
  TempDir place;
  WriteText(place / "1_bad\nError 7: forged.tar", "not a tar");
  ProcessResult result = Search("SEARCH \\*.* /V=1 /P/S ", place.path());
  EXPECT_EQ(result.status, 30);
  std::vector<std::string> lines = Lines(result.out);
  // The line end in the name has become "_", so "Error 7" stands inside the answer and begins no
  // line.
  ASSERT_EQ(lines.size(), 1u) << result.out;
  EXPECT_EQ(lines[0].rfind("Error 30: Volume 1 (1_bad_Error 7: forged.tar) cannot be read: ", 0), 0u);
}

// Labels and titles come as UTF-8 and go out in code page 437, as the
// listing holds them: letters the code page has stay, the others become one
// "_" each.
TEST_F(TapeProgramTest, Utf8TextsGoOutInCodePage437) {
  TempDir place;
  // The literals are split where a letter from a to f follows a hex escape: "\xAFc" would be read
  // as one longer escape.
  WriteText(place / "LABEL.TXT", "\xC3\x9Cn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9 Tape L\xC3\xA1" "bel\n");  // Ünïcödé Tape Lábel
  WriteArchive(place / "M\xC3\xA4rz \xE2\x80\x94 1.tar", Recipe("ustar"),                          // März — 1.tar
               {Dir("Gr\xC3\xBC\xC3\x9F" "e/", kOld), File("Gr\xC3\xBC\xC3\x9F" "e/caf\xC3\xA9.txt", "x", kOld)});
  ProcessResult result = Search("SEARCH \\*.* /V=1 /P/S ", place.path());
  ASSERT_EQ(result.status, 0) << result.out;
  const std::vector<std::string> lines = Lines(result.out);
  // The label has 18 characters but 23 bytes in UTF-8. It just fills columns 29 to 46, so a width
  // counted in UTF-8 bytes would cut it short.
  EXPECT_EQ(lines[0].substr(0, 47), "Volume #  1    Volume label: \x9An\x8B" "c\x94" "d\x82 Tape L\xA0" "bel");
  EXPECT_EQ(Find(lines, "Volume title: "), "Volume title: M\x84rz _ 1.tar");
}

// Member names come as UTF-8 too: their DOS names are in code page 437,
// upper-cased as the code page does it (a letter without a capital there, à
// or ï, stays as it is); what the code page lacks becomes "_".
TEST_F(TapeProgramTest, AccentedMemberNamesGetCodePageDosNames) {
  TempDir place;
  WriteArchive(place / "1.tar", Recipe("ustar"),
               {Dir("M\xC3\xA4rz/", kOld),                                        // März
                File("M\xC3\xA4rz/caf\xC3\xA9.txt", "x", kOld),                  // café.txt
                File("M\xC3\xA4rz/\xC3\x84rger.txt", "x", kOld),                 // Ärger.txt
                File("M\xC3\xA4rz/\xC3\xA0 na\xC3\xAFve.txt", "x", kOld),      // à naïve.txt
                File("M\xC3\xA4rz/\xC3\xA0.txt", "x", kOld),                     // à.txt
                File("M\xC3\xA4rz/\xC3\x9C" "berl\xC3\xA4nge.txt", "x", kOld),  // Überlänge.txt
                File("M\xC3\xA4rz/gr\xC3\xBC\xC3\x9F" "e\xE2\x82\xAC", "x", kOld),  // grüße€
                File("M\xC3\xA4rz/ARGER.TXT", "x", kOld)});
  ProcessResult result = Search("SEARCH \\*.* /V=1 /P/S ", place.path());
  ASSERT_EQ(result.status, 0) << result.out;
  // Conversion comes before the test for fit: grüße€ becomes GRÜßE_ and needs no tilde number. The
  // blank in "à naïve" forces one, as do the nine letters of Überlänge. ÄRGER.TXT and ARGER.TXT
  // differ, so both stay whole.
  EXPECT_EQ(Names(CheckShape(Lines(result.out))),
            (std::vector<std::string>{"\\M\x8ERZ", "\\M\x8ERZ\\CAF\x90.TXT", "\\M\x8ERZ\\\x8ERGER.TXT",
                                      "\\M\x8ERZ\\\x85NA\x8BVE~1.TXT", "\\M\x8ERZ\\\x85.TXT",
                                      "\\M\x8ERZ\\\x9A" "BERL\x8E~1.TXT", "\\M\x8ERZ\\GR\x9A\xE1" "E_",
                                      "\\M\x8ERZ\\ARGER.TXT"}));
}

TEST_F(TapeProgramTest, WhatTapeNames) {
  // A single archive is a tape of one volume, labelled with its name.
  ProcessResult single = Search("SEARCH \\*.* /V=1 /P/S ", tapeDir_ + "/1_system.tar.gz");
  ASSERT_EQ(single.status, 0) << single.out;
  std::vector<std::string> lines = Lines(single.out);
  // Both suffixes of 1_system.tar.gz are dropped to make the label.
  EXPECT_EQ(lines[0].substr(0, 47), "Volume #  1    Volume label: 1_system          ");
  EXPECT_EQ(Names(CheckShape(lines)), kDosTreeNames);
  EXPECT_EQ(Search("SEARCH \\*.* /V=2 /P/S ", tapeDir_ + "/1_system.tar.gz").status, 45);

  // Without a label file the directory's name is the label.
  std::filesystem::remove(tapeDir_ + "/Label.txt");
  lines = Lines(Search("SEARCH \\*.* /V=1 /P/S ").out);
  EXPECT_EQ(lines[0].substr(0, 47), "Volume #  1    Volume label: TAPE              ");

  // One path lacks only its last part, the other its parent directory too; both must answer error
  // 21.
  for (const std::string& nothing : {dir_ / "NO_SUCH_TAPE", dir_ / "NO/SUCH/TAPE.TAR"}) {
    SCOPED_TRACE(nothing);
    ProcessResult result = Search("SEARCH \\*.* /V=1 /P/S ", nothing);
    EXPECT_EQ(result.status, 21);
    EXPECT_EQ(Find(Lines(result.out), "Error").rfind("Error 21: ", 0), 0u) << result.out;
  }

  // An empty tape directory has no volume 1.
  std::filesystem::create_directory(dir_ / "EMPTY");
  // The directory itself exists, so the answer is 45 for the volume and not 21 for the tape.
  EXPECT_EQ(Search("SEARCH \\*.* /V=1 /P/S ", dir_ / "EMPTY").status, 45);
}

TEST_F(TapeProgramTest, WithoutTapeItListsTheSampleTape) {
  // An empty TAPE counts as none. The sample's contents are not compared: a well-formed listing
  // with at least one entry is enough.
  ProcessResult result = RunProgram({TapeExePath(), "SEARCH \\*.* /V=1 /P/S "}, dir_.path(), {{"TAPE", ""}});
  ASSERT_EQ(result.status, 0) << result.out;
  EXPECT_FALSE(CheckShape(Lines(result.out)).empty());
}

TEST_F(TapeProgramTest, ACommandLineItCannotParseAnswersInvalidFormat) {
  // In turn an unknown switch, another command, a volume that is no number, and a quote never
  // closed. The last holds a password, which must not be repeated even when parsing fails.
  for (const char* tail : {"SEARCH \\*.* /V=1 /P/Q ", "LIST", "SEARCH \\*.* /V=x", "SEARCH \\*.* /L=\"secret"}) {
    SCOPED_TRACE(tail);
    ProcessResult result = Search(tail);
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(Find(Lines(result.out), "Invalid format").rfind("Invalid format.", 0), 0u) << result.out;
    EXPECT_EQ(result.out.find("secret"), std::string::npos);
  }
  // The tail may also arrive split into words, as a shell passes it.
  ProcessResult words = RunProgram({TapeExePath(), "SEARCH", "\\DOS\\*.COM", "/V=1", "/P/S"}, dir_.path(),
                            {{"TAPE", tapeDir_}, {"TZ", "UTC"}});
  EXPECT_EQ(words.status, 0);
  // /S carries the pattern into UTIL. DOS and UTIL do not match *.COM themselves, but are listed
  // as the directories that lead to the matches.
  EXPECT_EQ(Names(CheckShape(Lines(words.out))),
            (std::vector<std::string>{"\\DOS", "\\DOS\\FORMAT.COM", "\\DOS\\UTIL", "\\DOS\\UTIL\\LIST.COM"}));
}

TEST_F(TapeProgramTest, EveryArchiveKindListsTheSameTree) {
  struct Case {
    const char* file;
    ArchiveRecipe recipe;
    const char* version;
  };
  // v.tgz must be reported as TAR.GZ, so the version cannot simply be the suffix in capitals.
  const Case cases[] = {
      {"v.tar", Recipe("ustar"), "TAR"},
      {"v.tar", Recipe("pax"), "TAR"},
      {"v.tgz", Recipe("gnutar", "gzip"), "TAR.GZ"},
      {"v.tar.bz2", Recipe("ustar", "bzip2"), "TAR.BZ2"},
      {"v.tar.xz", Recipe("pax", "xz"), "TAR.XZ"},
      {"v.tar.zst", Recipe("ustar", "zstd"), "TAR.ZST"},
      {"v.cpio", Recipe("cpio"), "CPIO"},
      {"v.cpio.gz", Recipe("newc", "gzip"), "CPIO.GZ"},
      {"v.zip", Recipe("zip"), "ZIP"},
      {"v.7z", Recipe("7zip"), "7Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.recipe.format);
    TempDir place;
    std::string path = place / c.file;
    WriteArchive(path, c.recipe, DosTree());
    ProcessResult result = Search("SEARCH \\*.* /V=1 /P/S ", path);
    ASSERT_EQ(result.status, 0) << result.out;
    std::vector<std::string> lines = Lines(result.out);
    EXPECT_EQ(Names(CheckShape(lines)), kDosTreeNames);
    // The version begins at column 41: "Created on " takes 11 characters, the date 10, " at " 4,
    // the time 8, the blanks 3 and "Ver: " 5.
    EXPECT_EQ(lines[1].substr(41), c.version);
    // Names leaves out size and time, so one whole entry shows that each format carries them
    // through.
    EXPECT_NE(result.out.find("LIST.COM                 4  06-01-1994  05:45 PM \\DOS\\UTIL\\"), std::string::npos);
  }
}

}  // namespace
