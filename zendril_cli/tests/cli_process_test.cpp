// The built zendril-cli run as a process in a temporary directory: what each
// subcommand writes and exits with, its errors, its files byte for byte
// against what Zendril's own readers and writers make of the same input, and
// its CSV and JSON read back by Python.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue_formats/listing_reader.h"
#include "catalogue_formats/tests/random_listing.h"
#include "catalogue_formats/search_dump.h"
#include "catalogue_formats/volume_dump.h"
#include "catalogue/thousands.h"
#include "catalogue_search/catalogue_search.h"
#include "platform/files/writer_lock.h"
#include "testing/process.h"
#include "zendril_cli/processors.h"
#include "zendril_cli/search_request.h"
#include "zendril_cli/tests/test_files.h"

namespace cli_test {
namespace {

using testing_catalogue::AddTape;
using testing_catalogue::Entry;

// SAMPLES_DIR and the ZENDRIL_CLI names used below are string macros that the build has to define.
const std::string kSamples = SAMPLES_DIR;
const std::string kOffice = kSamples + "/listings/OFFICE.LST";
const std::string kOfficeZ = kSamples + "/listings/OFFICE_Z.LST";
const std::string kDeep = kSamples + "/listings/DEEP.LST";

struct Result {
  // Stays apart from the exit codes 0, 1 and 2 that the tests expect, so a crash cannot pass for
  // one of them.
  int code = -1;  // -1 when it did not end normally
  std::string out, err;
};

// How a run is set up beyond its words.
struct RunOptions {
  long fileSizeLimit = -1;  // no file may grow past it (a full disk, as far as the program can tell)
  std::string input;        // standard input's bytes (else /dev/null)
  std::string inputPath;    // or the file standard input is opened on
  long addressSpace = -1;   // the most memory the process may map
  bool terminal = false;    // standard output a terminal (a pseudo-terminal, raw), read into `out`
};

Result RunCliWith(const TempDir& dir, const std::vector<std::string>& args, const RunOptions& options);

// Runs zendril-cli with `args` in `dir`; with `fileSizeLimit` no file may
// grow past that many bytes (a full disk, as far as the program can tell).
Result RunCli(const TempDir& dir, const std::vector<std::string>& args, long fileSizeLimit = -1) {
  RunOptions options;
  options.fileSizeLimit = fileSizeLimit;
  return RunCliWith(dir, args, options);
}

Result RunCliWith(const TempDir& dir, const std::vector<std::string>& args, const RunOptions& options) {
  test_support::ProcessOptions run;
  run.directory = dir.path();
  run.fileSizeLimit = options.fileSizeLimit;
  run.input = options.input;
  run.terminalOutput = options.terminal;
  std::vector<std::string> argv = {ZENDRIL_CLI_PROGRAM};
  if (!options.inputPath.empty() || options.addressSpace >= 0) {
    // Through the shell, which sets what the runner does not.
    std::string setUp = options.addressSpace >= 0 ? "ulimit -v " + std::to_string(options.addressSpace >> 10) + "; " : "";
    setUp += "exec \"$0\" \"$@\"";
    if (!options.inputPath.empty()) setUp += " < '" + options.inputPath + "'";
    argv = {"/bin/sh", "-c", setUp, ZENDRIL_CLI_PROGRAM};
  }
  argv.insert(argv.end(), args.begin(), args.end());
  const test_support::ProcessResult ran = test_support::RunProgram(argv, run);
  return {ran.status, ran.out, ran.err};
}

// The files in `dir` (the helpers' output files are gone by then), but for
// the writers' lock files, which stay beside their catalogues.
std::vector<std::string> Files(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (!(name.starts_with(".") && name.ends_with(".lock"))) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// What Zendril's Open of the first listing, Merge of the others and Save
// write: the reader and the writer in this process.
std::string OpenMergeSave(const std::vector<std::string>& listings, const std::string& startFrom = "") {
  // Works on the global tape table, so whatever the caller had loaded is gone afterwards. With
  // startFrom, the table first takes that saved catalogue, and the listings are added behind its
  // tapes.
  DeleteAllTapes();
  if (!startFrom.empty()) {
    EXPECT_TRUE(LoadBytes(startFrom));
  }
  for (const std::string& path : listings) {
    std::string error;
    std::FILE* file = OpenListingFile(path, error);
    EXPECT_NE(file, nullptr) << error;
    ListingText text(file);
    NoProgress progress;
    // Each listing read adds its tape behind those already in the table, so the order of the paths
    // is the order of the tapes.
    EXPECT_EQ(ImportListing(text, progress).status, ReadStatus::kRead) << path;
    std::fclose(file);
  }
  std::string bytes = TapeDataBytes();
  DeleteAllTapes();
  return bytes;
}

// A listing of one tape in Zendril's form, whose label is `label`.
std::string ListingLabelled(const std::string& label, int volumes = 1) {
  std::string text = std::string(80, '-') +
                     "\r\n---------------------------- KELDORIN VERSION ----------------------------------\r\n" +
                     std::string(80, '-') + "\r\n";
  // Every volume repeats the label and holds one file of 100 bytes in the root directory. Each
  // gives its size as 1,000, so two volumes make a tape of 2,000 bytes in total.
  for (int v = 0; v < volumes; ++v) {
    char line[128];
    // The label is padded to 18 columns, which keeps the volume size in its place on the line.
    std::snprintf(line, sizeof line, "Volume #%3d    Volume label: %-18sVolume size: 1,000", v + 1, label.c_str());
    text += std::string(line) + "\r\nCreated on 01-15-1996 at 12:34:56   Ver: 2.0\r\nVolume Title: Set " +
            std::to_string(v + 1) +
            "\r\n\\\r\n    README.TXT                              04-09-1996  05:00 AM         100\r\n\r\n";
  }
  // The two totals close the tape and do not depend on the number of volumes.
  return text + "Bytes available: 5,000\r\nBytes used: 1,000\r\n";
}

class CliProcessTest : public testing::Test {
 protected:
  void TearDown() override { DeleteAllTapes(); }
  // Runs `command` with sh in the folder, "$0" being zendril-cli.
  Result RunShell(const std::string& command) {
    test_support::ProcessOptions run;
    run.directory = dir_.path();
    const test_support::ProcessResult ran = test_support::RunProgram({"/bin/sh", "-c", command, ZENDRIL_CLI_PROGRAM}, run);
    return {ran.status, ran.out, ran.err};
  }
  // The sample tape imported into CAT.TP.
  void ImportOffice() { ASSERT_EQ(RunCli(dir_, {"import", "CAT.TP", kOffice}).code, 0); }
  TempDir dir_;
};

TEST_F(CliProcessTest, HelpForTheProgramAndEverySubcommand) {
  const Result help = RunCli(dir_, {"--help"});
  EXPECT_EQ(help.code, 0);
  const char* subcommands[] = {"import", "tapes", "volumes", "ls",    "search",
                               "export", "dump",  "note",    "stats", "duplicates", "serve"};
  for (const char* sub : subcommands) {
    SCOPED_TRACE(sub);
    EXPECT_NE(help.out.find(std::string("\n  ") + sub + " "), std::string::npos);
    const Result r = RunCli(dir_, {sub, "--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find(std::string("Usage: zendril-cli ") + sub + " [OPTIONS]"), std::string::npos) << r.out;
  }
  for (const std::vector<std::string>& wrong : {std::vector<std::string>{},
                                                {"frobnicate"},
                                                {"tapes"},
                                                {"search", "A.TP", "--before", "1/1/1990", "--on", "1/1/1990"},
                                                {"volumes", "A.TP", "one"},
                                                {"search", "A.TP", "X", "--format", "xml"}}) {
    SCOPED_TRACE(wrong.empty() ? "no words" : wrong[0]);
    const Result r = RunCli(dir_, wrong);
    EXPECT_EQ(r.code, 2);
    EXPECT_FALSE(r.err.empty());
  }
  EXPECT_TRUE(Files(dir_).empty());
}

// The manual page holds the help texts as the program prints them.
TEST_F(CliProcessTest, ManualPageShowsTheHelp) {
  const std::string page = ReadAll(ZENDRIL_CLI_MAN_PAGE);
  ASSERT_FALSE(page.empty());
  // Each help text stands between ".nf" / ".ft CR" and ".ft" / ".fi", in roff:
  // a backslash written "\e", a leading dot or quote after "\&".
  std::vector<std::string> blocks;
  for (std::size_t at = page.find(".ft CR\n"); at != std::string::npos; at = page.find(".ft CR\n", at)) {
    at += 7;
    const std::size_t end = page.find(".ft\n", at);
    ASSERT_NE(end, std::string::npos);
    std::string block = page.substr(at, end - at), text;
    for (std::size_t i = 0; i < block.size(); ++i) {
      if (block.compare(i, 2, "\\e") == 0) {
        text += '\\', ++i;
      } else if (block.compare(i, 2, "\\&") == 0) {
        ++i;
      } else if (block.compare(i, 2, "\\-") == 0) {
        text += '-', ++i;
      } else {
        text += block[i];
      }
    }
    blocks.push_back(text);
  }
  std::vector<std::vector<std::string>> helps = {{"--help"}};
  for (const char* sub :
       {"import", "scan", "tapes", "volumes", "ls", "search", "restore-list", "export", "dump", "note", "set", "stats",
        "duplicates", "serve"})
    helps.push_back({sub, "--help"});
  ASSERT_EQ(blocks.size(), helps.size());
  for (std::size_t i = 0; i < helps.size(); ++i) {
    SCOPED_TRACE(helps[i][0]);
    EXPECT_EQ(blocks[i], RunCli(dir_, helps[i]).out);
  }
}

// Every start waits for the shared libraries it loads: no window layer, and
// none of the archive and LTFS readers' (libarchive, libxml2 and the
// compressors and ICU behind them), which only the full program loads.
TEST_F(CliProcessTest, LoadsNeitherQtNorTheArchiveReaders) {
  const std::string listing = dir_ / "ldd.txt";
  ASSERT_EQ(std::system(("ldd '" ZENDRIL_CLI_PROGRAM "' > '" + listing + "'").c_str()), 0);
  const std::string libraries = ReadAll(listing);
  EXPECT_NE(libraries.find("libc.so"), std::string::npos) << libraries;
  for (const char* library : {"Qt", "libarchive", "libxml2", "libicu", "liblzma", "libzstd"})
    EXPECT_EQ(libraries.find(library), std::string::npos) << library << " in\n" << libraries;
}

// Listings made at random, the large ones packed on the program's threads:
// one read by the program itself and several by its readers give the file
// that Zendril's Open and Merges save of them.
TEST_F(CliProcessTest, ImportOfRandomListingsIsOpenThenMergeThenSave) {
  std::vector<std::string> listings;
  for (unsigned seed = 1; listings.size() < 6; ++seed) {
    const std::string text = listing_test::RandomListing(seed);
    NoProgress progress;
    const bool read = ImportListing(text, progress).read();
    DeleteAllTapes();
    if (!read) continue;
    listings.push_back(dir_ / ("R" + std::to_string(seed) + ".LST"));
    WriteAll(listings.back(), text);
  }
  for (const std::vector<std::string>& some : {std::vector<std::string>{listings[0]}, listings}) {
    SCOPED_TRACE(some.size());
    std::filesystem::remove(dir_ / "NEW.TP");
    std::vector<std::string> args = {"import", "NEW.TP", "--no-progress"};
    args.insert(args.end(), some.begin(), some.end());
    const Result r = RunCli(dir_, args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(ReadAll(dir_ / "NEW.TP") == OpenMergeSave(some));
  }
}

TEST_F(CliProcessTest, ImportIsOpenThenMergeThenSave) {
  const std::vector<std::string> listings = {kOffice, kOfficeZ, kDeep};
  std::vector<std::string> args = {"import", "CAT.TP", "--no-progress"};
  args.insert(args.end(), listings.begin(), listings.end());
  const Result r = RunCli(dir_, args);
  EXPECT_EQ(r.code, 0);
  // With --no-progress a successful import is silent on both streams.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  const std::string saved = ReadAll(dir_ / "CAT.TP");
  EXPECT_EQ(saved, OpenMergeSave(listings));
  // Just the catalogue may remain, with no temporary file beside it.
  EXPECT_EQ(Files(dir_), std::vector<std::string>{"CAT.TP"});

  // A listing through a pipe is read once, by its reader.
  EXPECT_EQ(std::system(("cd '" + dir_.path().string() + "' && cat '" + kDeep + "' | '" ZENDRIL_CLI_PROGRAM
                         "' import PIPED.TP /dev/stdin")
                            .c_str()),
            0);
  EXPECT_EQ(ReadAll(dir_ / "PIPED.TP"), OpenMergeSave({kDeep}));
  fs::remove(dir_ / "PIPED.TP");

  // Into a catalogue that exists: Open of it, Merge of the listing, Save;
  // the progress bar names the listing awaited, and is cleared at the end.
  const Result more = RunCli(dir_, {"import", "CAT.TP", kDeep, "--progress"});
  EXPECT_EQ(more.code, 0);
  EXPECT_NE(more.err.find("%  " + kDeep + "  (1 of 1)"), std::string::npos) << more.err;
  // The last carriage return must be the final character, so nothing of the bar is left to the
  // right of the cursor.
  EXPECT_EQ(more.err.substr(more.err.rfind('\r')), "\r");
  // The expected bytes start from the catalogue saved before, so this also shows that its old
  // tapes are kept and come first.
  EXPECT_EQ(ReadAll(dir_ / "CAT.TP"), OpenMergeSave({kDeep}, saved));
}

TEST_F(CliProcessTest, RefusedListingsAddNothingAndTheOthersGoIn) {
  WriteAll(dir_ / "NOTES.TXT", "just some notes\r\nnothing more\r\n");
  WriteAll(dir_ / "WIDE.LST", ListingLabelled("WIDE", 257));
  // As `head -c 3000` leaves it: the last entry line without its end.
  WriteAll(dir_ / "CUT.LST", ReadAll(kOffice).substr(0, 3000));
  const Result r =
      RunCli(dir_, {"import", "CAT.TP", kOffice, "NOTES.TXT", "MISSING.LST", "WIDE.LST", "CUT.LST", kDeep});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(
      r.err,
      "zendril-cli: NOTES.TXT: Error Reading ASCII, Not a known type of file; nothing was read from it\n"
      "zendril-cli: MISSING.LST: cannot open the listing: No such file or directory; nothing was read from it\n"
      "zendril-cli: WIDE.LST: Volumes in Tape Data has exceeded 256 The Array is limited to 256; nothing was "
      "read from it\n"
      "zendril-cli: CUT.LST: The ASCII Data File is cut short: it ends before the tape's totals (Bytes used:), so "
      "it is no whole listing; nothing was read from it\n");
  EXPECT_EQ(ReadAll(dir_ / "CAT.TP"), OpenMergeSave({kOffice, kDeep}));

  // Nothing to add: the catalogue is not written at all.
  const Result none = RunCli(dir_, {"import", "NEW.TP", "NOTES.TXT"});
  EXPECT_EQ(none.code, 2);
  EXPECT_FALSE(fs::exists(dir_ / "NEW.TP"));
}

// The 256th tape goes in; the listings after it are refused, as the reader
// refuses a 257th tape.
TEST_F(CliProcessTest, ImportStopsAtTheTapeLimit) {
  for (int t = 0; t < kMaxTapes - 1; ++t) AddTape(std::string("T").append(std::to_string(t)), "", {});
  const std::string start = TapeDataBytes();
  DeleteAllTapes();
  WriteAll(dir_ / "MANY.TP", start);
  const Result r = RunCli(dir_, {"import", "MANY.TP", kOffice, kDeep, kOfficeZ});
  EXPECT_EQ(r.code, 2);
  const std::string refused =
      ": Tapes in Data file have exceeded 256 The Array is limited to 256; nothing was read from it\n";
  EXPECT_EQ(r.err, "zendril-cli: " + kDeep + refused + "zendril-cli: " + kOfficeZ + refused);
  EXPECT_EQ(ReadAll(dir_ / "MANY.TP"), OpenMergeSave({kOffice}, start));
}

TEST_F(CliProcessTest, FullDiskLeavesTheOldCatalogueWhole) {
  ImportOffice();
  const std::string before = ReadAll(dir_ / "CAT.TP");
  // The limit lies 100 bytes above the present size, so the new catalogue, which holds the old one
  // and another tape, fails partway through its writing and not at its first byte.
  const Result r = RunCli(dir_, {"import", "CAT.TP", kDeep}, static_cast<long>(before.size()) + 100);
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("zendril-cli: CAT.TP: could not write the Tape Data File: File too large; the file on the "
                       "disk is unchanged"),
            std::string::npos)
      << r.err;
  // Holds only if the old file is left untouched until the new one is complete.
  EXPECT_EQ(ReadAll(dir_ / "CAT.TP"), before);
  // The partly written file must be gone as well.
  EXPECT_EQ(Files(dir_), std::vector<std::string>{"CAT.TP"});
}

TEST_F(CliProcessTest, DamagedOrMissingCatalogueIsReportedAndNothingWritten) {
  ImportOffice();
  std::string damaged = ReadAll(dir_ / "CAT.TP");
  damaged.resize(damaged.size() - 5);
  WriteAll(dir_ / "CAT.TP", damaged);
  const std::string message =
      "zendril-cli: CAT.TP is damaged or is no Tape Data File (it ends inside the entries of tape 1, volume 3). "
      "Nothing was read from it.\n";
  for (const std::vector<std::string>& args : {std::vector<std::string>{"tapes", "CAT.TP"},
                                               {"search", "CAT.TP", "DOC"},
                                               {"import", "CAT.TP", kDeep},
                                               {"note", "CAT.TP", "1", "x"},
                                               {"export", "CAT.TP", "1", "OUT.LST"},
                                               {"stats", "CAT.TP"}}) {
    SCOPED_TRACE(args[0]);
    const Result r = RunCli(dir_, args);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, message);
    EXPECT_EQ(ReadAll(dir_ / "CAT.TP"), damaged);
    EXPECT_EQ(Files(dir_), std::vector<std::string>{"CAT.TP"});
  }
  // A pipe is no catalogue.
  EXPECT_EQ(std::system(("cd '" + dir_.path().string() + "' && cat CAT.TP | '" ZENDRIL_CLI_PROGRAM
                         "' tapes /dev/stdin 2> err.txt; test $? = 2")
                            .c_str()),
            0);
  EXPECT_EQ(ReadAll(dir_ / "err.txt"),
            "zendril-cli: /dev/stdin: cannot read the Tape Data File: it is not a regular file\n");
  fs::remove(dir_ / "err.txt");
  const Result missing = RunCli(dir_, {"volumes", "NONE.TP", "1"});
  EXPECT_EQ(missing.code, 2);
  EXPECT_EQ(missing.err, "zendril-cli: NONE.TP: cannot read the Tape Data File: No such file or directory\n");
  const Result noTape = RunCli(dir_, {"note", "NONE.TP", "1", "x"});
  EXPECT_EQ(noTape.code, 2);
  EXPECT_FALSE(fs::exists(dir_ / "NONE.TP"));
}

TEST_F(CliProcessTest, TapesVolumesAndEntries) {
  ImportOffice();
  ASSERT_EQ(RunCli(dir_, {"import", "CAT.TP", kDeep}).code, 0);
  const Result tapes = RunCli(dir_, {"tapes", "CAT.TP"});
  EXPECT_EQ(tapes.code, 0);
  EXPECT_EQ(tapes.out,
            "1\tOFFICE\t256,056,985 bytes total,  in 3 Vol\t1874,329,600 Free\t250,000,000 Used\t\n"
            "2\tDEEP\t120,000 bytes total,  in 1 Vol\t40,000,000 Free\t120,000 Used\t\n");
  const Result volumes = RunCli(dir_, {"volumes", "CAT.TP", "1"});
  EXPECT_EQ(volumes.code, 0);
  EXPECT_EQ(volumes.out,
            "1\tWeekly full backup\t03-14-1994,  18:05:00,  2.1\t124,186,412\n"
            "2\tDaily changes\t03-15-1994,  18:02:31,  2.1\t123,479,840\n"
            "3\tArchive of old years\t06-30-2003,  12:04:10,  3.0\t8,390,733\n");
  const Result ls = RunCli(dir_, {"ls", "CAT.TP", "1", "1"});
  EXPECT_EQ(ls.code, 0);
  // The volume dump's entry lines, one per entry.
  std::string dump;
  {
    ASSERT_TRUE(LoadBytes(ReadAll(dir_ / "CAT.TP")));
    const VolumeRecord& volume = tapeTable[0].volumes[0];
    for (int i = 0; i < volume.entryCount; ++i) {
      UnpackEntry(volume.entries[i], entryFields);
      dump += VolumeDumpEntryLine(entryFields) + "\n";
    }
    DeleteAllTapes();
  }
  EXPECT_EQ(ls.out, dump);
  EXPECT_EQ(ls.out.substr(0, ls.out.find('\n')),
            "   AUTOEXEC.BAT                                 03-12-1994  09:14 AM         412");
  // Deep names run past the date's column; a blank still stands before each date.
  const Result deep = RunCli(dir_, {"ls", "CAT.TP", "2", "1"});
  EXPECT_EQ(deep.code, 0);
  EXPECT_NE(deep.out.find("<Dir > ----- 03-06-1994"), std::string::npos) << deep.out;
  std::istringstream deepLines(deep.out);
  for (std::string line; std::getline(deepLines, line);) {
    const std::size_t date = line.find("-1994  ");
    if (date == std::string::npos) continue;
    ASSERT_GE(date, 6u) << line;
    EXPECT_EQ(line[date - 6], ' ') << line;
  }
  for (const std::vector<std::string>& args : {std::vector<std::string>{"volumes", "CAT.TP", "3"},
                                               {"ls", "CAT.TP", "1", "4"},
                                               {"ls", "CAT.TP", "0", "1"}}) {
    const Result r = RunCli(dir_, args);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(RunCli(dir_, {"volumes", "CAT.TP", "3"}).err,
            "zendril-cli: CAT.TP: there is no tape 3 (the catalogue holds 2)\n");
  EXPECT_EQ(RunCli(dir_, {"ls", "CAT.TP", "2", "2"}).err,
            "zendril-cli: CAT.TP: tape 2 has no volume 2 (it holds 1)\n");
}

TEST_F(CliProcessTest, ExportAndDumpAreZendrilsFiles) {
  ASSERT_EQ(RunCli(dir_, {"import", "CAT.TP", kOffice, kDeep}).code, 0);
  // The tables stay loaded through the whole loop, as the program runs in a process of its own and
  // cannot touch them; TearDown empties them.
  ASSERT_TRUE(LoadBytes(ReadAll(dir_ / "CAT.TP")));
  for (int t = 0; t < tapeCount; ++t) {
    SCOPED_TRACE(t);
    // The tables count from 0 and the command line from 1.
    const std::string number = std::to_string(t + 1);
    EXPECT_EQ(RunCli(dir_, {"export", "CAT.TP", number, "OUT.LST"}).code, 0);
    EXPECT_EQ(ReadAll(dir_ / "OUT.LST"), ListingBytes(t));
    // A dash sends the same bytes to standard output; nothing may be added to them or translated.
    const Result out = RunCli(dir_, {"export", "CAT.TP", number, "-"});
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(out.out, ListingBytes(t));
    for (int v = 0; v < tapeTable[t].volumeCount; ++v) {
      std::ostringstream want;
      DumpVolume(want, tapeTable[t].volumes[v]);
      EXPECT_EQ(RunCli(dir_, {"dump", "CAT.TP", number, std::to_string(v + 1), "VOL.TXT"}).code, 0);
      EXPECT_EQ(ReadAll(dir_ / "VOL.TXT"), want.str());
      EXPECT_EQ(RunCli(dir_, {"dump", "CAT.TP", number, std::to_string(v + 1), "-"}).out, want.str());
    }
  }
  const Result wrong = RunCli(dir_, {"export", "CAT.TP", "3", "NEW.LST"});
  // The tape number has to be checked before the file is created, or an empty NEW.LST would be
  // left.
  EXPECT_EQ(wrong.code, 2);
  EXPECT_FALSE(fs::exists(dir_ / "NEW.LST"));
  const Result unwritable = RunCli(dir_, {"dump", "CAT.TP", "1", "1", "NO/SUCH/DIR/VOL.TXT"});
  EXPECT_EQ(unwritable.code, 2);
  EXPECT_NE(unwritable.err.find("NO/SUCH/DIR/VOL.TXT: cannot create the volume dump: "), std::string::npos)
      << unwritable.err;
}

TEST_F(CliProcessTest, NoteAsSaveNote) {
  ASSERT_EQ(RunCli(dir_, {"import", "CAT.TP", kOffice, kDeep}).code, 0);
  const std::string before = ReadAll(dir_ / "CAT.TP");
  // Builds the expected catalogue from the bytes of an earlier one, with the note of one tape,
  // counted from 0, replaced.
  auto noted = [&](const std::string& start, int tape, const std::string& note) {
    EXPECT_TRUE(LoadBytes(start));
    char field[sizeof(TapeRecord::note)] = {};
    // The field starts zeroed and its last byte is left alone, so a longer note is cut and still
    // terminated. The whole field is then copied, which clears what an earlier note left behind
    // its end.
    std::memcpy(field, note.data(), std::min(note.size(), sizeof field - 1));
    std::memcpy(tapeTable[tape].note, field, sizeof field);
    const std::string bytes = TapeDataBytes();
    DeleteAllTapes();
    return bytes;
  };
  // Five characters more than the 80 that a note can hold.
  const std::string longNote(85, 'n');
  EXPECT_EQ(RunCli(dir_, {"note", "CAT.TP", "2", longNote}).err,
            "zendril-cli: the note is cut to its first 80 characters\n");
  const std::string once = ReadAll(dir_ / "CAT.TP");
  EXPECT_EQ(once, noted(before, 1, longNote));
  // A shorter note leaves nothing of the longer one behind.
  const Result r = RunCli(dir_, {"note", "CAT.TP", "2", "Kept off site, \"blue\" box"});
  EXPECT_EQ(r.code, 0);
  // The expected bytes come from the first catalogue, not from the one with the long note, so
  // leftovers of the 85 characters would show.
  EXPECT_EQ(ReadAll(dir_ / "CAT.TP"), noted(before, 1, "Kept off site, \"blue\" box"));
  // Everything up to the first line end is tape 1, so the comparison starts at tape 2.
  EXPECT_EQ(
      RunCli(dir_, {"tapes", "CAT.TP"}).out.substr(RunCli(dir_, {"tapes", "CAT.TP"}).out.find("\n") + 1),
      "2\tDEEP\t120,000 bytes total,  in 1 Vol\t40,000,000 Free\t120,000 Used\tKept off site, \"blue\" box\n");
  const std::string kept = ReadAll(dir_ / "CAT.TP");
  EXPECT_EQ(RunCli(dir_, {"note", "CAT.TP", "3", "x"}).code, 2);
  // A refused tape number leaves the file as it was.
  EXPECT_EQ(ReadAll(dir_ / "CAT.TP"), kept);
}

// Searches of a generated catalogue, against the search that Zendril runs
// over the same catalogue and the dump it writes of the results.
TEST_F(CliProcessTest, SearchIsZendrilsSearchAndItsDump) {
  CatalogueGenerator gen(42);
  // The fixed seed gives the same catalogue on each run. The second call goes on from where the
  // generator stands, so the two files hold different tapes.
  gen.AddTapes(4, 4, 60);
  WriteAll(dir_ / "GEN.TP", TapeDataBytes());
  DeleteAllTapes();
  gen.AddTapes(2, 3, 60);
  WriteAll(dir_ / "MORE.TP", TapeDataBytes());
  DeleteAllTapes();
  ASSERT_TRUE(LoadBytes(ReadAll(dir_ / "GEN.TP")));
  struct Case {
    std::vector<std::string> words;  // after "search GEN.TP"
    std::uint8_t flags;
    const char* text;
    // The tape counts from 0 here and from 1 among the words, so --tape 2 goes with 1. It is 0
    // where kAllTapes is set.
    int year, month, day, tape;
  } cases[] = {
      {{"A"}, kNameSearch | kAllTapes, "A", 0, 0, 0, 0},
      {{"b.", "--dirs"}, kNameSearch | kAllTapes | kIncludeDirs, "B.", 0, 0, 0, 0},
      {{"--before", "06/15/1980"}, kDateSearch | kDateBefore | kAllTapes, "", 1980, 6, 15, 0},
      {{"C", "--after", "01/01/1990", "--tape", "2"}, kNameSearch | kDateSearch | kDateAfter, "C", 1990, 1, 1, 1},
      {{"~", "--on", "03/03/1983", "--dirs"},
       kNameSearch | kDateSearch | kDateOn | kAllTapes | kIncludeDirs,
       "~",
       1983,
       3,
       3,
       0},
      {{"D A"}, kNameSearch | kAllTapes, "D A", 0, 0, 0, 0},
  };
  // One array of the full size serves all the searches; outcome.rowCount tells how much of it the
  // latest one filled.
  std::vector<SearchRow> rows(kSearchArrayRows);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0]);
    SearchCriteria criteria{};
    criteria.flags = c.flags;
    // The text is given folded already, as SearchTables is called without BuildSearch: the user's
    // b. stands here as B.
    std::snprintf(criteria.text, sizeof criteria.text, "%s", c.text);
    criteria.year = static_cast<std::int16_t>(c.year);
    criteria.month = static_cast<std::uint8_t>(c.month);
    criteria.day = static_cast<std::uint8_t>(c.day);
    NoProgress progress;
    const SearchOutcome outcome = SearchTables(criteria, c.tape, rows.data(), kSearchArrayRows, progress);
    // A full array would cut the expected dump short, while the program, which hands its hits on
    // as they come, would write more.
    ASSERT_FALSE(outcome.arrayFull);
    std::ostringstream dump;
    DumpSearch(dump, rows.data(), outcome.rowCount);
    std::vector<std::string> args = {"search", "GEN.TP"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    const Result r = RunCli(dir_, args);
    // A search without a hit is no error, but has the code 1 and still writes the dump's banner.
    EXPECT_EQ(r.code, outcome.hitCount > 0 ? 0 : 1);
    EXPECT_EQ(r.out, dump.str());
  }
  // Two files: as Zendril after Open of the first and Merge of the second.
  ASSERT_TRUE(LoadBytes(ReadAll(dir_ / "MORE.TP")));
  // The tables were not emptied between the two loads, so the tapes of MORE.TP follow those of
  // GEN.TP. The headings must therefore number them on from tape 4 in the program's output too.
  SearchCriteria criteria{};
  criteria.flags = kNameSearch | kAllTapes;
  std::strcpy(criteria.text, "AB");
  NoProgress progress;
  const SearchOutcome outcome = SearchTables(criteria, 0, rows.data(), kSearchArrayRows, progress);
  std::ostringstream dump;
  DumpSearch(dump, rows.data(), outcome.rowCount);
  const Result both = RunCli(dir_, {"search", "GEN.TP", "MORE.TP", "AB"});
  EXPECT_EQ(both.code, 0);
  EXPECT_EQ(both.out, dump.str());
}

// The search's outputs as they were written one hit at a time with printf,
// against what the program writes, for many texts on generated catalogues:
// every row of Zendril's search over the tables, formatted here.
namespace former {

std::string Thousands(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%u", value);
  return InsertThousands(text);
}

std::string DumpLines(const SearchRow* rows, int count) {
  std::string out;
  for (int r = 0; r < count; ++r) {
    const SearchRow& row = rows[r];
    char line[256];
    if (row.level <= 1) {
      const TapeRecord& tape = tapeTable[row.tapeIndex];
      const VolumeRecord* volumes = tape.volumes;
      std::snprintf(line, sizeof line, " %2d  %s,  %s\r\n", row.tapeIndex, FieldText(tape.label).c_str(),
                    FieldText(volumes[row.volumeIndex].title).c_str());
      out += line;
    }
    const std::string indent(4u * row.level + 3, ' ');
    if (row.entry == nullptr) {
      out += indent + "?\r\n";
      continue;
    }
    DirFileFields f;
    UnpackEntry(*row.entry, f);
    std::string text = indent + std::string(f.name, 12) + (f.isDir ? " <Dir > -----" : "");
    if (text.size() < 66) text.resize(66, ' ');
    if (f.month != 0) {
      if (text.back() != ' ') text += ' ';  // a name that reaches the date keeps a blank before it
      std::snprintf(line, sizeof line, "%02d-%02d-%04d  %02d:%02d %cM  %10s", f.month, f.day, 1900 + f.year, f.hour,
                    f.minute, f.isAm ? 'A' : 'P', f.isDir ? "" : Thousands(f.size).c_str());
      text += line;
    }
    if (!f.isDir) text += ",  " + Thousands(f.size);
    out += text + "\r\n";
  }
  return out;
}

std::string Csv(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::string CsvLines(const std::string& file, const SearchRow* rows, int count) {
  std::string out = "catalogue,tape,label,volume,title,path,size,date,directory\n";
  for (int r = 0; r < count;) {
    int end = r + 1;
    while (end < count && rows[end].level > 1) ++end;
    std::string path;
    for (int i = r; i < end; ++i) {
      DirFileFields f{};
      if (rows[i].entry != nullptr) UnpackEntry(*rows[i].entry, f);
      std::string name = rows[i].entry == nullptr ? "?" : std::string(f.name, 12);
      while (!name.empty() && name.back() == ' ') name.pop_back();
      path += "\\" + name;
    }
    const SearchRow& hit = rows[end - 1];
    DirFileFields f;
    UnpackEntry(*hit.entry, f);
    const TapeRecord& tape = tapeTable[hit.tapeIndex];
    const VolumeRecord* volumes = tape.volumes;
    char date[32] = "";
    if (f.month != 0)
      std::snprintf(date, sizeof date, "%04d-%02d-%02dT%02d:%02d", 1900 + f.year, f.month, f.day,
                    f.hour % 12 + (f.isAm ? 0 : 12), f.minute);
    out += Csv(file) + "," + std::to_string(hit.tapeIndex + 1) + "," + Csv(FieldText(tape.label)) + "," +
           std::to_string(hit.volumeIndex + 1) + "," + Csv(FieldText(volumes[hit.volumeIndex].title)) + "," +
           Csv(path) + "," + std::to_string(f.size) + "," + date + "," + (f.isDir ? "true" : "false") + "\n";
    r = end;
  }
  return out;
}

}  // namespace former

// One catalogue is searched while its records are still being read: a file
// that turns out damaged after many volumes full of hits gives the message
// of the commands that read it whole, and not a byte of output (hits written
// into a file meanwhile are taken back); a sound one gives the hits that a
// search of it among others gives. Many small volumes: their records take
// long to read, and the first volumes' hits are written meanwhile.
TEST_F(CliProcessTest, SearchOfACatalogueFoundDamagedLateWritesNothing) {
  CatalogueGenerator gen(7);
  gen.AddTapes(kMaxTapes, kMaxVolumes, 16);
  const std::string sound = TapeDataBytes();
  ASSERT_GT(sound.size(), std::size_t{6} << 20);
  WriteAll(dir_ / "GEN.TP", sound);
  const Result alone = RunCli(dir_, {"search", "GEN.TP", "A", "--format", "csv"});
  const Result among = RunCli(dir_, {"search", "GEN.TP", "GEN.TP", "A", "--format", "csv"});
  ASSERT_EQ(alone.code, 0) << alone.err;
  const std::string heading = alone.out.substr(0, alone.out.find('\n') + 1);
  EXPECT_EQ(among.out, alone.out + alone.out.substr(heading.size()));
  EXPECT_GT(alone.out.size(), std::size_t{1} << 20);

  for (const std::string& damaged : {sound.substr(0, sound.size() - 5), sound + "x"}) {
    WriteAll(dir_ / "GEN.TP", damaged);
    const Result whole = RunCli(dir_, {"tapes", "GEN.TP"});
    ASSERT_EQ(whole.code, 2);
    ASSERT_NE(whole.err.find("is damaged or is no Tape Data File"), std::string::npos) << whole.err;
    for (const char* format : {"csv", "text"}) {
      SCOPED_TRACE(format);
      const Result r = RunCli(dir_, {"search", "GEN.TP", "A", "--format", format});
      EXPECT_EQ(r.code, 2);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, whole.err);
    }
    // Standard output as the shell gives it: appended to a file, the file
    // opened over bytes that are not at its end, a pipe. Each file holds
    // what it held before.
    for (const char* redirect : {">> OUT", "1<> OUT", "| cat > OUT"}) {
      SCOPED_TRACE(redirect);
      WriteAll(dir_ / "OUT", "kept\n0123456789\n");
      const Result r = RunShell(std::string("(\"$0\" search GEN.TP A --format csv; echo $? > CODE) ") + redirect);
      EXPECT_EQ(ReadAll(dir_ / "CODE"), "2\n");
      EXPECT_EQ(r.err, whole.err);
      EXPECT_EQ(ReadAll(dir_ / "OUT"), std::string(redirect).starts_with("|") ? "" : "kept\n0123456789\n");
    }
  }
  // And a sound file's hits follow what the file held.
  WriteAll(dir_ / "GEN.TP", sound);
  WriteAll(dir_ / "OUT", "kept\n");
  ASSERT_EQ(RunShell("exec \"$0\" search GEN.TP A --format csv >> OUT").code, 0);
  EXPECT_EQ(ReadAll(dir_ / "OUT"), "kept\n" + alone.out);
}

TEST_F(CliProcessTest, SearchOutputsAreTheFormerOnesForManyTexts) {
  CatalogueGenerator gen(1994);
  gen.AddTapes(5, 5, 300);
  AddTape("Smith, \"Q\" & Co", "", {{"Set, \"one\"", 7, gen.Entries(300)}});
  WriteAll(dir_ / "GEN.TP", TapeDataBytes());
  std::vector<std::vector<std::string>> searches;
  const std::string letters = "ABCD.{~_ ,\"";
  for (const char a : letters) {
    searches.push_back({std::string(1, a)});
    searches.push_back({std::string(1, a) + "A", "--dirs"});
    searches.push_back({std::string(1, a) + "B.", "--after", "01/01/1990"});
  }
  searches.push_back({"--before", "06/15/1980", "--dirs"});
  searches.push_back({"--on", "03/03/1983"});
  std::vector<SearchRow> rows(std::size_t{1} << 20);
  for (const std::vector<std::string>& words : searches) {
    SCOPED_TRACE(words[0] + (words.size() > 1 ? " " + words[1] : ""));
    SearchRequest request;
    request.text = words[0].rfind("--", 0) == 0 ? "" : words[0];
    std::vector<std::string> args = {"search", "GEN.TP"};
    if (!request.text.empty()) args.insert(args.end(), {"--text", request.text});
    args.insert(args.end(), words.begin() + (request.text.empty() ? 0 : 1), words.end());
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
      if (words[i] == "--before") request.dateTest = DateTest::kBefore, request.date = words[i + 1];
      if (words[i] == "--after") request.dateTest = DateTest::kAfter, request.date = words[i + 1];
      if (words[i] == "--on") request.dateTest = DateTest::kOn, request.date = words[i + 1];
    }
    request.dirs = std::find(words.begin(), words.end(), "--dirs") != words.end();
    SearchCriteria criteria;
    HitFilter filter;
    std::string error;
    ASSERT_TRUE(BuildSearch(request, criteria, filter, error)) << error;
    NoProgress progress;
    const SearchOutcome outcome = SearchTables(criteria, 0, rows.data(), static_cast<int>(rows.size()), progress);
    ASSERT_FALSE(outcome.arrayFull);
    const Result dump = RunCli(dir_, args);
    EXPECT_EQ(dump.code, outcome.hitCount > 0 ? 0 : 1) << dump.err;
    EXPECT_EQ(dump.out, std::string(80, '-') + "\r\n" + std::string(30, '-') + " Search Dump " +
                            std::string(37, '-') + "\r\n" + std::string(80, '-') + "\r\n" +
                            former::DumpLines(rows.data(), outcome.rowCount));
    args.insert(args.end(), {"--format", "csv"});
    EXPECT_EQ(RunCli(dir_, args).out, former::CsvLines("GEN.TP", rows.data(), outcome.rowCount));
  }
}

// Output that a full disk cuts short: what was written is the start of the
// whole output, to the byte, and the program says why it failed. The limits
// fall inside large writes and at the edges of the gathered pieces.
TEST_F(CliProcessTest, SearchOutputCutShortByAFullDisk) {
  CatalogueGenerator gen(23);
  gen.AddTapes(8, 30, 500);
  WriteAll(dir_ / "GEN.TP", TapeDataBytes());
  for (const char* format : {"csv", "text"}) {
    SCOPED_TRACE(format);
    const std::vector<std::string> args = {"search", "GEN.TP", "--glob", "*", "--dirs", "--format", format};
    const Result whole = RunCli(dir_, args);
    ASSERT_EQ(whole.code, 0) << whole.err;
    ASSERT_GT(whole.out.size(), std::size_t{3} << 19);
    for (const long limit : {4095L, 262145L, 1048577L, static_cast<long>(whole.out.size()) - 1}) {
      SCOPED_TRACE(limit);
      const Result cut = RunCli(dir_, args, limit);
      EXPECT_EQ(cut.code, 2);
      EXPECT_NE(cut.err.find("standard output: "), std::string::npos) << cut.err;
      EXPECT_TRUE(cut.out == whole.out.substr(0, static_cast<std::size_t>(limit)));
    }
  }
}

TEST_F(CliProcessTest, SearchExitCodesAndOptions) {
  ASSERT_EQ(RunCli(dir_, {"import", "CAT.TP", kOffice, kDeep}).code, 0);
  const Result none = RunCli(dir_, {"search", "CAT.TP", "THESIS"});
  EXPECT_EQ(none.code, 1);
  // Without a hit the text format still writes its banner.
  EXPECT_EQ(none.out,
            std::string(80, '-') +
                "\r\n------------------------------ Search Dump -------------------------------------\r\n" +
                std::string(80, '-') + "\r\n");
  // The record formats stay well formed without a record: CSV keeps its header line and JSON gives
  // an empty array.
  EXPECT_EQ(RunCli(dir_, {"search", "CAT.TP", "THESIS", "--format", "csv"}).out,
            "catalogue,tape,label,volume,title,path,size,date,directory\n");
  EXPECT_EQ(RunCli(dir_, {"search", "CAT.TP", "THESIS", "--format", "json"}).out, "[]\n");
  // One refusal each: a text of 12 characters, a day that February lacks, nothing to search for, a
  // size with an unknown suffix, and a missing catalogue.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"search", "CAT.TP", "TWELVE CHARS"},
                                               {"search", "CAT.TP", "--on", "02/30/1994"},
                                               {"search", "CAT.TP", "--dirs"},
                                               {"search", "CAT.TP", "A", "--min-size", "10X"},
                                               {"search", "NONE.TP", "A"}}) {
    SCOPED_TRACE(args[2]);
    const Result r = RunCli(dir_, args);
    EXPECT_EQ(r.code, 2);
    // Not even the banner may appear, so the program has to finish its checks before it writes.
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(r.err.empty());
  }
  // Runs a CSV search and reduces each record to tape:volume:path, which are fields 1, 3 and 5
  // counted from 0. The header line is read and dropped.
  auto paths = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"search", "CAT.TP", "--format", "csv"});
    const Result r = RunCli(dir_, args);
    std::vector<std::string> found;
    std::istringstream lines(r.out);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
      std::vector<std::string> fields;
      std::istringstream split(line);
      // Splitting at each comma without regard to quotes is enough, because no label, title or
      // path in the two samples holds one.
      for (std::string field; std::getline(split, field, ',');) fields.push_back(field);
      found.push_back(fields.at(1) + ":" + fields.at(3) + ":" + fields.at(5));
    }
    return found;
  };
  using Paths = std::vector<std::string>;
  // The pattern is in lower case and the names in upper case, so this covers both the folded text
  // that narrows the search and the match that ignores case.
  EXPECT_EQ(paths({"--glob", "*.doc"}),
            (Paths{"1:1:\\DATA\\LETTERS\\JONES.DOC", "1:1:\\DATA\\LETTERS\\SMITH.DOC",
                   "1:2:\\DATA\\LETTERS\\BROWN.DOC", "2:1:\\PROJECTS\\CLIENT\\ACME\\INVOICES\\INV0001.DOC"}));
  // The limit keeps the first hits in catalogue order, whichever thread finds its own first.
  EXPECT_EQ(paths({"--glob", "*.doc", "--limit", "2"}),
            (Paths{"1:1:\\DATA\\LETTERS\\JONES.DOC", "1:1:\\DATA\\LETTERS\\SMITH.DOC"}));
  // The lower bound is the exact size wanted, to show that it is inclusive; 20K is 20,480.
  EXPECT_EQ(paths({".DOC", "--min-size", "18944", "--max-size", "20K"}),
            (Paths{"1:1:\\DATA\\LETTERS\\JONES.DOC"}));
  // The longest plain run of this pattern is the dot alone, which hardly narrows the search, so
  // the pattern itself has to do the work.
  EXPECT_EQ(paths({"--glob", "??????.*", "--tape", "1", "--min-size", "100K"}),
            (Paths{"1:1:\\DOS\\QBASIC.EXE", "1:1:\\DATA\\LEDGER.DBF", "1:2:\\DATA\\LEDGER.DBF"}));
  // With --text the single word stays a catalogue, and a text that is also the name of a file is
  // still searched for.
  EXPECT_EQ(paths({"--text", "CAT.TP", "--dirs"}), Paths{});
  // Both tests apply: the name must hold LETTERS and match L*. Files in those directories are not
  // hits, as the path does not count.
  EXPECT_EQ(paths({"LETTERS", "--dirs", "--glob", "L*"}), (Paths{"1:1:\\DATA\\LETTERS", "1:2:\\DATA\\LETTERS"}));
}

