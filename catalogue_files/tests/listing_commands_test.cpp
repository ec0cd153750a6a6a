// The listing commands on the real window layer: Open and Merge of a listing
// through the prompt, the progress shown in the operation dialog, the
// messages for files that are no listing or cannot be read or written, and
// the export with its overwrite question.
#include "catalogue_files/listing_commands.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalogue/fatal_messages.h"
#include "catalogue/tables.h"
#include "catalogue/tests/catalogue_builder.h"
#include "catalogue_formats/listing_reader.h"
#include "catalogue_files/program_state.h"
#include "catalogue_files/tests/command_test_support.h"
#include "catalogue_formats/tests/listing_test_support.h"
#include "platform/window/window_layer.h"
#include "platform/window/window_testing.h"

namespace {

namespace wt = window_testing;
namespace fs = std::filesystem;
using listing_test::Describe;
using listing_test::Fixture;
using listing_test::ReadAll;

// The operation dialog and the texts the commands use.
const ResourceModule& Resources() {
  // The first list holds dialogs, the third texts. General_Dlg must be among them or SetUp cannot
  // create the dialog that the commands write their progress into.
  static const ResourceModule module = {
      {command_test::OperationDialog()},
      {},
      command_test::Strings({IDS_APP_NAME, IDS_FILTER_FIRST + kAsciiDataFile, IDS_TYPE_FIRST + kAsciiDataFile, IDS_OVERWRITE, IDS_VERB_FIRST + kVerbOpen, IDS_VERB_FIRST + kVerbWrite, IDS_VERB_FIRST + kVerbRead, IDS_READ_LISTING, IDS_WRITE_LISTING, kMsgNotAListing}),
      {}};
  return module;
}

using command_test::Message;

// A test sets `chosen` and `answer`, calls a command with `dialog`, then compares the files, the
// boxes in `messages` and the catalogue. The catalogue is the global tapeTable with tapeCount,
// which is why the state is reset both before and after each test.
class ListingCommands : public testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    program.appInstance = command_test::StartProgram(Resources());
    // The box for a file that is no listing carries this title as its caption, while the other
    // boxes carry "Zendril".
    std::strcpy(program.tapeFileTitle, "CATALOG.TP");
    // The template has no WS_VISIBLE, so the dialog starts hidden and a test can see whether a
    // command showed it.
    dialog = CreateDialog(program.appInstance, "General_Dlg", nullptr, command_test::QuietDialog);
    ASSERT_NE(dialog, nullptr);
    // `chosen` and `answer` are passed by reference and read at each prompt or box, so a test can
    // assign them at any time before the command.
    command_test::AnswerFileDialogs(prompts, chosen);
    command_test::AnswerMessageBoxes(messages, answer);
  }

  void TearDown() override {
    command_test::StopAnswering();
    DestroyWindow(dialog);
    wt::Pump();
    ResetProgramState();
  }

  std::string Write(const std::string& name, const std::string& bytes) {
    const fs::path path = directory / name;
    // Binary keeps the "\r\n" line ends as given. The unnamed stream is closed at the end of the
    // statement, so the bytes are in the file before a command reads it.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  // The catalogue, tape by tape.
  static std::string Catalogue() {
    std::string s;
    // Taken before and after a command, two such texts show a change in any tape Describe covers,
    // and in the tapes' order.
    for (int i = 0; i < tapeCount; ++i) s += Describe(tapeTable[i]);
    return s;
  }

  static void AddTape(const char* label) {
    // The namespace is needed: inside the class the plain name finds this function, which takes
    // just a label. The tape gets no volumes.
    testing_catalogue::AddTape(label, "", {});
  }

  HWND dialog = nullptr;
  test_support::TempDir temp{"listing_commands_"};
  const fs::path directory = temp.path();
  std::string chosen;  // the file the prompt returns; empty: cancel
  int answer = IDYES;
  std::vector<std::string> prompts;
  std::vector<Message> messages;
};

