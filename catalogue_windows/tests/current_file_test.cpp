// Which Tape Data File is current, through the tape list window and the real
// file prompts as a user answers them: the window's title, what Save writes
// to, and the files on the disk afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalogue/tables.h"
#include "catalogue_files/program_state.h"
#include "catalogue_files/tests/command_test_support.h"
#include "catalogue_formats/tape_data_file.h"
#include "catalogue_windows/resources/resource_ids.h"
#include "catalogue_windows/tests/main_window_fixture.h"
#include "platform/window/window_testing.h"

namespace {

namespace wt = window_testing;
namespace fs = std::filesystem;
using test_support::ReadAll;
using main_window_test::Labels;
using main_window_test::WriteTapeFile;

class CurrentFileTest : public main_window_test::MainWindowTest {
 protected:
  // The next file prompt gets `choice` typed in (an empty choice: Cancel).
  void AnswerPrompt(const std::string& choice) {
    wt::WhenModal([this, choice](const wt::Modal& modal) {
      seen_.push_back(modal.kind + ": " + modal.title);
      if (choice.empty()) {
        wt::ClickButtonByText(modal, "Cancel");
      } else {
        wt::TypeFileName(modal, choice);
      }
    });
  }
  // The next message box is answered with `button`.
  void AnswerBox(const std::string& button) {
    wt::WhenModal([this, button](const wt::Modal& modal) {
      seen_.push_back(modal.kind + ": " + modal.text.substr(0, modal.text.find('\n')));
      wt::ClickButtonByText(modal, button);
    });
  }
  void Choose(int command) {
    wt::ChooseMenuItem(program.mainWindow, command);
    wt::Pump();
  }

  std::vector<std::string> seen_;  // the modals, in order
};

// Open empties the catalogue first; when the file then fails to read, no
// file is current and the title no longer names the one opened before.
TEST_F(CurrentFileTest, AFailedOpenLeavesNoFileNamedInTheTitle) {
  const std::string old = WriteTapeFile(dir_ / "OLD.TP", {"ALPHA", "BRAVO", "CHARLIE"});
  const std::string damaged("\x05\x00short", 7);
  std::ofstream(dir_ / "BAD.TP", std::ios::binary) << damaged;
  Start((dir_ / "OLD.TP").string());
  ASSERT_EQ(Title(), "Tape Data : OLD.TP");

  AnswerPrompt((dir_ / "BAD.TP").string());
  AnswerBox("OK");
  Choose(CMD_OPEN_TAPE_FILE);
  EXPECT_EQ(seen_, (std::vector<std::string>{"file: Open Tape Data File", "message: " + (dir_ / "BAD.TP").string()}));
  EXPECT_EQ(tapeCount, 0);
  EXPECT_EQ(Title(), "");
  EXPECT_EQ(ReadAll(dir_ / "OLD.TP"), old);
  EXPECT_EQ(ReadAll(dir_ / "BAD.TP"), damaged);
}

// Open empties the catalogue first. When it then reads no Tape Data File (its
// prompt cancelled, a file that is no tape listing, a listing read instead)
// no file is current: Save asks for a name as Save As does, and the file the
// emptied catalogue came from stays as it was. Merge keeps the current file.
TEST_F(CurrentFileTest, AfterAnOpenThatReadNoTapeDataFileSaveAsksForAName) {
  const fs::path oldFile = dir_ / "OLD.TP";
  const fs::path listing = dir_ / "WEEKLY.LST";
  fs::copy_file(fs::path(FORMATS_TESTDATA_DIR) / "listing_keldorin.lst", listing);
  std::ofstream(dir_ / "NOTES.TXT") << "not a tape listing\r\n";
  const std::string openTape = "file: Open Tape Data File", openListing = "file: Open ASCII Data File";
  const std::string refused = "message: Error Reading ASCII, Not a known type of file";
  struct Case {
    const char* what;
    int command;         // after OLD.TP is open
    std::string choice;  // typed into its prompt; empty: Cancel
    std::string saveAs;  // typed into Save's prompt; empty: Cancel; "-": no prompt
    std::vector<std::string> seen;
    std::string title;   // after the Save
  };
  const Case cases[] = {
      {"Open, cancelled", CMD_OPEN_TAPE_FILE, "", "", {openTape, openTape}, ""},
      {"Open of a file that is no listing", CMD_OPEN_LISTING, (dir_ / "NOTES.TXT").string(), "",
       {openListing, refused, openTape}, ""},
      {"Open of a listing, saved under a new name", CMD_OPEN_LISTING, listing.string(),
       (dir_ / "NEW.TP").string(), {openListing, openTape}, "Tape Data : NEW.TP"},
      {"Merge of a listing", CMD_MERGE_LISTING, listing.string(), "-", {openListing}, "Tape Data : OLD.TP"},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir_ / "NEW.TP");
    const std::string old = WriteTapeFile(oldFile, {"ALPHA", "BRAVO", "CHARLIE"});
    AnswerPrompt(oldFile.string());
    Choose(CMD_OPEN_TAPE_FILE);
    ASSERT_EQ(Title(), "Tape Data : OLD.TP");
    ASSERT_EQ(tapeCount, 3);

    seen_.clear();
    AnswerPrompt(c.choice);
    if (c.seen.size() > 1 && c.seen[1] == refused) AnswerBox("OK");
    Choose(c.command);
    const int tapes = tapeCount;
    if (c.saveAs != "-") AnswerPrompt(c.saveAs);
    Choose(CMD_SAVE);

    EXPECT_EQ(seen_, c.seen);
    EXPECT_EQ(Title(), c.title);
    if (c.saveAs == "-") {
      EXPECT_EQ(tapes, 4);
      EXPECT_EQ(fs::file_size(oldFile), old.size() + TapeDataFileSize(1, 2, 7) - kTapeCountBytes);  // the merged tape written in
    } else {
      EXPECT_EQ(ReadAll(oldFile), old);
    }
    EXPECT_EQ(fs::exists(dir_ / "NEW.TP"), !c.saveAs.empty() && c.saveAs != "-");
  }
}