// CSV and JSON as Python's csv and json modules read them.
TEST_F(CliProcessTest, CsvAndJsonReadBackByPython) {
  WriteAll(dir_ / "ODD.LST", ListingLabelled("Smith, \"Q\" & Co", 2));
  ASSERT_EQ(RunCli(dir_, {"import", "CAT.TP", "ODD.LST", kOffice}).code, 0);
  ASSERT_EQ(RunCli(dir_, {"note", "CAT.TP", "1", "off site, \"vault\" 3"}).code, 0);
  WriteAll(dir_ / "read.py",
           "import csv, io, json, sys\n"
           "kind, text = sys.argv[1], open(sys.argv[2], encoding='utf-8', newline='').read()\n"
           "rows = list(csv.DictReader(io.StringIO(text, newline=''))) if kind == 'csv' else json.loads(text)\n"
           "for row in rows:\n"
           "    print('|'.join(f'{k}={row[k]!r}' for k in row))\n");
  auto read = [&](const std::string& kind, const std::vector<std::string>& args) {
    Result r = RunCli(dir_, args);
    EXPECT_EQ(r.code, 0) << r.err;
    WriteAll(dir_ / "out.txt", r.out);
    const std::string command =
        "cd '" + dir_.path().string() + "' && python3 read.py " + kind + " out.txt > py.txt";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return ReadAll(dir_ / "py.txt");
  };
  EXPECT_EQ(
      read("csv", {"tapes", "CAT.TP", "--format", "csv"}),
      "tape='1'|label='Smith, \"Q\" & Co'|bytes_total='2000'|volumes='2'|bytes_free='5000'|bytes_used='1000'|"
      "note='off site, \"vault\" 3'\n"
      "tape='2'|label='OFFICE'|bytes_total='256056985'|volumes='3'|bytes_free='1874329600'|"
      "bytes_used='250000000'|note=''\n");
  EXPECT_EQ(read("json", {"tapes", "CAT.TP", "--format", "json"}),
            "tape=1|label='Smith, \"Q\" & Co'|bytes_total=2000|volumes=2|bytes_free=5000|bytes_used=1000|"
            "note='off site, \"vault\" 3'\n"
            "tape=2|label='OFFICE'|bytes_total=256056985|volumes=3|bytes_free=1874329600|bytes_used=250000000|"
            "note=''\n");
  EXPECT_EQ(
      read("csv", {"search", "CAT.TP", "README", "--format", "csv"}),
      "catalogue='CAT.TP'|tape='1'|label='Smith, \"Q\" & Co'|volume='1'|title='Set 1'|path='\\\\README.TXT'|"
      "size='100'|date='1996-04-09T05:00'|directory='false'\n"
      "catalogue='CAT.TP'|tape='1'|label='Smith, \"Q\" & Co'|volume='2'|title='Set 2'|path='\\\\README.TXT'|"
      "size='100'|date='1996-04-09T05:00'|directory='false'\n"
      "catalogue='CAT.TP'|tape='2'|label='OFFICE'|volume='3'|title='Archive of old years'|path='\\\\README.TXT'|"
      "size='2048'|date='2003-06-30T12:00'|directory='false'\n");
  EXPECT_EQ(
      read("json", {"search", "CAT.TP", "SYSTEM", "--dirs", "--format", "json"}),
      "catalogue='CAT.TP'|tape=2|label='OFFICE'|volume=1|title='Weekly full backup'|path='\\\\WINDOWS\\\\SYSTEM'|"
      "size=0|date='1993-10-02T11:41'|directory=True\n");
  const std::string volumes = read("json", {"volumes", "CAT.TP", "2", "--format", "json"});
  EXPECT_EQ(volumes.substr(0, volumes.find('\n') + 1),
            "volume=1|title='Weekly full backup'|created_date='03-14-1994'|created_time='18:05:00'|version='2.1'|"
            "size=124186412|entries=19\n");
}

