// Tests of the file-name prompts: the chooser's title, filter pairs, flags
// and buffers, the overwrite question, and the empty file that the Tape Data
// File prompt leaves; one test drives the real file dialog and message box.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "catalogue_files/file_prompts.h"
#include "catalogue_files/program_state.h"
#include "catalogue_files/tests/command_test_support.h"
#include "platform/window/window_layer.h"
#include "platform/window/window_testing.h"

namespace {

namespace wt = window_testing;
namespace fs = std::filesystem;

// The prompts' part of the program's string table.
const ResourceModule& Prompts() {
  // Built on the first call, which comes from SetUp, so an id that Strings cannot find is reported
  // as a failure of the running test. Being static, the table outlives each test that starts an
  // instance with it.
  static const ResourceModule module = {
      {}, {}, command_test::Strings({IDS_APP_NAME, IDS_FILTER_FIRST + kTapeDataFile, IDS_FILTER_FIRST + kAsciiDataFile, IDS_TYPE_FIRST + kTapeDataFile, IDS_TYPE_FIRST + kAsciiDataFile, IDS_OVERWRITE, IDS_VERB_FIRST + kVerbOpen, IDS_VERB_FIRST + kVerbCreate, IDS_VERB_FIRST + kVerbSave, IDS_VERB_FIRST + kVerbSaveAs, IDS_VERB_FIRST + kVerbWrite, IDS_VERB_FIRST + kVerbMerge, IDS_VERB_FIRST + kVerbRead, IDS_NAME_TOO_LONG}), {}};
  return module;
}

// The filter list as pairs of texts, read up to its two NULs.
std::vector<std::string> FilterTexts(const char* filter) {
  std::vector<std::string> texts;
  // Steps over one text and its NUL at a time; an empty text ends the list. "A\0*.a\0B\0*.*\0\0"
  // gives the four texts A, *.a, B and *.*. A list without the second closing NUL would be read
  // past its end.
  for (const char* p = filter; *p != '\0'; p += std::strlen(p) + 1) texts.emplace_back(p);
  return texts;
}

using test_support::ReadAll;

// What the chooser was given.
struct Prompt {
  // Copies, not pointers: the texts in the OPENFILENAME belong to the code that shows the prompt
  // and need not outlive the call.
  std::string title, initialName;
  std::vector<std::string> filters;
  DWORD flags = 0, filterIndex = 0;
  // Whether the chooser got such a pointer at all; the texts themselves are not kept.
  bool defaultExtension = false, initialDirectory = false;
  HWND owner = nullptr;
};

// The tests call the prompt functions directly and look at what arrives at the window layer.
// ChooseWith puts a chooser there that records into `prompts`, and the boxes go to `questions` as
// "text|caption|style" lines. Neither list empties itself, so a test that loops over cases clears
// them.
class FilePromptsTest : public testing::Test {
 protected:
  void SetUp() override {
    // The reset comes before StartProgram, which sets program.appName; that name is the caption
    // "Zendril" expected in the boxes.
    ResetProgramState();
    program.appInstance = command_test::StartProgram(Prompts());
    // `answer` is held by reference, so a test changes the reply to later Yes/No questions just by
    // assigning to it.
    command_test::AnswerMessageBoxes([this](const command_test::Message& m) { questions.push_back(m.Line()); },
                                     answer);
  }

  // The answering functions hold `this` and a reference to `answer`, so they must be gone before
  // the fixture is destroyed.
  void TearDown() override { command_test::StopAnswering(); }

  // The chooser records what it was given and chooses `path` (nothing for
  // an empty path: cancelled).
  void ChooseWith(const std::string& path) {
    // `path` is captured by value because callers pass temporaries and the chooser runs later,
    // when the prompt opens.
    wt::AnswerFileDialogs([this, path](OPENFILENAME* dialog) {
      Prompt prompt;
      prompt.title = dialog->lpstrTitle;
      prompt.initialName = dialog->lpstrFile;
      prompt.filters = FilterTexts(dialog->lpstrFilter);
      prompt.flags = dialog->Flags;
      prompt.filterIndex = dialog->nFilterIndex;
      prompt.defaultExtension = dialog->lpstrDefExt != nullptr;
      prompt.initialDirectory = dialog->lpstrInitialDir != nullptr;
      prompt.owner = dialog->hwndOwner;
      prompts.push_back(prompt);
      // Choosing comes last because it writes into lpstrFile, the same buffer the initial name was
      // read from above.
      return command_test::Choose(dialog, path);
    });
  }