TEST_F(ListingCommands, OpenAndMergeAddTheListingAsALastTape) {
  NoProgress quiet;
  // Imports the same bytes without prompt or dialog first; the tape this gives is the measure for
  // what the command has to add.
  ASSERT_EQ(ImportListing(Fixture("listing_keldorin.lst"), quiet).status, ReadStatus::kRead);
  const std::string tape = Describe(tapeTable[0]);
  chosen = Write("WEEKLY.LST", Fixture("listing_keldorin.lst"));

  // With 0 tapes this is Open, with 2 it is Merge. The command is the same for both; the
  // difference is whether the catalogue was emptied before.
  for (int before : {0, 2}) {
    SCOPED_TRACE(before);
    DeleteAllTapes();
    for (int i = 0; i < before; ++i) AddTape("OLD");
    const std::string old = Catalogue();
    prompts.clear();
    ReadAsciiListing(dialog);
    EXPECT_EQ(prompts, std::vector<std::string>{"Open ASCII Data File"});
    EXPECT_TRUE(messages.empty());
    ASSERT_EQ(tapeCount, before + 1);
    // The old tapes come first and unchanged, although both are labelled OLD, and the new one
    // follows them.
    EXPECT_EQ(Catalogue(), old + tape);
    EXPECT_STREQ(program.listFileTitle, "WEEKLY.LST");
    EXPECT_EQ(program.listFilePath, chosen);
  }
  // The command leaves the dialog open, so the progress lines still show the last values set while
  // reading.
  EXPECT_TRUE(wt::IsVisible(dialog));
  EXPECT_EQ(wt::Text(dialog), "Read ASCII Data File");
  EXPECT_EQ(wt::ItemText(dialog, kProgressWhat), "Read an ASCII 'Keldorin.Exe'");
  EXPECT_EQ(wt::ItemText(dialog, kProgressTape), "WEEKLY");
  EXPECT_EQ(wt::ItemText(dialog, kProgressVolume), "Evening run");
  EXPECT_EQ(wt::ItemText(dialog, kProgressCount), "3 Files and Directories loading");
}

// Entries deeper than the catalogue holds are left out, and the user is
// told how many once the rest is read.
TEST_F(ListingCommands, EntriesLeftOutAreCounted) {
  const struct {
    const char* fixture;
    std::vector<std::string> messages;
  } cases[] = {
      {"listing_deep32.lst",
       {"2 entries deeper than level 31 were left out of\n" + (directory / "TAPE.LST").string() +
        "\nThe catalogue holds directory trees 31 levels deep; the rest was read.|Zendril|" +
        std::to_string(MB_OK | MB_ICONASTERISK)}},
      {"listing_deep31.lst", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    // The case before left its tape in the catalogue, and the count below must be of this listing
    // alone.
    DeleteAllTapes();
    messages.clear();
    chosen = Write("TAPE.LST", Fixture(c.fixture));
    ReadAsciiListing(dialog);
    std::vector<std::string> shown;
    for (const Message& m : messages) shown.push_back(m.Line());
    EXPECT_EQ(shown, c.messages);
    // Leaving entries out is not a failure: the tape is added in both cases.
    ASSERT_EQ(tapeCount, 1);
    EXPECT_STREQ(tapeTable[0].label, "DEEP");
  }
}

TEST_F(ListingCommands, FilesThatAddNothing) {
  const std::string missing = (directory / "MISSING.LST").string();
  const std::string folder = (directory / "FOLDER.LST").string();
  fs::create_directory(folder);
  // It has a volume label, but its second line is not the version line that BIG.LST below has, so
  // it is turned down as no listing at all.
  const std::string notListing = Write("NOTES.TXT", "a first line\r\nno version here\r\nVolume label: X\r\n");
  std::string tooLong = "x\r\nKELDORIN VERSION\r\nVolume label: BIG\r\n\r\n\r\n";
  // The header above is accepted, so the limit is met while entries are being read. By then the
  // dialog is showing, and the tape begun has to be taken back.
  for (int i = 0; i < 3851; ++i) tooLong += "    A\r\n";
  const std::string tooLongPath = Write("BIG.LST", tooLong);
  // Keldorin's listing as a full disk leaves it: the last volume without its totals.
  const std::string keldorin = Fixture("listing_keldorin.lst");
  // rfind finds the last totals line, so the text ends inside the last volume. What was complete
  // before the cut must not be added either.
  const std::string cutPath = Write("CUT.LST", keldorin.substr(0, keldorin.rfind("Bytes available:")));
  struct Case {
    const char* name;
    std::string path;
    std::vector<std::string> messages;  // text | caption | style
    bool shown;                         // the dialog appeared
  } cases[] = {
      {"cancelled", "", {}, false},
      {"no tape listing", notListing,
       {"Error Reading ASCII, Not a known type of file|CATALOG.TP|" + std::to_string(MB_ICONERROR)}, false},
      {"missing", missing,
       {"Cannot open the ASCII Data File\n" + missing + "\nNo such file or directory|Zendril|" +
        std::to_string(MB_OK | MB_ICONHAND)},
       false},
      {"a directory", folder,
       {"Cannot open the ASCII Data File\n" + folder + "\nIs a directory|Zendril|" +
        std::to_string(MB_OK | MB_ICONHAND)},
       false},
      {"past a limit", tooLongPath,
       {std::string(FatalMessageText(kMsgTooManyEntries)) + "\n" + tooLongPath + " was not read.|Zendril|" +
        std::to_string(MB_OK | MB_ICONHAND)},
       true},
      {"cut short", cutPath,
       {std::string(kCutShortText) + "\n" + cutPath + " was not read.|Zendril|" + std::to_string(MB_OK | MB_ICONHAND)},
       true},
  };
  // With one tape present, a failed read that emptied the catalogue or left half a tape in it
  // would change the description compared below.
  AddTape("KEPT");
  const std::string before = Catalogue();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The dialog stays open after a command that showed it, so it is hidden again to see what this
    // case does.
    ShowWindow(dialog, SW_HIDE);
    chosen = c.path;
    messages.clear();
    ReadAsciiListing(dialog);
    std::vector<std::string> shown;
    for (const Message& m : messages) shown.push_back(m.Line());
    EXPECT_EQ(shown, c.messages);
    EXPECT_EQ(Catalogue(), before);
    // The table must not stay enlarged for a tape that was not added: it has room for the one kept
    // tape, as before.
    EXPECT_EQ(tapeCapacity, 1);
    EXPECT_EQ(wt::IsVisible(dialog), c.shown);
  }
}