TEST_F(CliProcessTest, StatsAndDuplicates) {
  // Two tapes that hold the same report; a copy within one volume only
  // counts with the copies elsewhere.
  AddTape("MONDAY", "",
          {{"Set 1",
            0,
            {Entry("DOCS", 1, true, 0, 1, 2, 94, 9, 0, true),
             Entry("REPORT.DOC", 2, false, 5000, 3, 4, 94, 1, 30, false), Entry("OLD", 2, true, 0, 0),
             Entry("REPORT.DOC", 3, false, 5000, 3, 4, 94, 1, 30, false),
             Entry("BIG.DAT", 1, false, 900000, 12, 31, 99, 11, 59, false)}}});
  // BIG.DAT is one minute earlier here than on MONDAY, so the two are no duplicates although name
  // and size agree. NOTES.TXT stands in both volumes of this tape, which does make a pair.
  AddTape("TUESDAY", "",
          {{"Set 1",
            0,
            {Entry("REPORT.DOC", 1, false, 5000, 3, 4, 94, 1, 30, false),
             Entry("NOTES.TXT", 1, false, 10, 6, 7, 70, 8, 0, true),
             Entry("BIG.DAT", 1, false, 900000, 12, 31, 99, 11, 58, false)}},
           {"Set 2", 0, {Entry("NOTES.TXT", 1, false, 10, 6, 7, 70, 8, 0, true)}}});
  WriteAll(dir_ / "W.TP", TapeDataBytes());
  DeleteAllTapes();
  const Result stats = RunCli(dir_, {"stats", "W.TP"});
  EXPECT_EQ(stats.code, 0);
  // The bytes are 3 * 5,000 + 2 * 900,000 + 2 * 10 = 1,815,020. Files of equal size are listed in
  // catalogue order, and directories count neither as files nor among the largest.
  EXPECT_EQ(stats.out,
            "Tapes:         2\nVolumes:       3\nDirectories:   2\nFiles:         7\nBytes:         1815020\n"
            "Oldest date:   1970-06-07\nNewest date:   1999-12-31\nLargest files:\n"
            "       900,000  \\BIG.DAT  (tape 1 MONDAY, volume 1 Set 1)\n"
            "       900,000  \\BIG.DAT  (tape 2 TUESDAY, volume 1 Set 1)\n"
            "         5,000  \\DOCS\\REPORT.DOC  (tape 1 MONDAY, volume 1 Set 1)\n"
            "         5,000  \\DOCS\\OLD\\REPORT.DOC  (tape 1 MONDAY, volume 1 Set 1)\n"
            "         5,000  \\REPORT.DOC  (tape 2 TUESDAY, volume 1 Set 1)\n"
            "            10  \\NOTES.TXT  (tape 2 TUESDAY, volume 1 Set 1)\n"
            "            10  \\NOTES.TXT  (tape 2 TUESDAY, volume 2 Set 2)\n");
  const Result json = RunCli(dir_, {"stats", "W.TP", "--format", "json"});
  EXPECT_EQ(json.code, 0);
  EXPECT_NE(json.out.find("\"files\": 7,"), std::string::npos) << json.out;

  const Result copies = RunCli(dir_, {"duplicates", "W.TP"});
  EXPECT_EQ(copies.code, 0);
  // The group of three includes both copies in MONDAY's one volume, because a third lies on the
  // other tape.
  EXPECT_EQ(copies.out,
            "REPORT.DOC  5,000 bytes  1994-03-04T13:30  3 copies\n"
            "    tape 1 MONDAY, volume 1 Set 1: \\DOCS\\REPORT.DOC\n"
            "    tape 1 MONDAY, volume 1 Set 1: \\DOCS\\OLD\\REPORT.DOC\n"
            "    tape 2 TUESDAY, volume 1 Set 1: \\REPORT.DOC\n"
            "NOTES.TXT  10 bytes  1970-06-07T08:00  2 copies\n"
            "    tape 2 TUESDAY, volume 1 Set 1: \\NOTES.TXT\n"
            "    tape 2 TUESDAY, volume 2 Set 2: \\NOTES.TXT\n");
  // 1K is 1,024 bytes, which leaves out the 10-byte NOTES.TXT. The records of a group share its
  // number.
  EXPECT_EQ(RunCli(dir_, {"duplicates", "W.TP", "--min-size", "1K", "--format", "csv"}).out,
            "group,name,size,date,catalogue,tape,label,volume,title,path\n"
            "1,REPORT.DOC,5000,1994-03-04T13:30,W.TP,1,MONDAY,1,Set 1,\\DOCS\\REPORT.DOC\n"
            "1,REPORT.DOC,5000,1994-03-04T13:30,W.TP,1,MONDAY,1,Set 1,\\DOCS\\OLD\\REPORT.DOC\n"
            "1,REPORT.DOC,5000,1994-03-04T13:30,W.TP,2,TUESDAY,1,Set 1,\\REPORT.DOC\n");
  // No file reaches 1,048,576 bytes, and finding no duplicates gives the code 1, as a search
  // without hits does.
  EXPECT_EQ(RunCli(dir_, {"duplicates", "W.TP", "--min-size", "1M"}).code, 1);
}

