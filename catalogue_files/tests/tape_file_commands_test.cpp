// Open, Merge, the command-line open, Save and Save As through the real
// window layer: prompts answered through its seams, real files in a
// temporary directory, the operation dialog's title and lines as shown.
#include "catalogue_files/tape_file_commands.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/tests/catalogue_builder.h"
#include "catalogue_files/program_state.h"
#include "catalogue_formats/tape_data_file.h"
#include "catalogue_files/tests/command_test_support.h"
#include "platform/files/file_stamp.h"
#include "platform/files/writer_lock.h"
#include "platform/window/window_layer.h"
#include "platform/window/window_testing.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_catalogue;
using test_support::ReadAll;

// String ids for filters, file types and verbs are a base plus an index, so each kind of file or
// verb used by a command under test needs its own entry here. A test that reaches a new message or
// verb must add its id to this list.
ResourceModule TestResources() {
  return {{command_test::OperationDialog()},
          {},
          command_test::Strings({IDS_APP_NAME, IDS_FILTER_FIRST + kTapeDataFile, IDS_FILTER_FIRST + kAsciiDataFile, IDS_TYPE_FIRST + kTapeDataFile, IDS_TYPE_FIRST + kAsciiDataFile, IDS_OVERWRITE, IDS_VERB_FIRST + kVerbOpen, IDS_VERB_FIRST + kVerbSave, IDS_VERB_FIRST + kVerbWrite, IDS_VERB_FIRST + kVerbRead, IDS_TAPE_DATA}),
          {}};
}

// The commands work on globals (`program`, `tapeTable`, `tapeCount`), so the fixture resets
// `program` on both sides of each test and steers the commands only through the answers to their
// dialogs. Tests change `nextChoice_` and `answer_` after SetUp and count on the installed
// handlers seeing the new values.
class TapeFileCommands : public testing::Test {
 protected:
  void SetUp() override {
    // The reset comes before `appInstance` is stored, since both touch the same `program` object.
    ResetProgramState();
    program.appInstance = command_test::StartProgram(TestResources());
    dialog_ = CreateDialog(program.appInstance, "General_Dlg", nullptr, command_test::QuietDialog);
    ASSERT_NE(dialog_, nullptr);
    // The handler captures this fixture, so it must not outlive it; TearDown takes it out again.
    // The counter lets a test prove that a command asked for no file name.
    command_test::AnswerFileDialogs([this](const std::string&) { ++fileDialogs_; }, nextChoice_);
    command_test::AnswerMessageBoxes(messages_, answer_);
  }
  void TearDown() override {
    // Done first, while the members that the handlers use still exist.
    command_test::StopAnswering();
    DestroyWindow(dialog_);
    ResetProgramState();
  }

  void Choose(const fs::path& path) { nextChoice_ = path.string(); }
  // An empty choice stands for a file dialog that the user cancelled.
  void Cancel() { nextChoice_.clear(); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  std::string Line(int id) const { return window_testing::ItemText(dialog_, id); }
  std::string Title() const { return window_testing::Text(dialog_); }

  // Two tapes, one volume and two entries in all, which is where the `TapeDataFileSize(2, 1, 2)`
  // in the tests comes from. Changing this catalogue means changing those three counts. SECOND has
  // no volumes, so a tape without any is covered as well.
  static void AddTwoTapes() {
    AddTape("FIRST", "note", {{"C DRIVE", 100, {Entry("DOS", 1, true), Entry("A.BAT", 2, false, 100, 3, 4, 94, 5, 6)}}});
    AddTape("SECOND", "", {});
  }
  // Files in the test folder other than the ones named: left-over new files
  // (the writers' lock files stay beside their catalogues).
  std::vector<std::string> OtherFiles(std::vector<std::string> known) const {
    std::vector<std::string> others;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(".") && name.ends_with(".lock")) continue;
      // Whatever is left counts, folders included. The order of a directory listing is
      // unspecified, so callers should test for emptiness or sort first.
      if (std::find(known.begin(), known.end(), name) == known.end()) others.push_back(name);
    }
    return others;
  }

  // Must stay above `dir_`, which is initialised from it: members are built in the order of their
  // declaration.
  test_support::TempDir temp_{"tape_file_commands_"};
  const fs::path dir_ = temp_.path();
  HWND dialog_ = nullptr;
  std::string nextChoice_;
  int fileDialogs_ = 0;
  // Questions are answered with Yes unless a test sets IDNO before it runs the command.
  int answer_ = IDYES;
  std::vector<std::string> messages_;
};

