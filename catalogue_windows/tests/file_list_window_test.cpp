// Tests of the file list windows on the real window layer: the title, the
// scrolling and its scroll bar, closing, closing them all, and where the
// painted texts land on the screen.
#include "catalogue_windows/tests/browse_fixture.h"

#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <sstream>

#include "catalogue_files/tests/command_test_support.h"
#include "catalogue_windows/file_list_layout.h"
#include "catalogue_windows/resources/resource_ids.h"

namespace browse_test {
namespace {

using window_testing::GrabClient;
using window_testing::Picture;
using window_testing::Pump;
using window_testing::Text;
using window_testing::TopLevelWindows;

// Tests pick volumes by index: volume 0 of tape 0 has 40 entries, enough to scroll, and volume 1
// has 3, few enough to fit without a scroll bar. A tape that a test adds itself comes after this
// one, as tape 1.
class FileListWindowTest : public BrowseTest {
 protected:
  void SetUp() override {
    BrowseTest::SetUp();
    // The three entries of "Small" give one row of each painted kind, in this order: dated
    // directory without a size, dated file with one, undated file with one.
    // PaintedColumnsRuleAndRowPitch expects its rows in the same order. Years count from 1900, so
    // 105 is 2005.
    AddTape("MONDAY", {{"Full backup", 1234567, Files(40)},
                       {"Small", 2048,
                        {{1, true, "DOS", 12, 31, 99, 11, 59, false, 0},
                         {2, false, "COMMAND.COM", 1, 2, 105, 9, 5, true, 54619},
                         {2, false, "README", 0, 0, 0, 0, 0, false, 1234567}}}});
  }

  // The window carries its slot number in a window word, so the window must still exist when this
  // is called. The result refers to the live table entry: a test that keeps it sees each later
  // scroll or repaint without asking again.
  FileListSlot& SlotOf(HWND window) { return fileListTable[GetWindowWord(window, kSlotWord)]; }

  // Measures in a freshly obtained context, before any other font is selected into it, so the
  // result is the system font's line height and indent unit and not those of the font the rows are
  // drawn in.
  static LineMetrics SystemFontLines(HWND window) {
    HDC context = GetDC(window);
    TEXTMETRIC metrics{};
    GetTextMetrics(context, &metrics);
    ReleaseDC(window, context);
    return MeasureFileListLines(metrics);
  }