// A file that cannot be made says at which step and where: /proc/version
// is read-only, and in /proc no new file can be made beside a file.
TEST_F(CliProcessTest, AFileThatCannotBeCreatedNamesTheStepThatFailed) {
  ImportOffice();
  const Result version = RunCli(dir_, {"dump", "CAT.TP", "1", "1", "/proc/version"});
  EXPECT_EQ(version.code, 2);
  EXPECT_EQ(version.err, "zendril-cli: /proc/version: cannot create the volume dump: cannot write /proc/version: "
                         "Permission denied\n");
  const Result proc = RunCli(dir_, {"dump", "CAT.TP", "1", "1", "/proc/self/comm"});
  EXPECT_EQ(proc.code, 2);
  EXPECT_TRUE(proc.err.starts_with("zendril-cli: /proc/self/comm: cannot create the volume dump: cannot make a new "
                                   "file in /proc/self: "))
      << proc.err;
  const Result folder = RunCli(dir_, {"export", "CAT.TP", "1", "NO/SUCH/DIR/OUT.LST"});
  EXPECT_EQ(folder.code, 2);
  EXPECT_EQ(folder.err, "zendril-cli: NO/SUCH/DIR/OUT.LST: cannot create the listing: cannot open the folder "
                        "NO/SUCH/DIR: No such file or directory\n");
}