TEST_F(TapeFileCommands, SaveAsThenOpenGivesTheCatalogueBack) {
  AddTwoTapes();
  // Taken before the save, so that it can be compared after the catalogue has been emptied and
  // read back.
  const std::string want = CatalogueDigest();
  Choose(Path("NEW.TP"));
  WriteTapeFile(dialog_, true);
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(Title(), "Save Tape Data File");
  EXPECT_EQ(Line(kProgressWhat), "Write Tape Data : NEW.TP");
  // The line still shows the last tape written, SECOND, because nothing clears it when the save
  // ends.
  EXPECT_EQ(Line(kProgressTape), "Tape Label : SECOND");
  EXPECT_STREQ(program.tapeFileTitle, "NEW.TP");
  EXPECT_EQ(std::string(program.tapeFilePath), Path("NEW.TP"));
  EXPECT_TRUE(program.tapeFileNamed);
  EXPECT_EQ(fs::file_size(Path("NEW.TP")), TapeDataFileSize(2, 1, 2));

  // Without this the digest would match even if Open read nothing. `nextChoice_` still holds
  // NEW.TP, so Open picks the file just saved.
  DeleteAllTapes();
  ReadTapeFile(dialog_, kReadOpen);
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(Title(), "Read Tape Data File");
  EXPECT_EQ(Line(kProgressWhat), "Read Tape Data : NEW.TP");
  EXPECT_EQ(CatalogueDigest(), want);
}

TEST_F(TapeFileCommands, SaveWritesTheCurrentFileWithoutAsking) {
  AddTwoTapes();
  // Path, title and flag are set by hand to put the program in the state of having a current file,
  // without running Open first.
  std::snprintf(program.tapeFilePath, sizeof program.tapeFilePath, "%s", Path("CUR.TP").c_str());
  std::strcpy(program.tapeFileTitle, "CUR.TP");
  program.tapeFileNamed = true;
  WriteTapeFile(dialog_, false);
  EXPECT_EQ(fileDialogs_, 0);
  EXPECT_EQ(fs::file_size(Path("CUR.TP")), TapeDataFileSize(2, 1, 2));
  EXPECT_TRUE(OtherFiles({"CUR.TP"}).empty());
}

// While another writer holds the current file (zendril-cli importing into
// it), Save says who at once and writes nothing; once it lets go, Save saves.
TEST_F(TapeFileCommands, SaveWhileAnotherWriterHoldsTheFileWritesNothing) {
  AddTwoTapes();
  // The temporary stream closes at the end of the statement, so the bytes are on the disk before
  // the lock is taken. `tapeFileStamp` stays as the reset left it, and the second save below
  // expects no question about a changed file.
  std::ofstream(Path("CUR.TP"), std::ios::binary) << "theirs";
  std::snprintf(program.tapeFilePath, sizeof program.tapeFilePath, "%s", Path("CUR.TP").c_str());
  std::strcpy(program.tapeFileTitle, "CUR.TP");
  program.tapeFileNamed = true;
  WriterLock theirs;
  std::string error;
  // The lock is taken inside this same process, so it has to shut out a second holder there too. A
  // wait of zero milliseconds means it is had at once or not at all.
  ASSERT_TRUE(theirs.Take(Path("CUR.TP"), std::chrono::milliseconds(0), &error)) << error;
  WriteTapeFile(dialog_, false);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_TRUE(messages_[0].starts_with("Cannot save the Tape Data File\n" + Path("CUR.TP") + "\nIn use by "))
      << messages_[0];
  // The holder named in the message is this test itself, hence its own process id.
  EXPECT_TRUE(messages_[0].ends_with("(process " + std::to_string(::getpid()) +
                                     ").\nThe file on the disk is unchanged."))
      << messages_[0];
  EXPECT_EQ(ReadAll(Path("CUR.TP")), "theirs");

  theirs.Release();
  messages_.clear();
  WriteTapeFile(dialog_, false);
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(fs::file_size(Path("CUR.TP")), TapeDataFileSize(2, 1, 2));
}

