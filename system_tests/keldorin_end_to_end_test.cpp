// keldorin running the real tape.exe over a tape of real archives in a
// temporary directory: the listing it writes volume by volume, its options,
// the password of a locked volume, a damaged volume and a missing tape.
#include <filesystem>

#include <gtest/gtest.h>

#include "catalogue/entry_packing.h"
#include "catalogue/tables.h"
#include "catalogue_formats/listing_reader.h"
#include "tape_program/tests/test_support.h"

namespace {

// Starts keldorin as a separate process on a small tape, a directory of archives, and checks its
// listing, prompts and exit status. The fixture builds a fresh tape for each test, and its
// Keldorin method runs the program with that tape, or another one, and with prepared answers to
// prompts. Expected lines are put together by Pad, FileLine and DirLine, while Section and Count
// pick the real output apart. Two tests also feed the listing to the catalogue's importer, which
// fills global tables; that is why TearDown deletes the tapes.
const std::time_t kOld = Utc(1991, 1, 15, 9, 30);
// An afternoon time, so the listing has to turn 17:45 into 05:45 PM. It is also the date that the
// /D: case selects by.
const std::time_t kLate = Utc(1994, 6, 1, 17, 45);

// The code page 437 box characters of the tree.
const std::string kTee = " \xC3\xC4\xC4";
// kTee stands before an entry that has a later sibling, kEnd before the last one of its directory.
// Both are four characters wide, as is kGap, so every level shifts the names by four.
const std::string kEnd = " \xC0\xC4\xC4";
const std::string kBar = " \xB3  ";
const std::string kGap = "    ";

// Text that already fills the width comes back whole; nothing is cut.
std::string Pad(const std::string& text, size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string FileLine(const std::string& prefix, const std::string& name, const std::string& dateTime,
                     const std::string& size) {
  // The size is right-aligned in 11 columns: "6" gets ten blanks before it. It must not be longer
  // than 11 characters, or the unsigned subtraction wraps round. The whole line is 44 + 20 + 1 +
  // 11 = 76 characters.
  std::string sized = std::string(11 - size.size(), ' ') + size;
  return Pad(prefix + Pad(name, 12), 44) + dateTime + " " + sized;
}

// A directory has no size, so its line ends with the blank that follows the time.
std::string DirLine(const std::string& prefix, const std::string& name, const std::string& dateTime) {
  return Pad(prefix + name + " ", 44) + dateTime + " ";
}

// Everything in the listing from the line that begins with `start` up to
// (not including) the next empty line.
std::vector<std::string> Section(const std::vector<std::string>& lines, const std::string& start) {
  std::vector<std::string> out;
  // If no line begins with `start`, the result is empty, so callers check the size before they
  // index into it.
  size_t i = 0;
  while (i < lines.size() && lines[i].rfind(start, 0) != 0) ++i;
  for (; i < lines.size() && !lines[i].empty(); ++i) out.push_back(lines[i]);
  return out;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  // The search resumes one character further on, so overlapping matches count too: "aa" is found
  // twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class KeldorinEndToEndTest : public ::testing::Test {
 protected:
  void TearDown() override { DeleteAllTapes(); }
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test tries to start a
    // program without a path.
    ASSERT_FALSE(KeldorinPath().empty()) << "the build names no keldorin";
    std::filesystem::create_directory(tapeDir_);
    // The leading digits of the names match the volume numbers the tests expect. AUTOEXEC.BAT is
    // stored last, yet the listing must show it first, ahead of the directory. "Release Notes.txt"
    // does not fit 8.3 and has to come out shortened.
    WriteArchive(tapeDir_ + "/1_system.tar.gz", Recipe("ustar", "gzip"),
                 {Dir("DOS/", kOld), File("DOS/FORMAT.COM", "format", kOld),
                  File("DOS/Release Notes.txt", "notes, notes", kLate), Dir("DOS/UTIL/", kOld),
                  File("DOS/UTIL/LIST.COM", "list", kLate), File("AUTOEXEC.BAT", "@ECHO OFF\r\n", kOld)});
    // The two Budget names agree in their first six letters, so their short names must differ in
    // the number: BUDGET~1 and BUDGET~2.
    WriteArchive(tapeDir_ + "/2_work.zip", Recipe("zip"),
                 {Dir("WORK/", kLate), File("WORK/Budget for 1994.wk1", "1,2,3", kLate),
                  File("WORK/Budget for 1995.wk1", "4,5,6", kLate), File("README", "read me", kOld)});
    // The one locked volume; a run that reaches it needs "sesame", either typed or given with /L=.
    WriteArchive(tapeDir_ + "/3_private.zip", Recipe("zip", "", "sesame", "zip:encryption=zipcrypt"),
                 {Dir("PRIVATE/", kLate), File("PRIVATE/DIARY.TXT", "dear diary", kLate)});
    WriteText(tapeDir_ + "/LABEL.TXT", "OFFICE WEEKLY\n");
    // Must come after the archive is written, since writing sets the time anew. The first test
    // expects this moment in the volume's "Created on" line.
    SetModified(tapeDir_ + "/1_system.tar.gz", Utc(1995, 7, 4, 18, 30, 5));
  }

  ProcessResult Keldorin(const std::vector<std::string>& arguments, const std::string& input = "",
                         const std::string& tape = "") {
    std::vector<std::string> argv{KeldorinPath()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // The directory of tape.exe goes to the front of PATH, so this one is found ahead of another
    // of the same name. TZ is fixed to UTC below, which keeps the listed times the same on each
    // machine.
    std::string bin = std::filesystem::path(TapeExePath()).parent_path().string();
    const char* path = std::getenv("PATH");
    ProcessResult result = RunProgram(
        argv, dir_.path(),
        {{"TAPE", tape.empty() ? tapeDir_ : tape}, {"TZ", "UTC"}, {"PATH", bin + ":" + (path ? path : "/usr/bin")}},
        input);
    // Checked after each run, failed and aborted ones included: the temporary file must not stay
    // behind.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "keldorin.tmp"));
    return result;
  }

  // Has to stand before tapeDir_, which is built from it; members are initialised in the order of
  // declaration.
  TempDir dir_;
  std::string tapeDir_ = dir_ / "TAPE";
};

TEST_F(KeldorinEndToEndTest, ListsEveryVolumeWithTreeNamesAndDates) {
  ProcessResult result = Keldorin({}, "sesame\r");
  ASSERT_EQ(result.status, 0) << result.err;
  std::vector<std::string> lines = Lines(result.out);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_NE(lines[1].find("KELDORIN VERSION"), std::string::npos);

  std::vector<std::string> first = Section(lines, "Volume #  1");
  ASSERT_GE(first.size(), 3u);
  first[0] = first[0].substr(0, 60);  // the size of the archive varies with its compression
  // Three header lines, the root, then the tree: in each directory the files come before the
  // sub-directories, whatever their order in the archive. The sizes are those of the contents;
  // "@ECHO OFF" with its line end makes 11.
  EXPECT_EQ(first, (std::vector<std::string>{
                       "Volume #  1    Volume label: OFFICE WEEKLY     Volume size: ",
                       "Created on 07-04-1995 at 18:30:05   Ver: TAR.GZ",
                       "Volume title: 1_system.tar.gz",
                       Pad("\\", 44),
                       FileLine(kTee, "AUTOEXEC.BAT", "01-15-1991  09:30 AM", "11"),
                       DirLine(kEnd, "DOS", "01-15-1991  09:30 AM"),
                       FileLine(kGap + kTee, "FORMAT.COM", "01-15-1991  09:30 AM", "6"),
                       FileLine(kGap + kTee, "RELEAS~1.TXT", "06-01-1994  05:45 PM", "12"),
                       DirLine(kGap + kEnd, "UTIL", "01-15-1991  09:30 AM"),
                       FileLine(kGap + kGap + kEnd, "LIST.COM", "06-01-1994  05:45 PM", "4"),
                   }));
  // Three header lines, then the root and four entries. As EXPECT_EQ does not stop the test, the
  // step over three lines below relies on them being there.
  EXPECT_EQ(Section(lines, "Volume #  2").size(), 3u + 5u);
  std::vector<std::string> second = Section(lines, "Volume #  2");
  EXPECT_EQ(std::vector<std::string>(second.begin() + 3, second.end()),
            (std::vector<std::string>{
                Pad("\\", 44),
                FileLine(kTee, "README", "01-15-1991  09:30 AM", "7"),
                DirLine(kEnd, "WORK", "06-01-1994  05:45 PM"),
                FileLine(kGap + kTee, "BUDGET~1.WK1", "06-01-1994  05:45 PM", "5"),
                FileLine(kGap + kEnd, "BUDGET~2.WK1", "06-01-1994  05:45 PM", "5"),
            }));
  std::vector<std::string> third = Section(lines, "Volume #  3");
  ASSERT_EQ(third.size(), 3u + 3u);
  EXPECT_EQ(third[5], FileLine(kGap + kEnd, "DIARY.TXT", "06-01-1994  05:45 PM", "10"));

  // Every volume's trailer carries the tape's totals.
  EXPECT_EQ(Count(result.out, "\r\nBytes available: "), 3u);
  EXPECT_EQ(Count(result.out, "\r\nBytes used: "), 3u);
  EXPECT_EQ(Count(result.err, "Enter a password for volume 3."), 1u);
  // The search goes one past the last archive; not finding volume 4 is how a complete run ends,
  // still with status 0.
  EXPECT_NE(result.err.find("Executing Tape Search for volume 4"), std::string::npos);
  // The typed password must not be echoed in the listing or among the messages.
  EXPECT_EQ(result.out.find("sesame"), std::string::npos);
  EXPECT_EQ(result.err.find("sesame"), std::string::npos);
}

// A member name with accented letters reaches the listing in code page 437
// and the catalogue whole, also when its first letter is one of them (the
// catalogue stores such a letter as "_").
TEST_F(KeldorinEndToEndTest, AccentedNamesComeThroughTheListing) {
  TempDir tape;
  WriteArchive(tape / "1.tar", Recipe("ustar"),
               {Dir("M\xC3\xA4rz/", kOld), File("M\xC3\xA4rz/\xC3\x84rger.txt", "xy", kOld)});  // März/Ärger.txt
  ProcessResult result = Keldorin({}, "", tape.path());
  ASSERT_EQ(result.status, 0) << result.err;
  std::vector<std::string> volume = Section(Lines(result.out), "Volume #  1");
  ASSERT_EQ(volume.size(), 3u + 3u);
  // Names are listed in upper case, so both the small and the capital letter arrive as 0x8E, the
  // capital A umlaut of code page 437.
  EXPECT_EQ(volume[4], DirLine(kEnd, "M\x8ERZ", "01-15-1991  09:30 AM"));
  EXPECT_EQ(volume[5], FileLine(kGap + kEnd, "\x8ERGER.TXT", "01-15-1991  09:30 AM", "2"));

  NoProgress progress;
  ASSERT_EQ(ImportListing(result.out, progress).status, ReadStatus::kRead);
  ASSERT_EQ(tapeCount, 1);
  const VolumeRecord* volumes = tapeTable[0].volumes;
  const int entryCount = volumes[0].entryCount;  // a copy: the records are packed
  const DirFileRecord* entries = volumes[0].entries;
  ASSERT_EQ(entryCount, 2);
  std::vector<std::string> names;
  for (int i = 0; i < entryCount; ++i) {
    DirFileFields fields{};
    UnpackEntry(entries[i], fields);
    // The name is taken as exactly 12 characters, so the blanks that fill it up are part of the
    // comparison. The number before it is the depth: 1 for the directory, 2 for the file in it.
    names.push_back(std::to_string(fields.level) + " " + std::string(fields.name, 12));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"1 M_RZ        ", "2 _RGER.TXT   "}));
}