// ---- Faults of the command line and hostile input and output ----

class CliFaultTest : public CliProcessTest {};

// The catalogue being read is never the file written, by whatever name.
TEST_F(CliFaultTest, ExportAndDumpRefuseTheCatalogueTheyRead) {
  ImportOffice();
  const std::string before = ReadAll(dir_ / "CAT.TP");
  fs::create_symlink("CAT.TP", dir_.path() / "LINK.TP");
  fs::create_hard_link(dir_.path() / "CAT.TP", dir_.path() / "HARD.TP");
  fs::create_directory(dir_.path() / "SUB");
  for (const std::string& name : {std::string("CAT.TP"), std::string("./SUB/../CAT.TP"), dir_ / "CAT.TP",
                                  std::string("LINK.TP"), std::string("HARD.TP")}) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"export", "CAT.TP", "1", name}, {"dump", "LINK.TP", "1", "1", name}}) {
      SCOPED_TRACE(args[0] + " " + name);
      const Result r = RunCli(dir_, args);
      EXPECT_EQ(r.code, 2);
      EXPECT_EQ(r.err, "zendril-cli: " + name + ": is the catalogue being read (" + args[1] +
                           "); nothing was written\n");
      EXPECT_EQ(ReadAll(dir_ / "CAT.TP"), before);
    }
  }
  EXPECT_EQ(RunCli(dir_, {"export", "CAT.TP", "1", "OTHER.LST"}).code, 0);
}