TEST_F(ListingCommands, ExportWritesTheZendrilFormAndAsksBeforeOverwriting) {
  NoProgress quiet;
  ASSERT_EQ(ImportListing(Fixture("listing_keldorin.lst"), quiet).status, ReadStatus::kRead);
  // Makes two tapes, so valid indexes are 0 and 1; this one must not turn up in the export of tape
  // 0.
  AddTape("SECOND");
  // The same tape in the form the export writes, which differs from the Keldorin text it was
  // imported from.
  const std::string expected = Fixture("listing_zendril.lst");
  chosen = (directory / "OUT.LST").string();

  WriteAsciiListing(dialog, 0);  // a new file: no question
  EXPECT_EQ(prompts, std::vector<std::string>{"Write ASCII Data File"});
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(ReadAll(chosen), expected);
  EXPECT_EQ(wt::Text(dialog), "Write ASCII Data File");
  EXPECT_EQ(wt::ItemText(dialog, kProgressWhat), "Write an ASCII 'Keldorin.Exe'");
  EXPECT_EQ(wt::ItemText(dialog, kProgressTape), "WEEKLY");

  struct Case {
    int answer;
    std::string after;
  } cases[] = {{IDNO, "old"}, {IDYES, expected}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // Puts the old content back for each answer; OUT.LST is the file `chosen` names, so the
    // question is asked both times.
    Write("OUT.LST", "old");
    answer = c.answer;
    messages.clear();
    WriteAsciiListing(dialog, 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "File exist, Overwrite file");
    EXPECT_EQ(messages[0].caption, "Zendril");
    EXPECT_EQ(ReadAll(chosen), c.after);
  }

  // A tape that is not in the catalogue asks nothing.
  prompts.clear();
  // 2 equals tapeCount and -1 lies below the first index, the nearest values outside the table on
  // each side.
  WriteAsciiListing(dialog, 2);
  WriteAsciiListing(dialog, -1);
  EXPECT_TRUE(prompts.empty());
}