// A relative name on the command line is the file in the directory the
// program started in, also once a prompt has moved to another directory:
// Save writes the file that was opened, and nothing in the other directory.
TEST_F(CurrentFileTest, ARelativeStartNameKeepsNamingItsFileAfterAPromptElsewhere) {
  const fs::path startDirectory = dir_ / "samples", elsewhere = dir_ / "elsewhere";
  fs::create_directories(startDirectory);
  fs::create_directories(elsewhere);
  WriteTapeFile(startDirectory / "SAMPLE.TP", {"ALPHA", "BRAVO", "CHARLIE"});
  fs::copy_file(fs::path(FORMATS_TESTDATA_DIR) / "listing_keldorin.lst", elsewhere / "WEEKLY.LST");
  fs::current_path(startDirectory);
  Start("SAMPLE.TP");
  ASSERT_EQ(Labels(), (std::vector<std::string>{"ALPHA", "BRAVO", "CHARLIE"}));

  AnswerPrompt((elsewhere / "WEEKLY.LST").string());
  Choose(CMD_MERGE_LISTING);
  ASSERT_EQ(fs::current_path(), elsewhere);  // the prompt moved there
  ASSERT_EQ(tapeCount, 4);
  Choose(CMD_SAVE);

  EXPECT_EQ(seen_, std::vector<std::string>{"file: Open ASCII Data File"});  // Save asked nothing
  EXPECT_EQ(Title(), "Tape Data : SAMPLE.TP");
  EXPECT_EQ(fs::file_size(startDirectory / "SAMPLE.TP"), TapeDataFileSize(4, 2, 7));
  EXPECT_FALSE(fs::exists(elsewhere / "SAMPLE.TP"));
}