TEST_F(CliFaultTest, VersionIsTheProjects) {
  const Result r = RunCli(dir_, {"--version"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, std::string("zendril-cli ") + ZENDRIL_VERSION + "\n");
  EXPECT_EQ(r.err, "");
}

// zendril-cli with `args` in `dir`, started and left running, its streams
// to `err` (error stream) and nowhere.
pid_t StartCli(const TempDir& dir, const std::vector<std::string>& args, const std::string& err) {
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(127);
    const int none = open("/dev/null", O_RDWR);
    const int errors = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(none, 0);
    dup2(none, 1);
    dup2(errors, 2);
    std::vector<char*> argv = {const_cast<char*>(ZENDRIL_CLI_PROGRAM)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return child;
}

int ExitOf(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The tapes of the catalogue at `path`, in the tables (emptied first).
bool LoadCatalogue(const fs::path& path) {
  DeleteAllTapes();
  return LoadBytes(ReadAll(path));
}

// Writers of one catalogue run at once, one after the other: two imports
// racing, and a note started while an import runs, round after round. No
// tape and no note is lost, and every one of them exits 0.
TEST_F(CliProcessTest, WritersOfOneCatalogueTakeTurns) {
  ImportOffice();
  const std::vector<std::string> four = {"import", "CAT.TP", kOffice, kDeep, kOfficeZ, kOffice};
  const std::vector<std::string> two = {"import", "CAT.TP", kDeep, kOfficeZ};
  int tapes = 1;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string note = "round " + std::to_string(round);
    const pid_t first = StartCli(dir_, four, dir_ / ".err1");
    const pid_t second = round % 2 == 0 ? StartCli(dir_, two, dir_ / ".err2")
                                        : StartCli(dir_, {"note", "CAT.TP", "1", note}, dir_ / ".err2");
    EXPECT_EQ(ExitOf(first), 0) << ReadAll(dir_ / ".err1");
    EXPECT_EQ(ExitOf(second), 0) << ReadAll(dir_ / ".err2");
    tapes += round % 2 == 0 ? 6 : 4;
    ASSERT_TRUE(LoadCatalogue(dir_ / "CAT.TP"));
    EXPECT_EQ(tapeCount, tapes);
    if (round % 2 == 1) {
      EXPECT_STREQ(tapeTable[0].note, note.c_str());
    }
    DeleteAllTapes();
  }
}

// While another program holds the writers' lock, import and note wait as
// long as --wait says, name the holder, change nothing and exit 2.
TEST_F(CliProcessTest, AWriterHeldUpSaysWhoHoldsTheCatalogue) {
  ImportOffice();
  const std::string before = ReadAll(dir_ / "CAT.TP");
  WriterLock lock;
  std::string error;
  ASSERT_TRUE(lock.Take(dir_ / "CAT.TP", std::chrono::milliseconds(0), &error)) << error;
  const std::string holder = "(process " + std::to_string(getpid()) + "); nothing was changed\n";
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"import", "CAT.TP", kDeep, "--wait", "0.2"}, {"note", "CAT.TP", "1", "mine", "--wait", "0.2"}}) {
    SCOPED_TRACE(args[0]);
    const Result r = RunCli(dir_, args);
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.starts_with("zendril-cli: CAT.TP: in use by ")) << r.err;
    EXPECT_TRUE(r.err.ends_with(holder)) << r.err;
    EXPECT_EQ(ReadAll(dir_ / "CAT.TP"), before);
  }
  lock.Release();
  EXPECT_EQ(RunCli(dir_, {"note", "CAT.TP", "1", "mine", "--wait", "0.2"}).code, 0);
}

// A link planted by another user in a folder open to all is not followed by
// any writer: each names the link, and neither the file it leads to nor a
// new one is written.
TEST_F(CliProcessTest, WritersDoNotFollowAnotherUsersLinkInASharedFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "planting another user's link needs root";
  ImportOffice();
  const fs::path shared = dir_.path() / "shared", victim = dir_.path() / "VICTIM";
  fs::create_directory(shared);
  fs::permissions(shared, fs::perms::all);
  WriteAll(victim, "kept");
  const std::string before = ReadAll(dir_ / "CAT.TP");
  for (const char* name : {"CAT.TP", "OUT.LST", "NEW.TP"}) {
    fs::create_symlink(name == std::string("NEW.TP") ? dir_ / "NONE" : victim.string(), shared / name);
    ASSERT_EQ(lchown((shared / name).c_str(), 65534, 65534), 0);
  }
  const struct {
    std::vector<std::string> args;
    std::string link;
  } cases[] = {
      {{"export", "CAT.TP", "1", "shared/OUT.LST"}, "shared/OUT.LST"},
      {{"dump", "CAT.TP", "1", "1", "shared/OUT.LST"}, "shared/OUT.LST"},
      {{"note", "shared/CAT.TP", "1", "x"}, "shared/CAT.TP"},
      {{"import", "shared/NEW.TP", kOffice}, "shared/NEW.TP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const Result r = RunCli(dir_, c.args);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("the symbolic link " + c.link + " is another user's, in a folder open to all: it is not "
                         "followed"),
              std::string::npos)
        << r.err;
  }
  EXPECT_EQ(ReadAll(victim), "kept");
  EXPECT_FALSE(fs::exists(dir_ / "NONE"));
  EXPECT_EQ(ReadAll(dir_ / "CAT.TP"), before);
}