// Save holds the writers' lock from before it compares the file on the disk
// with what it read until the replace: while it asks whether to overwrite a
// changed file, no other writer can change the file again.
TEST_F(TapeFileCommands, SaveAsksAboutAChangedFileWhileHoldingTheLock) {
  AddTwoTapes();
  std::ofstream(Path("CUR.TP"), std::ios::binary) << "read";
  std::snprintf(program.tapeFilePath, sizeof program.tapeFilePath, "%s", Path("CUR.TP").c_str());
  std::strcpy(program.tapeFileTitle, "CUR.TP");
  program.tapeFileNamed = true;
  // The stamp is taken while the file holds the 4 bytes "read"; the next line replaces them with
  // 13 others, so the stamp no longer fits the file when Save compares them.
  program.tapeFileStamp = StampOf(program.tapeFilePath);
  std::ofstream(Path("CUR.TP"), std::ios::binary) << "changed since";

  bool othersLockedOut = false;
  // Replaces the fixture's handler for this test. The attempt on the lock runs while the question
  // is open, and it must not wait: the save that holds the lock cannot go on until this handler
  // returns. If no question came, `othersLockedOut` would stay false and the test would fail.
  window_testing::AnswerMessageBoxes([&](const std::string& text, const std::string&, UINT) {
    messages_.push_back(text);
    WriterLock theirs;
    std::string error;
    othersLockedOut = !theirs.Take(Path("CUR.TP"), std::chrono::milliseconds(0), &error);
    return IDYES;
  });
  WriteTapeFile(dialog_, false);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("changed on the disk since it was opened"), std::string::npos) << messages_[0];
  EXPECT_TRUE(othersLockedOut);
  EXPECT_EQ(fs::file_size(Path("CUR.TP")), TapeDataFileSize(2, 1, 2));
}

// After a Merge in a run without a current file, Save has no path: it asks.
TEST_F(TapeFileCommands, SaveWithoutAPathAsks) {
  AddTwoTapes();
  // The flag is set but the path is empty, and Save still asks: the path decides, not the flag.
  // The failed saves below show the reverse, a path without the flag, where Save goes straight to
  // that path.
  program.tapeFileNamed = true;
  Choose(Path("ASKED.TP"));
  WriteTapeFile(dialog_, false);
  EXPECT_EQ(fileDialogs_, 1);
  EXPECT_TRUE(fs::exists(Path("ASKED.TP")));
  EXPECT_STREQ(program.tapeFileTitle, "ASKED.TP");
}

TEST_F(TapeFileCommands, CancelAndNoLeaveEverythingAsItWas) {
  AddTwoTapes();
  std::ofstream(Path("OLD.TP"), std::ios::binary) << "old bytes";
  std::strcpy(program.tapeFileTitle, "PREV.TP");
  const std::string title = program.tapeFileTitle;

  Cancel();
  WriteTapeFile(dialog_, true);
  // From here the file dialog gives a name and the overwrite question is refused, a later way out
  // than the cancelled dialog above.
  answer_ = IDNO;
  Choose(Path("OLD.TP"));
  WriteTapeFile(dialog_, true);
  Cancel();
  ReadTapeFile(dialog_, kReadMerge);

  EXPECT_EQ(messages_.size(), 1u);  // the overwrite question, nothing else
  EXPECT_EQ(ReadAll(Path("OLD.TP")), "old bytes");
  EXPECT_EQ(program.tapeFileTitle, title);
  EXPECT_FALSE(program.tapeFileNamed);
  EXPECT_EQ(tapeCount, 2);
}

