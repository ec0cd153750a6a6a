// Tests of the prompts: message boxes (answers, tab columns, what waits
// meanwhile, the seam) and the file dialog (names as typed, what it refuses,
// the current directory).
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/window/tests/layer_fixture.h"

namespace fs = std::filesystem;
using namespace layer_test;
using namespace window_testing;

namespace {

// Drives real prompts from inside the test process. Because a prompt blocks its caller, a test
// first hands WhenModal a handler, then makes the call; the handler inspects the open prompt and
// answers it, and the checks after the call see what came back. Values caught in a handler start
// out wrong on purpose, so a handler that never ran fails the test. The file dialog tests share a
// fixture that owns a scratch directory and the buffers the dialog writes into.
TEST_F(LayerTest, MessageBoxButtonsAnswerAndTheOwnerWaits) {
  HWND owner = Open("owner");
  struct Case {
    UINT style;
    const char* button;
    int answer;
  } cases[] = {
      {MB_OK, "OK", IDOK},
      {MB_OKCANCEL | MB_ICONHAND, "Cancel", IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION, "&Yes", IDYES},
      {MB_YESNOCANCEL, "No", IDNO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    // Starts true, the opposite of what is expected, so the check after the call proves that the
    // handler ran and saw the owner disabled.
    bool ownerEnabled = true;
    WhenModal([&](const Modal& modal) {
      EXPECT_EQ(modal.kind, "message");
      EXPECT_EQ(modal.title, "Caption");
      EXPECT_EQ(modal.text, "Line one\n\tTabbed");
      ownerEnabled = IsEnabled(owner);
      ClickButtonByText(modal, c.button);
    });
    EXPECT_EQ(MessageBox(owner, "Line one\n\tTabbed", "Caption", c.style), c.answer);
    EXPECT_FALSE(ownerEnabled);
    EXPECT_TRUE(IsEnabled(owner));
  }
}

// Enter takes the default button: the first, or the second with
// MB_DEFBUTTON2 (a question whose safe answer is No).
TEST_F(LayerTest, EnterTakesTheDefaultButton) {
  const struct {
    UINT style;
    int answer;
  } cases[] = {{MB_YESNO, IDYES}, {MB_YESNO | MB_DEFBUTTON2, IDNO}, {MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},
               {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    WhenModal([](const Modal&) { PressKey(nullptr, VK_RETURN); });
    EXPECT_EQ(MessageBox(nullptr, "Overwrite?", "Caption", c.style | MB_ICONQUESTION), c.answer);
  }
}

// The leftmost dark column of a picture within rows [top, bottom).
int FirstInk(const Picture& picture, int left, int top, int bottom) {
  // Columns form the outer loop, so the first hit is the leftmost one whatever its row; -1 means
  // no ink at all.
  for (int x = left; x < picture.width; ++x) {
    for (int y = top; y < bottom; ++y) {
      const std::uint32_t pixel = picture.At(x, y);
      // Dark means all three colour bytes below 0x60: 0xFF404040 counts, while 0xFFFF0000 does
      // not, as its red byte is 0xFF.
      if ((pixel & 0xFF) < 0x60 && ((pixel >> 8) & 0xFF) < 0x60 && ((pixel >> 16) & 0xFF) < 0x60) return x;
    }
  }
  return -1;
}

TEST_F(LayerTest, MessageBoxTabsGoToColumnsOfEightAverageCharacters) {
  HWND window = Open("metrics");
  HDC context = GetDC(window);
  TEXTMETRIC system;
  GetTextMetrics(context, &system);
  ReleaseDC(window, context);
  // With an average width of 7 pixels, for example, a column is 56 pixels wide.
  const int column = 8 * system.tmAveCharWidth;

  // Each box: a line starting "I" and a line with its "I" after the tabs.
  struct Case {
    // In the last case "II" stands before the tab and the result is still column one: a tab goes
    // to the next stop and does not add a fixed gap.
    const char* text;
    int columns;
  } cases[] = {{"I\n\tI", 1}, {"I\n\t\tI", 2}, {"I\nII\tI", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    int shift = 0;
    WhenModal([&](const Modal& modal) {
      const Picture picture = GrabModal(modal);
      // The two lines of text, one system-font line apart, below the box's margin.
      int top = -1;
      // Tests strips one row high from the top down, so it stops at the topmost row with ink.
      for (int y = 0; y < picture.height && top < 0; ++y) {
        if (FirstInk(picture, 0, y, y + 1) >= 0) top = y;
      }
      ASSERT_GE(top, 0);
      // Ends two rows short of a full line height, which keeps the ink of the second line out of
      // the measurement.
      const int first = FirstInk(picture, 0, top, top + system.tmHeight - 2);
      int second = -1;
      // Starts half a column to the right of the first "I" to pass over text before the tab, such
      // as "II". FirstInk searches rightwards from x, so it returns x itself only when that very
      // column has ink.
      for (int x = first + column / 2; x < picture.width && second < 0; ++x) {
        if (FirstInk(picture, x, top + system.tmHeight, top + 2 * system.tmHeight) == x) second = x;
      }
      shift = second - first;
      ClickButtonByText(modal, "OK");
    });
    MessageBox(nullptr, c.text, "Tabs", MB_OK);
    // A second "I" that was not found leaves second at -1 and the shift negative, which fails here
    // too.
    EXPECT_NEAR(shift, c.columns * column, 2);
  }
}

TEST_F(LayerTest, OnlyASystemModalBoxHoldsBackTheProgramsMessages) {
  HWND window = Open("waiting");
  struct Case {
    UINT style;
    bool delivered;
  } cases[] = {{MB_OK, true}, {MB_OK | MB_SYSTEMMODAL, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    received.clear();
    std::size_t during = 0;
    WhenModal([&](const Modal& modal) {
      // Posted, not sent: the message waits in the queue, and the Pump below delivers it only if
      // the open box lets it through.
      PostMessage(window, WM_COMMAND, 9, 0);
      Pump();
      during = Only(received, WM_COMMAND).size();
      ClickButtonByText(modal, "OK");
    });
    MessageBox(nullptr, "wait", "Box", c.style);
    EXPECT_EQ(during, c.delivered ? 1u : 0u);
    Pump();
    // The list was not cleared after the box closed, so a count of one also shows that a message
    // delivered during the box does not come twice.
    EXPECT_EQ(Only(received, WM_COMMAND).size(), 1u) << "delivered at last";
  }
}

TEST_F(LayerTest, MessageBoxWithoutCaptionSaysErrorAndEscapeCancels) {
  WhenModal([](const Modal& modal) {
    EXPECT_EQ(modal.title, "Error");
    PressKey(nullptr, VK_ESCAPE);
  });
  EXPECT_EQ(MessageBox(nullptr, "text", nullptr, MB_OKCANCEL), IDCANCEL);
}

TEST_F(LayerTest, MessageBoxSeamAnswersWithoutShowing) {
  std::string text, caption;
  UINT style = 0;
  // No WhenModal handler is set here: the answer comes from this function, which also records the
  // arguments as MessageBox passed them on.
  AnswerMessageBoxes([&](const std::string& t, const std::string& c, UINT s) {
    text = t;
    caption = c;
    style = s;
    return IDNO;
  });
  EXPECT_EQ(MessageBox(nullptr, "Overwrite?", "Zendril", MB_YESNO | MB_ICONQUESTION), IDNO);
  // Taken away before the test ends, since the function refers to this test's local variables.
  AnswerMessageBoxes(nullptr);
  EXPECT_EQ(text, "Overwrite?");
  EXPECT_EQ(caption, "Zendril");
  EXPECT_EQ(style, MB_YESNO | MB_ICONQUESTION);
}

// Gives each test a scratch directory, made current, with an "inner" folder and one existing file,
// and restores the former directory afterwards. Its buffers must outlive the call that uses them,
// because the description holds only pointers to them.
class FileDialogTest : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    original = fs::current_path();
    // The process id keeps test processes that run at the same time out of each other's files.
    directory = fs::temp_directory_path() / ("layer_files_" + std::to_string(getpid()));
    fs::create_directories(directory / "inner");
    std::ofstream(directory / "EXIST.LST") << "x";
    fs::current_path(directory);
  }
  void TearDown() override {
    // Leaves the scratch directory before it is deleted, so the process does not stay in a
    // directory that is gone.
    fs::current_path(original);
    fs::remove_all(directory);
    LayerTest::TearDown();
  }

  // The description the program's prompt fills in.
  OPENFILENAME Description(DWORD flags = OFN_PATHMUSTEXIST | OFN_HIDEREADONLY) {
    OPENFILENAME description{};
    description.lStructSize = sizeof description;
    // Pairs of a label and its patterns, each ended by a null; the literal's own terminator is the
    // extra null that ends the list. The filter index counts pairs from 1.
    description.lpstrFilter = "ASCII Data File (*.LST *.Txt)\0*.LST *.Txt\0All Files (*.*)\0*.*\0";
    description.nFilterIndex = 1;
    // Each new description empties both buffers, so a test that wants text in them must write it
    // after calling Description.
    path[0] = '\0';
    name[0] = '\0';
    description.lpstrFile = path;
    description.nMaxFile = sizeof path;
    description.lpstrFileTitle = name;
    description.nMaxFileTitle = sizeof name;
    description.lpstrTitle = "Write ASCII Data File";
    description.Flags = flags;
    return description;
  }

  fs::path original, directory;
  char path[96];
  // Room for twelve characters and the terminator, as in an 8.3 name.
  char name[13];
};

TEST_F(FileDialogTest, ANewNameIsTakenAsTypedAndTheNextPromptOpensThere) {
  OPENFILENAME description = Description();
  WhenModal([](const Modal& modal) {
    EXPECT_EQ(modal.kind, "file");
    EXPECT_EQ(modal.title, "Write ASCII Data File");
    TypeFileName(modal, "inner/NOTES");
  });
  ASSERT_TRUE(GetOpenFileName(&description));
  const std::string expected = (directory / "inner" / "NOTES").string();
  EXPECT_EQ(std::string(path), expected) << "no extension added";
  EXPECT_STREQ(name, "NOTES");
  // Both offsets count from the start of the path. For "/a/inner/NOTES", 14 characters long, the
  // name starts at 9 and the extension offset is 14, the terminator, as there is no extension.
  EXPECT_EQ(description.nFileOffset, expected.size() - 5);
  EXPECT_EQ(description.nFileExtension, expected.size());
  EXPECT_EQ(fs::current_path(), directory / "inner");

  OPENFILENAME next = Description();
  // A bare name this time: it can land in "inner" only because the first prompt moved the current
  // directory there.
  WhenModal([](const Modal& modal) { TypeFileName(modal, "TAPE.Txt"); });
  ASSERT_TRUE(GetOpenFileName(&next));
  EXPECT_EQ(std::string(path), (directory / "inner" / "TAPE.Txt").string());
  // Points just past the dot, at the three letters "Txt".
  EXPECT_EQ(next.nFileExtension, std::string(path).size() - 3);
}

// Qt's file dialog keeps its state in QtProject.conf of the configuration
// folder: under test that is the test's own, outside the user's home, so the
// user's own file is never written. (Its time is not compared: other runs on
// a shared machine may write it meanwhile.)
TEST_F(FileDialogTest, ItsSettingsGoToTheTestsOwnFolderNotTheUsers) {
  // The home folder comes from the user database, not from HOME, so a HOME changed for the test
  // cannot mislead the check.
  const passwd* user = getpwuid(getuid());
  ASSERT_NE(user, nullptr);
  const char* config = std::getenv("XDG_CONFIG_HOME");
  ASSERT_NE(config, nullptr) << "the test's configuration folder is not set";
  const fs::path own = fs::path(config) / "QtProject.conf";
  // With start position 0, rfind can match only at the beginning, so any result but 0 means
  // outside the home. The added slash keeps "/home/ab" from matching "/home/abc".
  EXPECT_NE(fs::weakly_canonical(own).string().rfind(fs::weakly_canonical(user->pw_dir).string() + "/", 0), 0u);
  std::error_code none;
  // Removes what an earlier run left, so that the file's presence at the end shows this dialog
  // wrote it. The error code overload does not throw.
  fs::remove(own, none);

  OPENFILENAME description = Description();
  WhenModal([](const Modal& modal) { TypeFileName(modal, "EXIST.LST"); });
  ASSERT_TRUE(GetOpenFileName(&description));
  Pump();
  EXPECT_TRUE(fs::exists(own)) << own;
}

TEST_F(FileDialogTest, AMissingDirectoryOrAnOverlongNameIsSaidAndTheDialogStays) {
  // The second name has 19 characters and cannot fit the 13 bytes of the title buffer.
  struct Case {
    const char* typed;
    const char* said;
  } cases[] = {{"nowhere/NOTES", "Path does not exist"}, {"a_name_too_long.lst", "too long"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    OPENFILENAME description = Description();
    std::string message;
    WhenModal([&](const Modal& modal) {
      TypeFileName(modal, c.typed);  // the message below opens and is answered inside
      ClickButtonByText(modal, "Cancel");
    });
    // Registered second because it answers the second prompt to open, the message that appears
    // while the first handler is still typing the name.
    WhenModal([&](const Modal& modal) {
      message = modal.text;
      ClickButtonByText(modal, "OK");
    });
    // The refusal leaves the dialog open, so the call returns only through the first handler's
    // Cancel, hence FALSE.
    EXPECT_FALSE(GetOpenFileName(&description));
    EXPECT_NE(message.find(c.said), std::string::npos) << message;
    EXPECT_EQ(fs::current_path(), directory);
  }
}

TEST_F(FileDialogTest, AnExistingFileIsChosenAndNoChangeDirKeepsTheDirectory) {
  OPENFILENAME description = Description(OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR);
  const std::string existing = (directory / "EXIST.LST").string();
  WhenModal([&](const Modal& modal) { TypeFileName(modal, existing); });
  // Moves away from the file's folder after the description is made; the typed path is absolute
  // and still finds the file. A dialog that changed the directory would end in the parent folder
  // and fail the last check.
  fs::current_path(directory / "inner");
  ASSERT_TRUE(GetOpenFileName(&description));
  EXPECT_EQ(std::string(path), (directory / "EXIST.LST").string());
  EXPECT_EQ(fs::current_path(), directory / "inner");
}

TEST_F(FileDialogTest, CancelLeavesTheBuffersAlone) {
  OPENFILENAME description = Description();
  // Written after Description, which would have emptied the buffer.
  std::strcpy(path, "kept");
  WhenModal([](const Modal& modal) { ClickButtonByText(modal, "Cancel"); });
  EXPECT_FALSE(GetOpenFileName(&description));
  EXPECT_STREQ(path, "kept");
}

}  // namespace