// One style of message, the subcommands listed when none is given, and the
// words each option takes.
TEST_F(CliFaultTest, CommandLineConventions) {
  ImportOffice();
  ASSERT_EQ(RunCli(dir_, {"import", "CAT.TP", kDeep, kOfficeZ}).code, 0);
  fs::create_directory(dir_.path() / "LETTERS");
  struct Case {
    std::vector<std::string> args;
    std::string err;  // the first line of the error stream
  } cases[] = {
      {{}, "zendril-cli: a subcommand is required"},
      {{"frobnicate"}, "zendril-cli: frobnicate is no subcommand"},
      {{"search", "CAT.TP", "A", "--limit", "0"}, "zendril-cli: --limit must be 1 or more"},
      {{"search", "CAT.TP", "A", "--tape", "0"}, "zendril-cli: --tape must be 1 or more"},
      {{"volumes", "CAT.TP", "one"}, "zendril-cli: Could not convert: TAPE = one"},
      {{"search", "CAT.TP", "A", "--tape", "9"}, "zendril-cli: CAT.TP: there is no tape 9 (the catalogue holds 3)"},
      {{"search", "CAT.TP", "--glob", "["}, "zendril-cli: --glob \"[\": a [ is not closed by ]"},
      {{"search", "CAT.TP", "--glob", "*.[ch"}, "zendril-cli: --glob \"*.[ch\": a [ is not closed by ]"},
      {{"search", "CAT.TP", "--on", "1994-02-30"},
       "zendril-cli: \"1994-02-30\" is no date MM/DD/YYYY or YYYY-MM-DD from 1900 to 2099"},
      {{"note", "CAT.TP", "1", "two\nlines"}, "zendril-cli: the note holds a line end; a note is one line"},
      {{"note", "CAT.TP", "1", "a\ttab"}, "zendril-cli: the note holds a tab; a note is one line"},
      {{"note", "CAT.TP", "1", "\x1b[6n"}, "zendril-cli: the note holds the control character 0x1B"},
      {{"note", "CAT.TP", "1", "caf\xc3\xa9 \xe2\x80\x94 ok"},
       "zendril-cli: the note holds '\xe2\x80\x94' (U+2014), which is not in code page 437"},
  };
  const std::string before = ReadAll(dir_ / "CAT.TP");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "no words" : c.args.back());
    const Result r = RunCli(dir_, c.args);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.err);
    // Every line of the error stream is the program's, or the list of subcommands.
    if (c.args.size() <= 1) {
      EXPECT_NE(r.err.find("\n  import "), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
  }
  EXPECT_EQ(ReadAll(dir_ / "CAT.TP"), before);

  // Dates in either form find the same; the folder named like the text is
  // no catalogue when the text is not given as such.
  const Result us = RunCli(dir_, {"search", "CAT.TP", "--before", "03/15/1994", "--format", "csv"});
  EXPECT_EQ(us.code, 0);
  EXPECT_EQ(RunCli(dir_, {"search", "CAT.TP", "--before", "1994-03-15", "--format", "csv"}).out, us.out);
  EXPECT_EQ(RunCli(dir_, {"search", "CAT.TP", "LETTERS", "--dirs", "--format", "csv"}).code, 0);
  // The note's own characters of code page 437 are kept.
  EXPECT_EQ(RunCli(dir_, {"note", "CAT.TP", "1", "caf\xc3\xa9 \xc2\xbd"}).code, 0);
  EXPECT_EQ(RunCli(dir_, {"tapes", "CAT.TP", "--format", "csv"}).out.find("caf\xc3\xa9 \xc2\xbd\n") !=
                std::string::npos,
            true);

  // The created date with its century, as the volume list shows it.
  const std::string volumes = RunCli(dir_, {"volumes", "CAT.TP", "1"}).out;
  EXPECT_EQ(volumes.substr(0, volumes.find('\n')), "1\tWeekly full backup\t03-14-1994,  18:05:00,  2.1\t124,186,412");
}


// A catalogue is a regular file: a device or a pipe is refused at once,
// and note leaves a pipe a pipe. /proc files (size 0, with content) are read
// for what they hold, by the reading commands as by note.
TEST_F(CliFaultTest, OnlyARegularFileIsACatalogue) {
  ASSERT_EQ(mkfifo((dir_ / "FIFO.TP").c_str(), 0644), 0);
  for (const std::string& catalogue : {std::string("/dev/zero"), std::string("/dev/urandom"), dir_ / "FIFO.TP"}) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"tapes", catalogue},
                                                 {"search", catalogue, "--text", "A"},
                                                 {"stats", catalogue},
                                                 {"note", catalogue, "1", "x"},
                                                 {"import", catalogue, kOffice}}) {
      SCOPED_TRACE(args[0] + " " + catalogue);
      const Result r = RunCli(dir_, args);
      EXPECT_EQ(r.code, 2);
      EXPECT_EQ(r.err, "zendril-cli: " + catalogue + ": cannot read the Tape Data File: it is not a regular file\n");
    }
  }
  struct stat status {};
  ASSERT_EQ(stat((dir_ / "FIFO.TP").c_str(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"tapes", "/proc/self/status"}, {"note", "/proc/self/status", "1", "x"}}) {
    SCOPED_TRACE(args[0]);
    const Result r = RunCli(dir_, args);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("/proc/self/status is damaged or is no Tape Data File"), std::string::npos) << r.err;
  }
}