TEST_F(TapeFileCommands, SaveAsOverAnExistingFileAfterYes) {
  AddTwoTapes();
  std::ofstream(Path("OLD.TP"), std::ios::binary) << "old bytes";
  Choose(Path("OLD.TP"));
  WriteTapeFile(dialog_, true);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "File exist, Overwrite file");
  EXPECT_EQ(fs::file_size(Path("OLD.TP")), TapeDataFileSize(2, 1, 2));
}

// Saves that cannot be made: the old file stays whole, the current file and
// the flag stay as they were, and the message names the file and the reason.
TEST_F(TapeFileCommands, FailedSavesKeepTheOldFile) {
  // 3000 entries make a file well past the 4096-byte limit of the last case, so that write breaks
  // off partway.
  AddTape("BIG", "", {{"V", 0, std::vector<DirFileFields>(3000, Entry("F", 1, false, 1))}});
  std::ofstream(Path("OLD.TP"), std::ios::binary) << "old bytes";

  // The reasons are the system's own error texts. A limit on file size stands in for a full disk,
  // which is why that case expects "File too large".
  const struct {
    const char* what;
    std::string path;
    rlim_t fileSizeLimit;  // 0: none
    const char* reason;
  } cases[] = {
      {"no such directory", Path("MISSING/NEW.TP"), 0, "No such file or directory"},
      {"a directory", dir_.string(), 0, "Is a directory"},
      {"disk full", Path("OLD.TP"), 4096, "File too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    messages_.clear();
    std::snprintf(program.tapeFilePath, sizeof program.tapeFilePath, "%s", c.path.c_str());
    std::strcpy(program.tapeFileTitle, "KEPT.TP");
    program.tapeFileNamed = false;

    {
      // The inner block keeps the limit to the save alone, so the checks and the test's own output
      // run without it.
      const command_test::FileSizeLimit limit(c.fileSizeLimit);
      WriteTapeFile(dialog_, false);
    }

    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find(c.path), std::string::npos) << messages_[0];
    EXPECT_NE(messages_[0].find(c.reason), std::string::npos) << messages_[0];
    // Checked in every case, though only the last one saves over OLD.TP.
    EXPECT_EQ(ReadAll(Path("OLD.TP")), "old bytes");
    EXPECT_EQ(std::string(program.tapeFilePath), c.path);
    EXPECT_STREQ(program.tapeFileTitle, "KEPT.TP");
    EXPECT_FALSE(program.tapeFileNamed);
    // A save that fails halfway must also remove the new file it had begun beside the old one.
    EXPECT_TRUE(OtherFiles({"OLD.TP"}).empty());
  }
}

TEST_F(TapeFileCommands, MergeAppendsAndKeepsTheCurrentFile) {
  AddTwoTapes();
  AddTape("THIRD", "", {});
  std::ostringstream three;
  NoProgress progress;
  // Writes the catalogue straight to a string, past the Save command, so path, title and flag in
  // `program` stay untouched before the merge.
  ASSERT_TRUE(WriteTapeData(three, progress));
  std::ofstream(Path("THREE.TP"), std::ios::binary) << three.str();
  DeleteAllTapes();
  AddTape("OLD 1", "", {});
  AddTape("OLD 2", "", {});
  std::strcpy(program.tapeFileTitle, "CUR.TP");
  std::strcpy(program.tapeFilePath, "/somewhere/CUR.TP");

  Choose(Path("THREE.TP"));
  ReadTapeFile(dialog_, kReadMerge);
  EXPECT_TRUE(messages_.empty());
  // Two tapes present plus three merged make five; the merged ones follow at indexes 2 to 4. The
  // ASSERT stops the test before `tapeTable[4]` is read from a shorter table.
  ASSERT_EQ(tapeCount, 5);
  EXPECT_STREQ(tapeTable[2].label, "FIRST");
  EXPECT_STREQ(tapeTable[4].label, "THIRD");
  EXPECT_STREQ(program.tapeFileTitle, "CUR.TP");
  EXPECT_STREQ(program.tapeFilePath, "/somewhere/CUR.TP");
  // A merge sets the flag although it leaves path and title alone, so the flag does not mean that
  // the current file was just read.
  EXPECT_TRUE(program.tapeFileNamed);
}