  // Must stay declared before `directory`, which is initialised from it; the folder then lasts as
  // long as the fixture.
  test_support::TempDir temp{"prompts_"};
  const fs::path directory = temp.path();
  std::vector<Prompt> prompts;
  std::vector<std::string> questions;
  int answer = IDYES;
  // Both buffers start filled, so a test can tell a buffer that was emptied or replaced from one
  // that was left alone.
  char name[kFileNameSize] = "OLD.TP";
  char path[kFilePathSize] = "/old/OLD.TP";
};

TEST_F(FilePromptsTest, TitleAndFilterPairsComeFromTheStringTable) {
  const std::vector<std::string> tapeFilters = {"Tape Data File (*.Tp)", "*.Tp", "All Files (*.*)", "*.*"};
  const std::vector<std::string> listingFilters = {"ASCII Data File (*.LST *.Txt)", "*.LST *.Txt",
                                                   "All Files (*.*)", "*.*"};
  struct Case {
    int kind, verb;
    std::string title;
    std::vector<std::string> filters;
  };
  // A title is the verb's text followed by the kind's: kVerbWrite with kAsciiDataFile gives "Write
  // ASCII Data File". The filters depend on the kind alone, as the two Open cases show.
  const Case cases[] = {
      {kTapeDataFile, kVerbOpen, "Open Tape Data File", tapeFilters},
      {kAsciiDataFile, kVerbOpen, "Open ASCII Data File", listingFilters},
      {kAsciiDataFile, kVerbWrite, "Write ASCII Data File", listingFilters},
      {kTapeDataFile, kVerbRead, "Read Tape Data File", tapeFilters},
  };
  // Cancelling is enough here: the prompt is recorded before the choice is made, and the result is
  // 0 in all the cases.
  ChooseWith("");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    prompts.clear();
    EXPECT_EQ(askFileName(nullptr, program.appInstance, c.kind, name, sizeof name, path, sizeof path, 0, c.verb), 0);
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].title, c.title);
    EXPECT_EQ(prompts[0].filters, c.filters);
    // Filter indexes count from 1, so this selects the kind's own pattern and not "All Files".
    EXPECT_EQ(prompts[0].filterIndex, 1u);
    // The directory must exist; the file need not; no extension is added;
    // the dialog opens where the last one was left.
    EXPECT_EQ(prompts[0].flags, OFN_PATHMUSTEXIST | OFN_HIDEREADONLY);
    EXPECT_FALSE(prompts[0].defaultExtension);
    EXPECT_FALSE(prompts[0].initialDirectory);
  }
}

TEST_F(FilePromptsTest, KeepDecidesTheInitialNameAndTheResultFillsBothBuffers) {
  const std::string chosen = (directory / "NOTES").string();
  ChooseWith(chosen);
  // The 1 before the verb is `keep`: the old path is offered as the initial name, in full and not
  // just its last part.
  EXPECT_NE(askFileName(nullptr, program.appInstance, kAsciiDataFile, name, sizeof name, path, sizeof path, 1, kVerbWrite), 0);
  EXPECT_EQ(prompts.at(0).initialName, "/old/OLD.TP");
  EXPECT_EQ(std::string(path), chosen);
  EXPECT_STREQ(name, "NOTES");

  // A name the chooser gives without its directory becomes a whole path.
  const fs::path here = fs::current_path();
  // The working directory belongs to the whole process. It is moved so that the bare name "NOTES"
  // resolves into the temporary folder, and put back right after the call, before that folder is
  // removed.
  fs::current_path(directory);
  ChooseWith("NOTES");
  EXPECT_NE(askFileName(nullptr, program.appInstance, kAsciiDataFile, name, sizeof name, path, sizeof path, 0, kVerbWrite), 0);
  fs::current_path(here);
  EXPECT_EQ(std::string(path), chosen);
  EXPECT_STREQ(name, "NOTES");

  // keep = 0: both buffers are emptied before the dialog, and stay empty
  // when it is cancelled.
  ChooseWith("");
  std::strcpy(path, "/old/OLD.TP");
  std::strcpy(name, "OLD.TP");
  EXPECT_EQ(askFileName(nullptr, program.appInstance, kAsciiDataFile, name, sizeof name, path, sizeof path, 0, kVerbWrite), 0);
  // Index 2 because `prompts` is not cleared in this test: this is its third call of askFileName.
  EXPECT_EQ(prompts.at(2).initialName, "");
  EXPECT_STREQ(path, "");
  EXPECT_STREQ(name, "");
}

