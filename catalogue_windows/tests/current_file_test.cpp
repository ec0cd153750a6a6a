// Which Tape Data File is current, through the tape list window and the real
// file prompts as a user answers them: the window's title, what Save writes
// to, and the files on the disk afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalogue/tables.h"
#include "catalogue_files/program_state.h"
#include "catalogue_files/tests/command_test_support.h"
#include "catalogue_windows/resources/resource_ids.h"
#include "catalogue_windows/tests/main_window_fixture.h"
#include "platform/window/window_testing.h"

namespace {

namespace wt = window_testing;
namespace fs = std::filesystem;
using command_test::Bytes;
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
    wt::ChooseMenuItem(mainWindow, command);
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
  EXPECT_EQ(Bytes(dir_ / "OLD.TP"), old);
  EXPECT_EQ(Bytes(dir_ / "BAD.TP"), damaged);
}

}  // namespace