// A catalogue cut short while search reads its mapping: a message, not a signal.
TEST_F(CliFaultTest, CatalogueThatShrinksUnderTheSearch) {
  // More hits than the search holds in memory at once, so that it still
  // reads the mapping when the output waits.
  CatalogueGenerator gen(7);
  gen.AddTapes(256, 16, 3000);
  WriteAll(dir_ / "BIG.TP", TapeDataBytes());
  DeleteAllTapes();
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipeEnds[1], 1);
    close(pipeEnds[0]);
    const int err = open((dir_ / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    alarm(60);
    execl(ZENDRIL_CLI_PROGRAM, ZENDRIL_CLI_PROGRAM, "search", (dir_ / "BIG.TP").c_str(), "A", "--dirs", "--format",
          "csv", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipeEnds[1]);
  // The pipe full, the program waits in the middle of its hits.
  char block[4096];
  ASSERT_GT(read(pipeEnds[0], block, sizeof block), 0);
  usleep(300000);
  ASSERT_EQ(truncate((dir_ / "BIG.TP").c_str(), 2), 0);
  while (read(pipeEnds[0], block, sizeof block) > 0) {
  }
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(ReadAll(dir_ / "err.txt"),
            "zendril-cli: " + (dir_ / "BIG.TP") + ": the file was cut short while it was read\n");
}

// Out of memory is a message and exit status 2, in any command.
TEST_F(CliFaultTest, OutOfMemoryIsAMessage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer maps more than any limit of the address space allows";
#endif
  CatalogueGenerator gen(8);
  gen.AddTapes(256, 12, 1500);
  WriteAll(dir_ / "CAT.TP", TapeDataBytes());
  DeleteAllTapes();
  // Room for the program (the least it starts in, and a little), not for
  // the catalogue (about 20 MB) mapped or read whole.
  RunOptions tight;
  for (tight.addressSpace = 8L << 20; tight.addressSpace < (1L << 30); tight.addressSpace += 2L << 20)
    if (RunCliWith(dir_, {"--version"}, tight).code == 0) break;
  tight.addressSpace += 4L << 20;
  for (const std::vector<std::string>& args : {std::vector<std::string>{"stats", "CAT.TP"},
                                               {"search", "CAT.TP", "A", "--format", "json"},
                                               {"import", "CAT.TP", kDeep}}) {
    SCOPED_TRACE(args[0]);
    const Result r = RunCliWith(dir_, args, tight);
    EXPECT_EQ(r.code, 2);
    // import's reader says so in the words of the catalogue's own limits.
    EXPECT_EQ(r.err.substr(0, 13), "zendril-cli: ") << r.err;
    if (args[0] != "import") {
      EXPECT_EQ(r.err, "zendril-cli: out of memory\n");
    }
  }
}

// A listing is a regular file, or a pipe given as "-" or already open;
// one without end stops at the largest tape the catalogue holds.
TEST_F(CliFaultTest, ListingsThatNeverEnd) {
  ASSERT_EQ(mkfifo((dir_ / "FIFO.LST").c_str(), 0644), 0);
  const Result fifo = RunCli(dir_, {"import", "CAT.TP", "FIFO.LST", "/dev/zero"});
  EXPECT_EQ(fifo.code, 2);
  EXPECT_EQ(fifo.err,
            "zendril-cli: FIFO.LST: cannot open the listing: it is a named pipe (give - to read standard input); "
            "nothing was read from it\n"
            "zendril-cli: /dev/zero: cannot open the listing: it is not a regular file; nothing was read from it\n");
  RunOptions zeros;
  zeros.inputPath = "/dev/zero";
  const Result endless = RunCliWith(dir_, {"import", "CAT.TP", "-"}, zeros);
  EXPECT_EQ(endless.code, 2);
  EXPECT_EQ(endless.err,
            "zendril-cli: -: the listing is longer than the largest tape the catalogue holds; nothing was read "
            "from it\n");
  EXPECT_FALSE(fs::exists(dir_ / "CAT.TP"));
}

// Killed while its readers read, zendril-cli takes them with it. (A single
// reader is the program itself: two listings, on two processors, are read
// by reader processes.)
TEST_F(CliFaultTest, ReadersEndWithTheirParent) {
  if (zendril_cli::AllowedProcessors() < 2)
    GTEST_SKIP() << "one processor: the listings are read in the program itself";
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  const pid_t child = fork();
  if (child == 0) {
    dup2(input[0], 0);
    close(input[1]);
    if (chdir(dir_.path().c_str()) != 0) _exit(127);
    execl(ZENDRIL_CLI_PROGRAM, ZENDRIL_CLI_PROGRAM, "import", "CAT.TP", "-", kOffice.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(input[0]);
  // The reader: a process whose parent is the program.
  auto readers = [&] {
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream in(entry.path() / "stat");
      const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const std::size_t close = stat.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream fields(stat.substr(close + 2));
      std::string state;
      pid_t parent = 0;
      fields >> state >> parent;
      if (parent == child) found.push_back(std::stoi(entry.path().filename().string()));
    }
    return found;
  };
  std::vector<pid_t> started;
  for (int i = 0; i < 200 && started.empty(); ++i) {
    usleep(20000);
    started = readers();
  }
  // The reader of standard input waits on it; the other may have ended.
  ASSERT_FALSE(started.empty());
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  auto gone = [&] {
    for (const pid_t reader : started)
      if (kill(reader, 0) == 0) return false;
    return true;
  };
  for (int i = 0; i < 200 && !gone(); ++i) usleep(20000);
  close(input[1]);
  EXPECT_TRUE(gone());
  if (!gone())
    for (const pid_t reader : started) kill(reader, SIGKILL);
}

// Dates no calendar has are no dates: empty in CSV and JSON, and not the
// oldest in stats.
TEST_F(CliFaultTest, ImpossibleDatesAreNoDates) {
  AddTape("ODD", "", {{"Set 1",
                       0,
                       {Entry("MONTH15.TXT", 1, false, 1, 15, 31, 94, 3, 10),
                        Entry("DAY0.TXT", 1, false, 1, 3, 0, 94, 3, 10),
                        Entry("MINUTE63.TXT", 1, false, 1, 3, 3, 94, 3, 63),
                        Entry("FEB30.TXT", 1, false, 1, 2, 30, 95, 3, 10),
                        Entry("GOOD.TXT", 1, false, 1, 6, 7, 96, 8, 0, true)}}});
  WriteAll(dir_ / "ODD.TP", TapeDataBytes());
  DeleteAllTapes();
  const Result csv = RunCli(dir_, {"search", "ODD.TP", "--glob", "*", "--format", "csv"});
  EXPECT_EQ(csv.code, 0);
  EXPECT_EQ(csv.out,
            "catalogue,tape,label,volume,title,path,size,date,directory\n"
            "ODD.TP,1,ODD,1,Set 1,\\MONTH15.TXT,1,,false\n"
            "ODD.TP,1,ODD,1,Set 1,\\DAY0.TXT,1,,false\n"
            "ODD.TP,1,ODD,1,Set 1,\\MINUTE63.TXT,1,,false\n"
            "ODD.TP,1,ODD,1,Set 1,\\FEB30.TXT,1,,false\n"
            "ODD.TP,1,ODD,1,Set 1,\\GOOD.TXT,1,1996-06-07T08:00,false\n");
  const Result stats = RunCli(dir_, {"stats", "ODD.TP"});
  EXPECT_NE(stats.out.find("Oldest date:   1996-06-07\nNewest date:   1996-06-07\n"), std::string::npos)
      << stats.out;
}


// "-" is standard input, read once, in its place among the listings.
TEST_F(CliFaultTest, ImportReadsStandardInputAsDash) {
  RunOptions piped;
  piped.input = ReadAll(kOffice);
  const Result r = RunCliWith(dir_, {"import", "CAT.TP", kDeep, "-", kOfficeZ}, piped);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadAll(dir_ / "CAT.TP"), OpenMergeSave({kDeep, kOffice, kOfficeZ}));
  const Result twice = RunCliWith(dir_, {"import", "TWICE.TP", "-", "-"}, piped);
  EXPECT_EQ(twice.code, 2);
  EXPECT_EQ(twice.err, "zendril-cli: - (standard input) is given more than once; it can be read only once\n");
  EXPECT_FALSE(fs::exists(dir_ / "TWICE.TP"));
}


// A catalogue whose texts would attack a terminal: an accented letter of
// code page 437 (0x82, e acute) and escape sequences in the label, note
// and title.
class CliOutputTest : public CliProcessTest {
 protected:
  void SetUp() override {
    AddTape("CAF\x82 \x1b[6n", "note \x1b]0;owned\x07",
            {{"Set \x1b[2J", 0, {Entry("DOCS", 1, true, 0, 1, 2, 94, 9, 0, true),
                                 Entry("REPORT.DOC", 2, false, 5000, 3, 4, 94, 1, 30, false)}}});
    AddTape("PLAIN", "", {{"Set 1", 0, {Entry("REPORT.DOC", 1, false, 5000, 3, 4, 94, 1, 30, false)}}});
    WriteAll(dir_ / "T.TP", TapeDataBytes());
    DeleteAllTapes();
  }
};

// On a terminal: UTF-8, control characters escaped; into a file: the bytes;
// --encoding chooses the conversion either way.
TEST_F(CliOutputTest, TextOutputToATerminal) {
  RunOptions onTerminal;
  onTerminal.terminal = true;
  const Result shown = RunCliWith(dir_, {"tapes", "T.TP"}, onTerminal);
  EXPECT_EQ(shown.code, 0);
  EXPECT_EQ(shown.out.substr(0, shown.out.find('\n')),
            "1\tCAF\xc3\xa9 \\x1B[6n\t0 bytes total,  in 1 Vol\t0 Free\t0 Used\tnote \\x1B]0;owned\\x07");
  const Result file = RunCli(dir_, {"tapes", "T.TP"});
  EXPECT_EQ(file.out.substr(0, file.out.find('\n')),
            "1\tCAF\x82 \x1b[6n\t0 bytes total,  in 1 Vol\t0 Free\t0 Used\tnote \x1b]0;owned\x07");
  EXPECT_EQ(RunCli(dir_, {"tapes", "T.TP", "--encoding", "utf-8"}).out.substr(0, 10), "1\tCAF\xc3\xa9 \x1b[");
  EXPECT_EQ(RunCliWith(dir_, {"--encoding", "cp437", "tapes", "T.TP"}, onTerminal).out.substr(0, 14),
            "1\tCAF\\x82 \\x1B");
  // Every text output, on a terminal, holds no escape character.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"volumes", "T.TP", "1"},
                                               {"search", "T.TP", "REPORT"},
                                               {"search", "T.TP", "REPORT", "--format", "csv"},
                                               {"stats", "T.TP"},
                                               {"duplicates", "T.TP"},
                                               {"export", "T.TP", "1", "-"},
                                               {"dump", "T.TP", "1", "1", "-"}}) {
    SCOPED_TRACE(args[0]);
    const Result r = RunCliWith(dir_, args, onTerminal);
    EXPECT_LE(r.code, 1) << r.err;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\\x1B"), std::string::npos) << r.out;
    const Result bytes = RunCli(dir_, args);
    EXPECT_NE(bytes.out.find('\x1b'), std::string::npos) << bytes.out;
  }
  // The dumps keep their line ends on a terminal, in UTF-8.
  const Result dump = RunCliWith(dir_, {"search", "T.TP", "REPORT"}, onTerminal);
  EXPECT_NE(dump.out.find("CAF\xc3\xa9 \\x1B[6n"), std::string::npos) << dump.out;
  EXPECT_NE(dump.out.find("\r\n"), std::string::npos);
}


// CSV cells that a spreadsheet would take for formulas begin with a quote
// mark (unless raw cells are asked for); a catalogue's file name that is not
// UTF-8 comes back whole from its escaped form, in CSV and in JSON.
TEST_F(CliProcessTest, CsvFormulasAndFileNamesThatAreNotUtf8) {
  AddTape("=cmd|' /C calc'!A0", "+SUM(A1)", {{"-2+3", 0, {Entry("@A.TXT", 1, false, 1, 1, 2, 94, 9, 0)}}});
  AddTape("\tTAB", "\rCR", {{"plain", 0, {Entry("B.TXT", 1, false, 1, 1, 2, 94, 9, 0)}}});
  const std::string odd = "odd\xff\x1b\\name.TP";
  WriteAll(dir_ / odd, TapeDataBytes());
  DeleteAllTapes();
  WriteAll(dir_ / "read.py",
           R"(import csv, io, json, os, re, sys
kind, text = sys.argv[1], open(sys.argv[2], encoding='utf-8', newline='').read()
rows = list(csv.DictReader(io.StringIO(text, newline=''))) if kind == 'csv' else json.loads(text)
def name(field):  # the escaped form back to the file name's bytes
    return re.sub(rb'\\(x([0-9A-F]{2})|\\)',
                  lambda m: bytes([int(m.group(2), 16)]) if m.group(2) else b'\\', field.encode())
for row in rows:
    print(repr(row['label']), repr(row['title']), os.path.exists(name(row['catalogue'])))
)");
  auto read = [&](const std::string& kind, std::vector<std::string> args) {
    const Result r = RunCli(dir_, args);
    EXPECT_EQ(r.code, 0) << r.err;
    WriteAll(dir_ / "out.txt", r.out);
    EXPECT_EQ(std::system(("cd '" + dir_.path().string() + "' && python3 read.py " + kind + " out.txt > py.txt").c_str()),
              0);
    return ReadAll(dir_ / "py.txt");
  };
  EXPECT_EQ(read("csv", {"search", odd, "--glob", "*", "--format", "csv"}),
            "\"'=cmd|' /C calc'!A0\" \"'-2+3\" True\n"
            "\"'\\tTAB\" 'plain' True\n");
  EXPECT_EQ(read("json", {"search", odd, "--glob", "*", "--format", "json"}),
            "\"=cmd|' /C calc'!A0\" '-2+3' True\n"
            "'\\tTAB' 'plain' True\n");
  EXPECT_EQ(read("csv", {"search", odd, "--glob", "*", "--format", "csv", "--raw-csv"}),
            "\"=cmd|' /C calc'!A0\" '-2+3' True\n"
            "'\\tTAB' 'plain' True\n");
  const std::string tapes = RunCli(dir_, {"tapes", odd, "--format", "csv"}).out;
  EXPECT_NE(tapes.find(",\"'+SUM(A1)\"\n"), std::string::npos) << tapes;
  EXPECT_NE(tapes.find(",\"'\rCR\"\n"), std::string::npos) << tapes;
}


// A note that begins with "-" goes after "--", as the usage says.
TEST_F(CliFaultTest, NoteThatLooksLikeAnOption) {
  ImportOffice();
  EXPECT_NE(RunCli(dir_, {"note", "--help"}).out.find("goes after --"), std::string::npos);
  const Result r = RunCli(dir_, {"note", "CAT.TP", "1", "--", "-x"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(RunCli(dir_, {"tapes", "CAT.TP", "--format", "csv"}).out.find(",\"'-x\"\n") != std::string::npos, true);
}

}  // namespace
}  // namespace cli_test
