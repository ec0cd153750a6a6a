// Tests of the composed message boxes and titles: a string-table text
// followed by run-time texts, which are shown whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue_files/program_state.h"
#include "catalogue_files/show_message.h"
#include "catalogue_files/tests/command_test_support.h"
#include "platform/window/window_layer.h"
#include "platform/window/window_testing.h"

namespace {

namespace wt = window_testing;

// Longer than the 255 characters that a string-table text gives, so the same text can serve as one
// that is cut and as a run-time text that must stay whole.
const std::string kLongText(300, 'L');

const ResourceModule& Strings() {
  // Built on the first call, when `kLongText` already exists; its c_str pointer stays valid
  // because the constant is not changed.
  static const ResourceModule module = {
      {}, {}, {{IDS_TAPE_DATA, "Tape Data : "}, {200, "Warning\n  Delete Tape Listing from Memory"},
               {300, kLongText.c_str()}},
      {}};
  return module;
}

// The default handling keeps the window's title, which is all that the SetTitle test needs from
// its window.
LRESULT PlainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(window, message, wParam, lParam);
}

class ShowMessageTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    program.appInstance = wt::StartInstance(Strings());
    // Both members are registered before the tests touch them: `shown` collects the boxes, and an
    // `answer` set later must still take effect.
    command_test::AnswerMessageBoxes(shown, answer);
  }
  void TearDown() override { command_test::StopAnswering(); }

  std::vector<command_test::Message> shown;
  int answer = IDOK;
};

TEST_F(ShowMessageTest, ComposesTheStringAndTheTextsThatFollow) {
  struct Case {
    const char* name;
    int id;
    const char* text1;
    const char* text2;
    const char* text3;
    std::string expected;
  };
  // Id 0 stands for no string-table text, and a null text is left out without ending the row, so
  // "A", null, "C" gives "AC". In the last case 300 characters are cut to 255 and "tail" still
  // follows, 259 in all.
  const Case cases[] = {
      {"text alone for id 0", 0, "just this", nullptr, nullptr, "just this"},
      {"string then text1", IDS_TAPE_DATA, "CAT.TP", nullptr, nullptr, "Tape Data : CAT.TP"},
      {"all three texts", IDS_TAPE_DATA, "A", "B", "C", "Tape Data : ABC"},
      {"text2 and text3 only where given", IDS_TAPE_DATA, "A", nullptr, "C", "Tape Data : AC"},
      {"string with an empty text", 200, "", nullptr, nullptr, "Warning\n  Delete Tape Listing from Memory"},
      // A text may name a long path, and what follows it must not be lost.
      {"long texts whole", IDS_TAPE_DATA, kLongText.c_str(), "more", nullptr, "Tape Data : " + kLongText + "more"},
      {"a string-table text of its 255 characters", 300, "tail", nullptr, nullptr,
       kLongText.substr(0, 255) + "tail"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shown.clear();
    ShowMessage(c.id, c.text1, c.text2, c.text3, "Caption", MB_OK);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, c.expected);
  }
}

TEST_F(ShowMessageTest, PassesCaptionAndStyleAndReturnsTheButton) {
  // IDNO differs from the fixture's IDOK, so the result can only be the button given here.
  answer = IDNO;
  EXPECT_EQ(ShowMessage(0, "Overwrite?", nullptr, nullptr, "Zendril", MB_YESNO | MB_ICONQUESTION), IDNO);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "Zendril");
  EXPECT_EQ(shown[0].style, MB_YESNO | MB_ICONQUESTION);
}

// The real message box: its text and caption as the user sees them, and
// the button the user presses.
TEST_F(ShowMessageTest, TheRealBoxShowsTheTextAndReturnsTheButtonClicked) {
  wt::AnswerMessageBoxes(nullptr);
  wt::Modal seen;
  // Set up before ShowMessage, which blocks until the box closes. The click on Cancel must come
  // back as IDCANCEL, while `answer` would have given IDOK.
  wt::WhenModal([&](const wt::Modal& modal) {
    seen = modal;
    wt::ClickButtonByText(modal, "Cancel");
  });
  EXPECT_EQ(ShowMessage(200, "", nullptr, nullptr, "Erase", MB_OKCANCEL | MB_ICONHAND), IDCANCEL);
  EXPECT_EQ(seen.kind, "message");
  EXPECT_EQ(seen.title, "Erase");
  EXPECT_EQ(seen.text, "Warning\n  Delete Tape Listing from Memory");
}

TEST(SetTitleTest, ComposesTheTitleWithTheWholeText) {
  // SetTitle is given no instance, so it has to find the texts through `program.appInstance`. This
  // test has no fixture and sets it itself.
  program.appInstance = wt::StartInstance(Strings());
  WNDCLASS plain{};
  plain.lpfnWndProc = PlainProcedure;
  plain.hInstance = program.appInstance;
  plain.lpszClassName = "Set_Title_Test";
  RegisterClass(&plain);
  HWND window = CreateWindow("Set_Title_Test", "before", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                             nullptr, program.appInstance, nullptr);
  ASSERT_NE(window, nullptr);

  struct Case {
    int id;
    const char* text;
    std::string expected;
  };
  const Case cases[] = {
      {IDS_TAPE_DATA, "CAT.TP", "Tape Data : CAT.TP"},
      {0, "only the text", "only the text"},
      {IDS_TAPE_DATA, "", "Tape Data : "},
      {IDS_TAPE_DATA, kLongText.c_str(), "Tape Data : " + kLongText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // The same window is used throughout, so each title must replace the one before it and not be
    // added to it.
    SetTitle(window, c.id, c.text);
    EXPECT_EQ(wt::Text(window), c.expected);
  }
  DestroyWindow(window);
}

}  // namespace