// The export never replaces the current Tape Data File, by whatever name it
// is chosen (a hard link too): the catalogue on the disk stays whole.
TEST_F(ListingCommands, ExportRefusesTheCurrentTapeDataFile) {
  NoProgress quiet;
  ASSERT_EQ(ImportListing(Fixture("listing_keldorin.lst"), quiet).status, ReadStatus::kRead);
  const std::string current = Write("CATALOG.TP", "the catalogue");
  // Setting this path is what makes the file current; its content need not be a real catalogue, as
  // it is just compared.
  std::snprintf(program.tapeFilePath, sizeof program.tapeFilePath, "%s", current.c_str());
  // A hard link is a full name of its own with nothing to resolve, so comparing paths cannot find
  // it; it takes the identity of the file on the disk.
  fs::create_hard_link(current, directory / "OTHER.LST");
  for (const std::string& name : {current, (directory / "." / "CATALOG.TP").string(), (directory / "OTHER.LST").string()}) {
    SCOPED_TRACE(name);
    messages.clear();
    chosen = name;
    WriteAsciiListing(dialog, 0);
    EXPECT_EQ(ReadAll(current), "the catalogue");
    // One box means the refusal came without the overwrite question, though all three names exist.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Cannot write the ASCII Data File\n" + name +
                                    "\nIt is the current Tape Data File, which it would replace.");
  }
}

// A file of several names is written into, so that every name shows the
// listing; a write error there says the file was written in part.
TEST_F(ListingCommands, ExportIntoALinkedFileWritesItInPlace) {
  NoProgress quiet;
  ASSERT_EQ(ImportListing(Fixture("listing_keldorin.lst"), quiet).status, ReadStatus::kRead);
  const std::string first = Write("FIRST.LST", "old");
  const std::string second = (directory / "SECOND.LST").string();
  fs::create_hard_link(first, second);
  chosen = second;
  WriteAsciiListing(dialog, 0);
  // Written through SECOND.LST and read through FIRST.LST. Had the file been replaced, this name
  // would still show "old" and the link count would be 1.
  EXPECT_EQ(ReadAll(first), Fixture("listing_zendril.lst"));
  EXPECT_EQ(fs::hard_link_count(first), 2u);

  messages.clear();
  {
    // The listing is longer than 100 bytes, so the write breaks off part way. The limit ends with
    // this block, before the checks.
    const command_test::FileSizeLimit limit(100);
    WriteAsciiListing(dialog, 0);
  }
  // The first box is the overwrite question, the second the failure.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].text, "Could not write the ASCII Data File\n" + second +
                                  "\nFile too large\nThe file holds only what was written before the failure.");
  EXPECT_EQ(fs::hard_link_count(first), 2u);
}

TEST_F(ListingCommands, ExportFailuresNameTheFileAndKeepTheOldOne) {
  NoProgress quiet;
  ASSERT_EQ(ImportListing(Fixture("listing_keldorin.lst"), quiet).status, ReadStatus::kRead);
  const std::string existing = Write("OLD.LST", "old listing");
  const std::string nowhere = (directory / "NO_SUCH_DIR" / "OUT.LST").string();

  // Files of at most 100 bytes: the export fails while writing.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Going past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
  // write fail with "File too large" instead.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Just the soft limit is lowered; the hard one stays, so the process may raise it again
  // afterwards.
  small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  chosen = existing;
  WriteAsciiListing(dialog, 0);
  // Lifted before anything else is written, since the limit holds for all files of the process,
  // and before the signal gets its old handling back.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  // This one fails before any writing, as the folder is missing, hence "Cannot create" where the
  // first says "Could not write". No file exists there, so no question is asked.
  chosen = nowhere;
  WriteAsciiListing(dialog, 0);

  ASSERT_EQ(messages.size(), 3u);  // the overwrite question, then the two failures
  EXPECT_EQ(messages[1].text, "Could not write the ASCII Data File\n" + existing +
                                  "\nFile too large\nThe file on the disk is unchanged.");
  EXPECT_EQ(messages[2].text, "Cannot create the ASCII Data File\n" + nowhere + "\nCannot open the folder " +
                                  (directory / "NO_SUCH_DIR").string() + ": No such file or directory");
  EXPECT_EQ(ReadAll(existing), "old listing");
  // Counts the folder's entries: OLD.LST alone. An unfinished new file left beside it by the
  // failed export would make two.
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(directory), {}).size(), 1u);  // nothing left behind
}

}  // namespace