// The program's buffers take the names and paths of today's file systems;
// a choice that does not fit a caller's buffers is refused with a message.
TEST_F(FilePromptsTest, LongNamesAndPathsAreTakenAndOnlyWhatDoesNotFitIsRefused) {
  // The folder of 120 d's is never created. That works because the answered chooser does not look
  // at the disk; the real dialog is told to require an existing directory.
  const std::string deep = (directory / std::string(120, 'd') / "office-2024.lst").string();
  ChooseWith(deep);
  EXPECT_NE(askFileName(nullptr, program.appInstance, kAsciiDataFile, name, sizeof name, path, sizeof path, 0, kVerbOpen), 0);
  EXPECT_EQ(std::string(path), deep);
  EXPECT_STREQ(name, "office-2024.lst");
  EXPECT_TRUE(questions.empty());

  // Room for 12 characters and the closing NUL here, and for 95 and the NUL in the path below. The
  // two cases each go past one of these limits.
  char smallName[13];
  char smallPath[96];
  struct Case {
    const char* name;
    std::string path;
  };
  // The first path has 1 + 100 + 5 = 106 characters, while its name A.TP would fit. In the second,
  // LONGER_NAME.TP has 14 characters, two more than the name buffer takes.
  const Case cases[] = {
      {"path over 95 characters", "/" + std::string(100, 'd') + "/A.TP"},
      {"name over 12 characters", (directory / "LONGER_NAME.TP").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    questions.clear();
    ChooseWith(c.path);
    std::strcpy(smallPath, "/old/OLD.TP");
    // `keep` is 1 so that the old path can be checked afterwards; with 0 the buffers would be
    // emptied before the dialog and a refusal would look like a cancel.
    EXPECT_EQ(askFileName(nullptr, program.appInstance, kTapeDataFile, smallName, sizeof smallName, smallPath,
                          sizeof smallPath, 1, 0),
              0);
    ASSERT_EQ(questions.size(), 1u);
    const std::string tooLong = command_test::Strings({IDS_NAME_TOO_LONG})[0].text;
    // rfind from position 0 tests for a beginning, which leaves the box's style open. The message
    // must hold the whole chosen path, so the chooser has to be given more room than the caller's
    // 96 bytes, or Choose would cut the path short.
    EXPECT_EQ(questions[0].rfind(tooLong + c.path + "|Zendril|", 0), 0u) << questions[0];
    EXPECT_STREQ(smallPath, "/old/OLD.TP");  // untouched
  }
}

TEST_F(FilePromptsTest, WithoutAFilterTextNothingIsShown) {
  // The title's two texts are there but the filter text is not, so the missing filter is what
  // stops the prompt.
  static const ResourceModule noFilters = {{}, {}, command_test::Strings({IDS_TYPE_FIRST + kTapeDataFile, IDS_VERB_FIRST + kVerbOpen}), {}};
  program.appInstance = wt::StartInstance(noFilters);
  // A chooser that would accept stays in place: if the prompt were shown after all, it would be
  // recorded and the result would not be 0.
  ChooseWith("/tmp/X");
  EXPECT_EQ(askFileName(nullptr, program.appInstance, kTapeDataFile, name, sizeof name, path, sizeof path, 0, kVerbOpen), 0);
  EXPECT_TRUE(prompts.empty());
}

TEST_F(FilePromptsTest, OverwriteIsAskedOnlyForAnExistingFile) {
  const fs::path existing = directory / "OLD.LST";
  std::ofstream(existing) << "old listing";
  struct Case {
    const char* name;
    fs::path path;
    int answer;
    bool goOn;
    bool asked;
  };
  // The new name is paired with the answer No on purpose: a question asked by mistake would then
  // turn the result to false as well.
  const Case cases[] = {
      {"new name: no question", directory / "NEW.LST", IDNO, true, false},
      {"existing, Yes", existing, IDYES, true, true},
      {"existing, No", existing, IDNO, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    questions.clear();
    answer = c.answer;
    EXPECT_EQ(confirmOverwrite(c.path.c_str()), c.goOn);
    if (c.asked) {
      ASSERT_EQ(questions.size(), 1u);
      EXPECT_EQ(questions[0], "File exist, Overwrite file|Zendril|" + std::to_string(MB_ICONQUESTION | MB_YESNO));
    } else {
      EXPECT_TRUE(questions.empty());
    }
  }
  // Yes has been answered by now too, so this shows that confirmOverwrite merely asks and leaves
  // the file as it is.
  EXPECT_EQ(ReadAll(existing), "old listing");
}

TEST_F(FilePromptsTest, ChooseDataFilePreparesTheFile) {
  struct Case {
    const char* name;
    std::string fileName;
    // Null and "" differ: null means no file, "" a file without content. The same holds for
    // `after`.
    const char* before;  // null: no file there
    int mode;
    int answer;
    int result;
    const char* after;  // null: no file there
    bool asked;
  };
  const Case cases[] = {
      {"reading a new name leaves an empty file", "NEW.TP", nullptr, kFileToRead, IDYES, 1, "", false},
      {"reading an existing file leaves it alone", "OLD.TP", "catalogue", kFileToRead, IDYES, 1, "catalogue", false},
      {"writing a new name creates it empty", "NEW.TP", nullptr, kFileToWrite, IDYES, 1, "", false},
      // The save replaces the old file only once the new one is complete.
      {"writing over a file, Yes, keeps it until the save", "OLD.TP", "catalogue", kFileToWrite, IDYES, 1, "catalogue",
       true},
      {"writing over a file, No", "OLD.TP", "catalogue", kFileToWrite, IDNO, 0, "catalogue", true},
      {"cancelled", "", nullptr, kFileToWrite, IDYES, 0, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case from an empty folder, since OLD.TP and NEW.TP are used by several cases.
    // This removes the temporary folder itself, so it has to be made again.
    fs::remove_all(directory);
    fs::create_directories(directory);
    // The cancelled case has no name of its own; NONE.TP stands in so that the check below has a
    // path at which no file may appear.
    const fs::path file = directory / (c.fileName.empty() ? "NONE.TP" : c.fileName);
    if (c.before) std::ofstream(file, std::ios::binary) << c.before;
    questions.clear();
    prompts.clear();
    answer = c.answer;
    ChooseWith(c.fileName.empty() ? "" : file.string());
    // Cleared so that a path left by the case before cannot pass for this case's result.
    path[0] = '\0';
    EXPECT_EQ(chooseDataFile(kTapeDataFile, name, sizeof name, path, sizeof path, c.mode), c.result);
    ASSERT_EQ(prompts.size(), 1u);
    // The title says Open in both modes, for a file to write as well.
    EXPECT_EQ(prompts[0].title, "Open Tape Data File");
    // chooseDataFile takes no window from its caller; the prompt is owned by whichever window is
    // active.
    EXPECT_EQ(prompts[0].owner, GetActiveWindow());
    EXPECT_EQ(questions.size(), c.asked ? 1u : 0u);
    if (c.after) {
      ASSERT_TRUE(fs::exists(file));
      EXPECT_EQ(ReadAll(file), c.after);
    } else {
      EXPECT_FALSE(fs::exists(file));
    }
    if (c.result == 1) {
      EXPECT_EQ(std::string(path), file.string());
      EXPECT_EQ(std::string(name), c.fileName);
    }
  }
}

// As a user would: the real file dialog, typed into, and the real question.
TEST_F(FilePromptsTest, TheRealDialogTakesATypedNameAsItIsAndRemembersTheDirectory) {
  // Takes out the answers installed by SetUp, so that real windows open from here on.
  wt::AnswerFileDialogs(nullptr);
  wt::AnswerMessageBoxes(nullptr);
  const fs::path target = directory / "NOTES";
  std::ofstream(target) << "kept";

  wt::Modal seen;
  // Registered before the call, because askFileName does not return until the dialog is closed;
  // the callback does the typing meanwhile.
  wt::WhenModal([&](const wt::Modal& modal) {
    seen = modal;
    wt::TypeFileName(modal, target.string());
  });
  ASSERT_NE(askFileName(nullptr, program.appInstance, kAsciiDataFile, name, sizeof name, path, sizeof path, 0, kVerbWrite), 0);
  EXPECT_EQ(seen.kind, "file");
  EXPECT_EQ(seen.title, "Write ASCII Data File");
  EXPECT_EQ(std::string(path), target.string());
  EXPECT_STREQ(name, "NOTES");  // no extension added

  wt::WhenModal([&](const wt::Modal& modal) {
    seen = modal;
    wt::ClickButtonByText(modal, "No");
  });
  // `path` is what the real dialog filled in above, an existing file, so the question is bound to
  // appear.
  EXPECT_FALSE(confirmOverwrite(path));
  EXPECT_EQ(seen.kind, "message");
  EXPECT_EQ(seen.title, "Zendril");
  EXPECT_EQ(seen.text, "File exist, Overwrite file");
  EXPECT_EQ(ReadAll(target), "kept");

  // The next prompt opens in the directory last chosen: a bare name lands there.
  wt::WhenModal([&](const wt::Modal& modal) { wt::TypeFileName(modal, "OTHER"); });
  ASSERT_NE(askFileName(nullptr, program.appInstance, kAsciiDataFile, name, sizeof name, path, sizeof path, 0, kVerbOpen), 0);
  EXPECT_EQ(fs::path(path), directory / "OTHER");
  EXPECT_STREQ(name, "OTHER");

  // Cancel: nothing chosen.
  wt::WhenModal([&](const wt::Modal& modal) { wt::ClickButtonByText(modal, "Cancel"); });
  EXPECT_EQ(askFileName(nullptr, program.appInstance, kAsciiDataFile, name, sizeof name, path, sizeof path, 0, kVerbOpen), 0);
}

}  // namespace