// Names and paths of today's file systems: a listing named office-2024.lst
// four folders deep is read, the catalogue saved, opened again and
// exported there, and the title shows the file's name whole.
TEST_F(CurrentFileTest, LongNamesAndDeepPathsAreOpenedSavedAndExported) {
  const fs::path deep =
      dir_ / "first level folder" / "second level folder" / "third level folder" / "fourth level folder";
  fs::create_directories(deep);
  ASSERT_GT(deep.string().size(), 95u);
  fs::copy_file(fs::path(FORMATS_TESTDATA_DIR) / "listing_keldorin.lst", deep / "office-2024.lst");
  const std::string name =
      "catalogue of the office backup tapes of the year 2024, kept in the fire safe on the second floor.tp";
  Start();

  AnswerPrompt((deep / "office-2024.lst").string());
  Choose(CMD_OPEN_LISTING);
  ASSERT_EQ(tapeCount, 1);
  AnswerPrompt((deep / name).string());
  Choose(CMD_SAVE_AS_TAPE_FILE);
  EXPECT_EQ(Title(), "Tape Data : " + name);
  EXPECT_EQ(fs::file_size(deep / name), TapeDataFileSize(1, 2, 7));

  AnswerPrompt((deep / name).string());
  Choose(CMD_OPEN_TAPE_FILE);
  EXPECT_EQ(tapeCount, 1);
  EXPECT_EQ(Title(), "Tape Data : " + name);
  AnswerPrompt((deep / "office-2024 export.lst").string());
  Choose(CMD_SAVE_AS_LISTING);
  EXPECT_GT(fs::file_size(deep / "office-2024 export.lst"), 0u);

  // Every prompt took its name; nothing was refused.
  EXPECT_EQ(seen_, (std::vector<std::string>{"file: Open ASCII Data File", "file: Open Tape Data File",
                                             "file: Open Tape Data File", "file: Write ASCII Data File"}));
}

}  // namespace

// Another program (zendril-cli import, another Zendril) replaced the
// current file after it was opened: Save asks before writing over it, and
// Enter, the default, keeps what is on the disk. Yes writes, and a file that
// only Zendril itself wrote since is saved again without a question.
TEST_F(CurrentFileTest, SaveAsksBeforeOverwritingAFileChangedOnTheDisk) {
  const fs::path file = dir_ / "TAPES.TP";
  WriteTapeFile(file, {"ALPHA", "BRAVO"});
  Start(file.string());
  ASSERT_EQ(Labels(), (std::vector<std::string>{"ALPHA", "BRAVO"}));

  // Saved again unchanged on the disk: no question.
  Choose(CMD_SAVE);
  EXPECT_TRUE(seen_.empty());

  // Replaced by a new file as a save does, then rewritten in place with the
  // same size (only the time and the contents tell).
  const struct {
    const char* what;
    bool replace;
  } changes[] = {{"replaced", true}, {"rewritten in place", false}};
  for (const auto& change : changes) {
    SCOPED_TRACE(change.what);
    std::string outside;
    if (change.replace) {
      outside = WriteTapeFile(dir_ / "NEW.TP", {"ALPHA", "BRAVO", "IMPORTED"});
      fs::rename(dir_ / "NEW.TP", file);
    } else {
      const auto before = fs::last_write_time(file);
      outside = ReadAll(file);
      outside[2] = 'Z';
      std::ofstream(file, std::ios::binary | std::ios::in | std::ios::out) << outside;
      fs::last_write_time(file, before + std::chrono::seconds(2));
    }
    seen_.clear();
    wt::WhenModal([this](const wt::Modal& modal) {
      seen_.push_back(modal.kind + ": " + modal.text);
      wt::PressKey(nullptr, VK_RETURN);
    });
    Choose(CMD_SAVE);
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_NE(seen_[0].find("message: " + file.string() + "\n"), std::string::npos) << seen_[0];
    EXPECT_NE(seen_[0].find("changed on the disk since it was opened"), std::string::npos) << seen_[0];
    EXPECT_EQ(ReadAll(file), outside);  // No, the default

    // Asked again at the next Save; Yes writes the catalogue over it.
    seen_.clear();
    AnswerBox("Yes");
    Choose(CMD_SAVE);
    EXPECT_EQ(seen_.size(), 1u);
    EXPECT_EQ(fs::file_size(file), TapeDataFileSize(2, 0, 0));
    EXPECT_EQ(ReadAll(file).substr(2, 5), "ALPHA");

    // What Zendril wrote itself is what it now knows.
    seen_.clear();
    Choose(CMD_SAVE);
    EXPECT_TRUE(seen_.empty());
  }
}