  // A vertical scroll bar takes its room from the client area, so a narrower client at the same
  // window width shows that the bar is there.
  static int ClientWidth(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    return client.right - client.left;
  }
};

TEST_F(FileListWindowTest, TitleNamesTheSlotAndTheVolume) {
  const std::vector<HWND> windows = OpenWindows(0, {0, 1});
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(Text(windows[0]), "#0  Full backup  1,234,567 b,  40 Dir/Files");
  EXPECT_EQ(Text(windows[1]), "#1  Small  2,048 b,  3 Dir/Files");
}

TEST_F(FileListWindowTest, ScrollingMovesTheFirstLineAndTheThumb) {
  const std::vector<HWND> windows = OpenWindows(0, {0});
  ASSERT_EQ(windows.size(), 1u);
  HWND window = windows[0];
  FileListSlot& slot = SlotOf(window);
  GrabClient(window);  // painted: linesPerPage is known
  RECT client{};
  GetClientRect(window, &client);
  const int L = SystemFontLines(window).lineHeight;
  // The headings and the rule take 13 + L pixels off the height before whole lines are counted.
  // With L = 16, a client 205 high gives (205 - 13 - 16) / 16 = 11 lines.
  ASSERT_EQ(slot.linesPerPage, (client.bottom - 13 - L) / L);
  const int page = slot.linesPerPage;
  // A page step moves page - 1 lines, so a page of 3 or more is needed to tell it from a line
  // step.
  ASSERT_GT(page, 2);

  // Clicks and drags on the real scroll bar where a mouse can do it; top,
  // bottom and a thumb still being dragged come as messages.
  enum How { kClick, kDrag, kMessage };
  // Each step starts from the line where the one before it left the list, so the order of the
  // table matters. A click takes no position and leaves that field unused.
  struct Step {
    const char* what;
    How how;
    WPARAM code;
    WORD position;
    int firstLine;
  };
  const Step steps[] = {
      {"line up at 0 stays", kClick, SB_LINEUP, 0, 0},
      {"line down", kClick, SB_LINEDOWN, 0, 1},
      {"page down: a page less one line", kClick, SB_PAGEDOWN, 0, 1 + page - 1},
      {"page up from one page down: line 1", kClick, SB_PAGEUP, 0, 1},
      {"page up near the start: 0", kClick, SB_PAGEUP, 0, 0},
      {"thumb dragged: nothing yet", kMessage, SB_THUMBTRACK, 30, 0},
      {"thumb released", kDrag, SB_THUMBPOSITION, 30, 30},
      {"page down near the end: the last entry alone", kClick, SB_PAGEDOWN, 0, 39},
      {"line down at the end stays", kClick, SB_LINEDOWN, 0, 39},
      {"top", kMessage, SB_TOP, 0, 0},
      {"bottom", kMessage, SB_BOTTOM, 0, 39},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    switch (step.how) {
      case kClick:
        window_testing::ClickScrollBar(window, SB_VERT, step.code);
        break;
      case kDrag:
        window_testing::DragScrollThumb(window, SB_VERT, step.position);
        break;
      case kMessage:
        // The scroll code fills wParam and the thumb position is the low word of lParam, as in
        // 16-bit Windows. Win32 packs both into wParam instead.
        SendMessage(window, WM_VSCROLL, step.code, MAKELONG(step.position, 0));
        break;
    }
    Pump();
    EXPECT_EQ(slot.firstLine, step.firstLine);
    // The thumb follows at the repaint that the change brought about.
    EXPECT_EQ(GetScrollPos(window, SB_VERT), step.firstLine);
  }
}

// The wheel scrolls three lines a notch, Page Down and Page Up a page less
// one line, as the scroll bar's own page steps do; both stop at the top.
TEST_F(FileListWindowTest, TheWheelAndThePageKeysScrollTheList) {
  const std::vector<HWND> windows = OpenWindows(0, {0});
  ASSERT_EQ(windows.size(), 1u);
  const HWND window = windows[0];
  FileListSlot& slot = SlotOf(window);
  GrabClient(window);  // painted: the lines per page are known
  ASSERT_GT(slot.linesPerPage, 2);
  // Here page is the step itself, one less than the lines shown, unlike in the scroll bar test
  // above.
  const int page = slot.linesPerPage - 1;

  const struct {
    const char* what;
    std::function<void()> input;
    int firstLine;
  } steps[] = {
      {"wheel toward the user", [&] { window_testing::TurnWheel(window, -1); }, 3},
      {"two notches more", [&] { window_testing::TurnWheel(window, -2); }, 9},
      {"wheel away", [&] { window_testing::TurnWheel(window, 1); }, 6},
      {"Page Down", [&] { window_testing::PressKey(window, VK_NEXT); }, 6 + page},
      {"Page Up", [&] { window_testing::PressKey(window, VK_PRIOR); }, 6},
      {"Page Up at the top", [&] { window_testing::PressKey(window, VK_PRIOR); }, 0},
      {"wheel away at the top", [&] { window_testing::TurnWheel(window, 3); }, 0},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.input();
    EXPECT_EQ(slot.firstLine, step.firstLine);
    EXPECT_EQ(GetScrollPos(window, SB_VERT), step.firstLine);
  }
}

TEST_F(FileListWindowTest, ScrollBarFollowsTheWindowHeight) {
  const std::vector<HWND> windows = OpenWindows(0, {1});  // 3 entries: they all fit
  ASSERT_EQ(windows.size(), 1u);
  HWND window = windows[0];
  RECT frame{};
  GetWindowRect(window, &frame);
  GrabClient(window);
  // The reference width for both later checks. The two moves below use the same outer width of
  // 550, so that a difference can come from the bar alone.
  const int withoutBar = ClientWidth(window);
  EXPECT_EQ(SlotOf(window).lineCount, 3);
  EXPECT_GE(SlotOf(window).linesPerPage, 3);

  // With L = 16, three lines need a client 13 + 16 + 3 × 16 = 77 pixels high, so a frame of 60 is
  // too low even before its caption and menu are taken off.
  MoveWindow(window, frame.left, frame.top, 550, 60, TRUE);  // too low for 3 lines
  Pump();
  GrabClient(window);
  EXPECT_LT(SlotOf(window).linesPerPage, 3);
  EXPECT_LT(ClientWidth(window), withoutBar) << "the scroll bar is shown beside the client area";

  MoveWindow(window, frame.left, frame.top, 550, 242, TRUE);
  Pump();
  GrabClient(window);
  EXPECT_EQ(ClientWidth(window), withoutBar) << "and hidden again";
}

TEST_F(FileListWindowTest, EveryWayOfClosingFreesTheSlot) {
  struct Case {
    const char* what;
    std::function<void(HWND)> close;
  };
  const Case cases[] = {
      {"Close Window on the menu bar", [](HWND w) { window_testing::ChooseMenuItem(w, CMD_CLOSE_WINDOW); }},
      {"command 2", [](HWND w) { SendMessage(w, WM_COMMAND, 2, 0); }},
      {"Close on the system menu", [](HWND w) { SendMessage(w, WM_SYSCOMMAND, SC_CLOSE, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Two windows are opened anew for each case, and the checks below name slots 0 and 1 outright.
    // This relies on the table being empty here, which the clean-up at the end of the loop body
    // provides for the next case.
    const std::vector<HWND> windows = OpenWindows(0, {0, 1});
    ASSERT_EQ(windows.size(), 2u);
    c.close(windows[0]);
    Pump();
    EXPECT_FALSE(IsWindow(windows[0]));
    // A null volume is what marks a slot as free.
    EXPECT_EQ(fileListTable[0].volume, nullptr);
    EXPECT_NE(fileListTable[1].volume, nullptr) << "the other window keeps its slot";
    DestroyAllFileListWindows();
    Pump();
  }
}

TEST_F(FileListWindowTest, UnknownCommandsAndTheDumpLeaveTheWindowOpen) {
  const std::vector<HWND> windows = OpenWindows(0, {1});
  ASSERT_EQ(windows.size(), 1u);
  // A command number the window does not act on is answered with 1.
  EXPECT_EQ(SendMessage(windows[0], WM_COMMAND, 999, 0), 1);
  Pump();
  EXPECT_TRUE(IsWindow(windows[0]));
  EXPECT_NE(fileListTable[0].volume, nullptr);
}

TEST_F(FileListWindowTest, AsciiVolumeFileDumpsThisWindowsVolume) {
  const std::vector<HWND> windows = OpenWindows(0, {0, 1});
  ASSERT_EQ(windows.size(), 2u);
  const test_support::TempDir temp("browse_dump_");
  const std::filesystem::path dir = temp.path();
  const std::string path = (dir / "SMALL.TXT").string();
  HWND owner = nullptr;
  // Stands in for the user at the file dialog: it notes the owner, fills in path and title within
  // the sizes the caller gave, and returns TRUE as the OK button would. It holds references to
  // this test's locals, so it is taken out again below, before they go.
  window_testing::AnswerFileDialogs([&](OPENFILENAME* dialog) {
    owner = dialog->hwndOwner;
    std::snprintf(dialog->lpstrFile, dialog->nMaxFile, "%s", path.c_str());
    std::snprintf(dialog->lpstrFileTitle, dialog->nMaxFileTitle, "SMALL.TXT");
    return TRUE;
  });
  // The second window is used so that a dump of the first slot's volume would show up as the wrong
  // title and entry count.
  window_testing::ChooseMenuItem(windows[1], CMD_VOLUME_DUMP);
  Pump();
  window_testing::AnswerFileDialogs(nullptr);

  EXPECT_EQ(owner, windows[1]) << "the prompt belongs to the window";
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  // The volume line is the fourth, at index 3, after three banner lines; one line for each entry
  // follows.
  ASSERT_EQ(lines.size(), 4u + 3u) << "banner, volume line and the 3 entries of the window's volume";
  EXPECT_NE(lines[3].find("Title : Small"), std::string::npos) << lines[3];
  EXPECT_TRUE(IsWindow(windows[1]));
}

TEST_F(FileListWindowTest, DestroyAllFileListWindowsFreesEverySlot) {
  // Volume 0 is opened twice and takes slots 0 and 2, so closing must go by slot and not by
  // volume.
  const std::vector<HWND> windows = OpenWindows(0, {0, 1, 0});
  ASSERT_EQ(windows.size(), 3u);
  EXPECT_EQ(fileListTable[0].volume, fileListTable[2].volume) << "the same volume twice";
  DestroyAllFileListWindows();
  Pump();
  for (HWND window : windows) EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(OpenSlots(), 0);
  for (const FileListSlot& slot : fileListTable) EXPECT_EQ(slot.window, nullptr);
  EXPECT_TRUE(TopLevelWindows("Dir_File").empty());
  DestroyAllFileListWindows();  // nothing open: nothing happens
  EXPECT_EQ(OpenSlots(), 0);
}

TEST_F(FileListWindowTest, PaintedColumnsRuleAndRowPitch) {
  const std::vector<HWND> windows = OpenWindows(0, {1});
  ASSERT_EQ(windows.size(), 1u);
  const Picture picture = GrabClient(windows[0]);
  const LineMetrics lines = SystemFontLines(windows[0]);
  const int L = lines.lineHeight, A = lines.indentUnit;
  ASSERT_GT(L, 0);
  // The width must cover the blank probe at x 535 beyond the rule's end. The height must hold two
  // line heights of headings and three rows, 5 × L in all.
  ASSERT_GE(picture.width, 540);
  ASSERT_GE(picture.height, 5 * L);
  constexpr int kSlack = 3;  // a glyph's ink may start a pixel or two into its cell

  // The rule across at L + 12, from A up to 530.
  for (int x : {A + 1, 300, 529}) EXPECT_TRUE(IsInk(picture, x, L + 12)) << "rule at x " << x;
  EXPECT_FALSE(IsInk(picture, 535, L + 12));

  // What a row should show. A name at level n starts at (4 × n - 3) × A, which gives A for level 1
  // and 5 × A for level 2.
  struct Row {
    const char* what;
    int nameX;
    bool dated;
    bool sized;
  };
  const Row rows[] = {
      {"dated directory at level 1", A, true, false},
      {"dated file at level 2", 5 * A, true, true},
      {"undated file at level 2", 5 * A, false, true},
  };
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(rows[k].what);
    const int top = (k + 2) * L, bottom = (k + 3) * L;
    // Each column is sought in a strip of its own that begins a little before the column's x and
    // ends before the next column, so the first ink found belongs to that column. Ink left of the
    // expected x fails too, since the strip starts earlier.
    const auto name = FirstInkColumn(picture, 0, 290, top, bottom);
    ASSERT_TRUE(name.has_value());
    EXPECT_GE(*name, rows[k].nameX);
    EXPECT_LE(*name, rows[k].nameX + kSlack);

    const auto date = FirstInkColumn(picture, 290, 376, top, bottom);
    const auto time = FirstInkColumn(picture, 376, 450, top, bottom);
    if (rows[k].dated) {
      ASSERT_TRUE(date.has_value());
      EXPECT_GE(*date, 300);
      EXPECT_LE(*date, 300 + kSlack);
      ASSERT_TRUE(time.has_value());
      EXPECT_GE(*time, 380);
      EXPECT_LE(*time, 380 + kSlack);
    } else {
      // An undated row must leave the whole stretch from 290 to 450 blank, which also shows that
      // its name does not reach that far.
      EXPECT_FALSE(date.has_value());
      EXPECT_FALSE(time.has_value());
    }
    const auto size = FirstInkColumn(picture, 450, picture.width, top, bottom);
    if (rows[k].sized) {
      ASSERT_TRUE(size.has_value());
      EXPECT_GE(*size, 455);
      EXPECT_LE(*size, 455 + kSlack);
    } else {
      EXPECT_FALSE(size.has_value());
    }
  }
  // Nothing below the last entry.
  EXPECT_FALSE(FirstInkRow(picture, 0, picture.width, 5 * L, picture.height).has_value());
}

// A name at level 10 starts near the date's column: on the screen it is
// drawn whole, and its row's date, time and size stand to its right, apart
// from it, instead of over it.
TEST_F(FileListWindowTest, ADeepNameIsDrawnWholeWithItsColumnsToItsRight) {
  // Nine nested directories lead down to the file at level 10, whose name starts at 37 × A. With A
  // = 7 that is 259, and twelve characters of 7 pixels end at 343, past the date's usual place at
  // 300.
  std::vector<EntryShape> deep;
  for (int level = 1; level <= 9; ++level) deep.push_back({level, true, std::string("D").append(std::to_string(level)), 0, 0, 0, 0, 0, false, 0});
  deep.push_back({10, false, "DEEPNINE.TXT", 5, 5, 101, 1, 2, true, 4096});
  AddTape("DEEP", {{"Deep tree", 4096, deep}});
  const std::vector<HWND> windows = OpenWindows(1, {0});
  ASSERT_EQ(windows.size(), 1u);
  // Tall enough for all ten rows: the deep file is the tenth.
  const RECT at = window_testing::ScreenRect(windows[0]);
  MoveWindow(windows[0], at.left, at.top, 600, 400, TRUE);
  Pump();
  const Picture picture = GrabClient(windows[0]);
  const LineMetrics lines = SystemFontLines(windows[0]);
  const int L = lines.lineHeight, A = lines.indentUnit;
  // The tenth entry is row k = 9, and rows start at (k + 2) × L, hence 11 × L.
  const int top = 11 * L, bottom = 12 * L, nameX = 37 * A;
  ASSERT_LE(bottom, picture.height);

  // The name's width in the font the rows are drawn in.
  HDC context = GetDC(windows[0]);
  TEXTMETRIC systemFont{};
  GetTextMetrics(context, &systemFont);
  // The rows are drawn in a font made from the system font's metrics, so the name has to be
  // measured in that font and not in the context's own.
  HFONT font = CreateFileListFont(systemFont);
  HGDIOBJ former = SelectObject(context, font);
  const int nameWidth = LOWORD(GetTextExtent(context, "DEEPNINE.TXT", 12));
  // The former font goes back first, because GDI does not delete a font that is still selected
  // into a context.
  SelectObject(context, former);
  DeleteObject(font);
  ReleaseDC(windows[0], context);
  ASSERT_GT(nameX + nameWidth, 300) << "the name must reach the date's column";

  // The ink of the name: from its start to the first gap of 3 blank columns.
  const auto start = FirstInkColumn(picture, nameX - 2, picture.width, top, bottom);
  ASSERT_TRUE(start.has_value());
  // Moves right as long as any of the next three columns has ink. The blank column or two between
  // letters does not stop it, but the gap before the date does, provided it is at least three
  // columns wide.
  int end = *start;
  while (end < picture.width && FirstInkColumn(picture, end, end + 3, top, bottom).has_value()) ++end;
  EXPECT_NEAR(end, nameX + nameWidth, 4) << "the name is drawn whole and nothing joins it";
  const auto date = FirstInkColumn(picture, end, picture.width, top, bottom);
  ASSERT_TRUE(date.has_value()) << "the date is drawn after the name";
  // The layout leaves one indent unit between name and date. Half of that is asked for here, as
  // the ink does not fill its character cells exactly.
  EXPECT_GE(*date - end, A / 2);
}

TEST_F(FileListWindowTest, RowsAreTheSystemFontsLineHeightApart) {
  // Rows whose names all begin with "F": the flat top of the letter marks each row.
  const std::vector<HWND> windows = OpenWindows(0, {0});
  ASSERT_EQ(windows.size(), 1u);
  const Picture picture = GrabClient(windows[0]);
  const LineMetrics lines = SystemFontLines(windows[0]);
  const int L = lines.lineHeight, A = lines.indentUnit;
  std::vector<int> tops;
  // Only rows that fit whole into the picture are looked at, since a row clipped at the bottom
  // could lack the ink sought.
  for (int k = 0; (k + 3) * L <= picture.height; ++k) {
    // The strip of four columns from A covers just the left part of the first letter, so taller
    // characters further along the name cannot change the top that is found.
    const auto top = FirstInkRow(picture, A, A + 4, (k + 2) * L, (k + 3) * L);
    ASSERT_TRUE(top.has_value()) << "row " << k;
    tops.push_back(*top);
  }
  ASSERT_GE(tops.size(), 5u);
  // The letter's top lies equally far below the start of each row, so that offset cancels out in
  // the difference and the bare row pitch remains.
  for (size_t k = 1; k < tops.size(); ++k) EXPECT_EQ(tops[k] - tops[k - 1], L) << "row " << k;
}

}  // namespace
}  // namespace browse_test