TEST_F(KeldorinEndToEndTest, OptionsReachTapeExe) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> volumes;  // the "Volume #" lines' starts
    std::vector<std::string> names;    // the entry names listed, in order
  };
  // /-S stops at the top directory. With /D: or a pattern, directories on the way to a match stay
  // listed although they do not match themselves: DOS is from 1991 but leads to files of 06-01-94.
  // The last case runs over the whole tape, so it needs /L=, and volumes without a match still
  // show their header.
  const Case cases[] = {
      {{"/V=2"}, {"Volume #  2"}, {"README", "WORK", "BUDGET~1.WK1", "BUDGET~2.WK1"}},
      {{"/V=1", "/-S"}, {"Volume #  1"}, {"AUTOEXEC.BAT", "DOS"}},
      {{"/V=1", "/D:06-01-94"}, {"Volume #  1"}, {"DOS", "RELEAS~1.TXT", "UTIL", "LIST.COM"}},
      {{"\\DOS\\*.COM", "/V=1"}, {"Volume #  1"}, {"DOS", "FORMAT.COM", "UTIL", "LIST.COM"}},
      {{"\\*.WK1", "/L=sesame"}, {"Volume #  1", "Volume #  2", "Volume #  3"}, {"WORK", "BUDGET~1.WK1",
                                                                                 "BUDGET~2.WK1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    ProcessResult result = Keldorin(c.arguments);
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<std::string> volumes, names;
    bool inTree = false;  // from the root line to the empty line after the tree
    for (const std::string& line : Lines(result.out)) {
      if (line.rfind("Volume #", 0) == 0) volumes.push_back(line.substr(0, 11));
      if (line.empty()) inTree = false;
      if (inTree) {
        // Skips the blanks and box characters before the name. The box bytes are above 0x7F:
        // negative where char is signed, greater than 0x7E where it is not, so one of the two
        // comparisons catches them either way.
        size_t at = 0;
        while (at < line.size() && (line[at] < 0x21 || line[at] > 0x7E)) ++at;
        names.push_back(line.substr(at, line.find(' ', at) - at));
      }
      // Tested after the names are collected, so the root line itself is not taken for an entry.
      if (line.rfind("\\", 0) == 0) inTree = true;
    }
    EXPECT_EQ(volumes, c.volumes);
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(result.err.find("Enter a password"), std::string::npos);
  }
}

TEST_F(KeldorinEndToEndTest, ALockedVolumeAsksUntilThePasswordOpensIt) {
  // The wrong answer brings the prompt back and the second one opens the volume, hence two
  // prompts.
  ProcessResult retried = Keldorin({"/V=3"}, "wrong\rsesame\r");
  ASSERT_EQ(retried.status, 0) << retried.err;
  EXPECT_EQ(Count(retried.err, "Enter a password for volume 3."), 2u);
  EXPECT_EQ(Section(Lines(retried.out), "Volume #  3").size(), 3u + 3u);

  ProcessResult given = Keldorin({"/V=3", "/L=sesame"});
  ASSERT_EQ(given.status, 0) << given.err;
  EXPECT_EQ(given.err.find("Enter a password"), std::string::npos);
  EXPECT_EQ(Section(Lines(given.out), "Volume #  3").size(), 3u + 3u);

  // Escape at the second prompt gives up. Volumes 1 and 2 were listed before volume 3 asked, so
  // two headers remain in the output.
  ProcessResult aborted = Keldorin({}, "wrong\r\x1b");
  EXPECT_EQ(aborted.status, 7);
  EXPECT_NE(aborted.err.find("User aborted"), std::string::npos);
  EXPECT_EQ(Count(aborted.out, "Volume #"), 2u);  // what came before stays
  for (const ProcessResult* r : {&retried, &given, &aborted}) {
    EXPECT_EQ(r->out.find("sesame"), std::string::npos);
    EXPECT_EQ(r->err.find("sesame"), std::string::npos);
    EXPECT_EQ(r->err.find("wrong"), std::string::npos);
  }
}

TEST_F(KeldorinEndToEndTest, ADamagedVolumeEndsTheRunWithItsError) {
  // Starts with the signature of a zip entry but has no valid content after it, so the volume is
  // found and then fails while being read.
  WriteText(tapeDir_ + "/2_work.zip", "PK\x03\x04 this is not the rest of a zip");
  ProcessResult result = Keldorin({}, "sesame\r");
  EXPECT_NE(result.status, 0);
  EXPECT_NE(result.err.find("Error 30: Volume 2 (2_work.zip) cannot be read"), std::string::npos) << result.err;
  EXPECT_EQ(result.status, 10);
  EXPECT_EQ(Count(result.out, "Volume #"), 1u);
  // The volume before the damaged one is complete: three header lines, the root and six entries.
  EXPECT_EQ(Section(Lines(result.out), "Volume #  1").size(), 3u + 7u);
  // Volume 1 is there, but the tape's totals are not: the catalogue refuses
  // the listing as cut short rather than take one volume for the tape.
  EXPECT_EQ(result.out.find("Bytes used:"), std::string::npos);
  NoProgress progress;
  EXPECT_EQ(ImportListing(result.out, progress).status, ReadStatus::kCutShort);
  // A refused listing must leave no half-filled tape in the catalogue.
  EXPECT_EQ(tapeCount, 0);
}

TEST_F(KeldorinEndToEndTest, ATapeThatIsNotThereIsReported) {
  // This path replaces the fixture's tape and is never created; the message has to name it in
  // full.
  ProcessResult result = Keldorin({}, "", dir_ / "NO_SUCH_TAPE");
  EXPECT_NE(result.status, 0);
  EXPECT_NE(result.err.find("Error 21: The tape " + (dir_ / "NO_SUCH_TAPE") + " does not exist"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(Count(result.out, "Volume #"), 0u);
}

}  // namespace