TEST_F(TapeFileCommands, CommandLineOpenReadsTheNamedFile) {
  AddTwoTapes();
  std::ostringstream bytes;
  NoProgress progress;
  ASSERT_TRUE(WriteTapeData(bytes, progress));
  std::ofstream(Path("START.TP"), std::ios::binary) << bytes.str();
  DeleteAllTapes();
  // Only the path is filled in, as the command line would give it; the title expected below has to
  // be derived from it by the command.
  std::snprintf(program.tapeFilePath, sizeof program.tapeFilePath, "%s", Path("START.TP").c_str());
  ReadTapeFile(dialog_, kReadCommandLine);
  EXPECT_EQ(fileDialogs_, 0);
  EXPECT_EQ(tapeCount, 2);
  EXPECT_STREQ(program.tapeFileTitle, "START.TP");
  EXPECT_TRUE(program.tapeFileNamed);
}

// A new name is a new, empty catalogue file; no message.
TEST_F(TapeFileCommands, OpeningANewNameStartsAnEmptyCatalogue) {
  Choose(Path("FRESH.TP"));
  ReadTapeFile(dialog_, kReadOpen);
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(fs::exists(Path("FRESH.TP")));
  EXPECT_EQ(tapeCount, 0);
  EXPECT_STREQ(program.tapeFileTitle, "FRESH.TP");
  EXPECT_TRUE(program.tapeFileNamed);
}

TEST_F(TapeFileCommands, DamagedOrUnreadableFilesAreReported) {
  AddTwoTapes();
  std::ostringstream bytes;
  NoProgress progress;
  ASSERT_TRUE(WriteTapeData(bytes, progress));
  // Only the first 150 bytes are kept, so the file begins properly and then breaks off.
  std::ofstream(Path("CUT.TP"), std::ios::binary) << bytes.str().substr(0, 150);
  fs::create_directories(Path("FOLDER.TP"));
  const std::string before = CatalogueDigest();

  const struct {
    const char* what;
    std::string path;
    TapeFileReadKind kind;
    const char* text;
  } cases[] = {
      {"merge of a cut file", Path("CUT.TP"), kReadMerge, "is damaged or is no Tape Data File"},
      {"merge of a folder", Path("FOLDER.TP"), kReadMerge, "Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    messages_.clear();
    std::strcpy(program.tapeFileTitle, "CUR.TP");
    std::strcpy(program.tapeFilePath, "/somewhere/CUR.TP");
    Choose(c.path);
    ReadTapeFile(dialog_, c.kind);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find(c.path), std::string::npos) << messages_[0];
    EXPECT_NE(messages_[0].find(c.text), std::string::npos) << messages_[0];
    // A merge that fails partway must leave no tape behind: the catalogue has to equal the one
    // before it, not merely keep its old tapes.
    EXPECT_EQ(CatalogueDigest(), before);
    EXPECT_STREQ(program.tapeFileTitle, "CUR.TP");
    EXPECT_STREQ(program.tapeFilePath, "/somewhere/CUR.TP");
    // Unlike the merge that succeeds, a failed one leaves the flag unset.
    EXPECT_FALSE(program.tapeFileNamed);
  }

  // Open had emptied the catalogue; a damaged file leaves it empty and no
  // current file, so that a later Save asks for a name.
  DeleteAllTapes();
  // The last case above left its message here, which would spoil the count below.
  messages_.clear();
  Choose(Path("CUT.TP"));
  ReadTapeFile(dialog_, kReadOpen);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(tapeCount, 0);
  // No tapes means no table at all, a null pointer rather than an empty allocation, even after a
  // read that broke off.
  EXPECT_EQ(tapeTable, nullptr);
  EXPECT_STREQ(program.tapeFilePath, "");
  // The damaged file itself is not rewritten or emptied by the failed Open, in contrast to a new
  // name, for which Open creates a file.
  EXPECT_EQ(ReadAll(Path("CUT.TP")), bytes.str().substr(0, 150));
}

}  // namespace
