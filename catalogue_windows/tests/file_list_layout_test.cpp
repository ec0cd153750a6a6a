// Tests of the file list line layout and scroll arithmetic, without a window.
#include "catalogue_windows/file_list_layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "catalogue/records.h"
#include "catalogue_windows/tests/entry_shape.h"

namespace {

// Checks the file list's pure functions for title, line layout, page size, scrolling and cascade
// position by comparing plain return values, so no window or font is needed. The layout tests
// describe entries as EntryShape, pack them into a TestVolume, hand its record to LayoutFileList
// with these fixed metrics and compare the texts and lines that come back. The expected
// coordinates are worked out from L = 16 and A = 7: the rule lies at L + 12 = 28 and the first row
// at 2 × 16 = 32. Changing either metric therefore means recomputing the literals in the case
// tables.
constexpr LineMetrics kMetrics{16, 7};  // L and A of a typical system font

using browse_test::EntryShape;
using browse_test::Pack;

// A volume over a table of packed entries that the test keeps alive.
struct TestVolume {
  std::vector<DirFileRecord> table;
  VolumeRecord volume{};

  // The record's pointer is taken only after the loop, because push_back may move the table while
  // it grows. Use the object where it was built: a copy's volume.entries would still point into
  // the table of the original.
  explicit TestVolume(const std::vector<EntryShape>& shapes, const char* title = "DAILY") {
    for (const EntryShape& shape : shapes) table.push_back(Pack(shape));
    // The record starts zeroed and at most size - 1 bytes are copied, so a longer title is cut and
    // still ends in a zero.
    std::strncpy(volume.title, title, sizeof volume.title - 1);
    volume.size = 1234567;
    volume.entryCount = static_cast<uint16_t>(table.size());
    volume.entries = table.empty() ? nullptr : table.data();
  }
};

std::vector<EntryShape> Numbered(int count) {
  std::vector<EntryShape> shapes;
  for (int i = 0; i < count; ++i) shapes.push_back({1, false, std::string("F").append(std::to_string(i)), 0, 0, 0, 0, 0, false, 1});
  return shapes;
}

// Needs a draw list that holds the headings: with fewer than four texts the start iterator would
// lie past the end. The test of a volume without a table therefore looks at the draw list
// directly.
std::vector<TextDraw> RowTexts(const DrawList& draw) {
  // The first four texts are the headings.
  return std::vector<TextDraw>(draw.texts.begin() + 4, draw.texts.end());
}

TEST(FileListTitleTest, SlotTitleSizeAndEntryCount) {
  TestVolume small({{1, true, "DOS", 0, 0, 0, 0, 0, false, 0}}, "Weekly Backup");
  EXPECT_EQ(FileListTitle(0, small.volume), "#0  Weekly Backup  1,234,567 b,  1 Dir/Files");

  // A title that fills all 48 bytes without a terminator stops at the field's end.
  TestVolume full({{1, true, "DOS", 0, 0, 0, 0, 0, false, 0}});
  // Overwrites the terminator as well, so only the field's size can end the title.
  std::memset(full.volume.title, 'T', sizeof full.volume.title);
  full.volume.size = 999;
  EXPECT_EQ(FileListTitle(15, full.volume), "#15  " + std::string(48, 'T') + "  999 b,  1 Dir/Files");
}

TEST(FileListLayoutTest, HeadingsAndRule) {
  TestVolume volume(Numbered(1));
  const DrawList draw = LayoutFileList(volume.volume, 0, 15, kMetrics);  // too low for a row
  const std::vector<TextDraw> headings = {
      {7, 10, "Directory - Files Names"}, {300, 10, "Dated"}, {380, 10, "Time"}, {455, 10, "Size of File"}};
  EXPECT_EQ(draw.texts, headings);
  EXPECT_EQ(draw.lines, (std::vector<LineDraw>{{7, 28, 530, 28}}));
}

// A name that would run into the date is drawn whole, and that row's date,
// time and size move right by what it needs, one indent unit clear of it;
// the rows whose names fit keep the fixed columns.
TEST(FileListLayoutTest, ANameRunningPastTheDateMovesItsRowsColumns) {
  std::vector<EntryShape> shapes;
  for (int level = 1; level <= 9; ++level) shapes.push_back({level, true, std::string("D").append(std::to_string(level)), 1, 2, 95, 9, 5, true, 0});
  shapes.push_back({10, false, "DEEPNINE.TXT", 5, 5, 101, 1, 2, true, 4096});
  shapes.push_back({10, false, "A.TXT", 5, 5, 101, 1, 2, true, 1});
  TestVolume volume(shapes);
  // 7 pixels a character, a name's own trailing blanks not counted.
  const TextWidth width = [](std::string_view text) { return 7 * static_cast<int>(text.size()); };
  const DrawList draw = LayoutFileList(volume.volume, 8, 200, kMetrics, width);
  const std::vector<TextDraw> rows = RowTexts(draw);
  // D9 at (4 × 9 - 3) × 7 = 231 ends at 231 + 25 × 7 = 406: 406 + 7 - 300.
  const int dirShift = 113;
  // DEEPNINE.TXT at 259 ends at 343; A.TXT ends at 294, 7 clear of 300.
  const int fileShift = 50;
  const std::vector<TextDraw> want = {
      {231, 32, "D9           <Dir > -----"}, {300 + dirShift, 32, "01-02-1995"}, {380 + dirShift, 32, "09:05 AM"},
      {259, 48, "DEEPNINE.TXT"}, {300 + fileShift, 48, "05-05-2001"}, {380 + fileShift, 48, "01:02 AM"},
      {455 + fileShift, 48, "4,096"},
      {259, 64, "A.TXT       "}, {301, 64, "05-05-2001"}, {381, 64, "01:02 AM"}, {456, 64, "1"}};
  EXPECT_EQ(rows, want);

  // Without a measure every row keeps the fixed columns.
  const std::vector<TextDraw> fixed = RowTexts(LayoutFileList(volume.volume, 9, 200, kMetrics));
  ASSERT_GE(fixed.size(), 2u);
  EXPECT_EQ(fixed[1], (TextDraw{300, 32, "05-05-2001"}));
}

// GCC 12 at -O3 takes the names of this table's rows for uninitialised on
// the path that would destroy a table only partly built (a false positive
// of -Wmaybe-uninitialized; the table is built whole before any use).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
TEST(FileListLayoutTest, EntryColumns) {
  struct Case {
    const char* what;
    EntryShape entry;
    std::vector<TextDraw> row;  // at y = 2 × L, the first row
  };
  const Case cases[] = {
      {"dated directory at level 1: no size",
       {1, true, "DOS", 12, 31, 99, 11, 59, false, 0},
       {{7, 32, "DOS          <Dir > -----"}, {300, 32, "12-31-1999"}, {380, 32, "11:59 PM"}}},
      {"dated file at level 2, four steps of A further right",
       {2, false, "COMMAND.COM", 1, 2, 95, 9, 5, true, 1234567},
       {{35, 32, "COMMAND.COM "}, {300, 32, "01-02-1995"}, {380, 32, "09:05 AM"}, {455, 32, "1,234,567"}}},
      {"year after 1999 in four digits",
       {3, false, "NEW.TXT", 1, 2, 105, 12, 0, false, 0},
       {{63, 32, "NEW.TXT     "}, {300, 32, "01-02-2005"}, {380, 32, "12:00 PM"}, {455, 32, "0"}}},
      {"undated file: size only",
       {1, false, "README", 0, 0, 0, 0, 0, false, 42},
       {{7, 32, "README      "}, {455, 32, "42"}}},
      {"undated directory: the name alone",
       {1, true, "EMPTY", 0, 0, 0, 0, 0, false, 0},
       {{7, 32, "EMPTY        <Dir > -----"}}},
      {"level 0 starts left of the client area",
       {0, false, "ROOT.SYS", 0, 0, 0, 0, 0, false, 4294967295u},
       {{-21, 32, "ROOT.SYS    "}, {455, 32, "4294,967,295"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestVolume volume({c.entry});
    EXPECT_EQ(RowTexts(LayoutFileList(volume.volume, 0, 200, kMetrics)), c.row);
  }
}
#pragma GCC diagnostic pop

// The number of rows that fit is clientBottom / L in whole numbers: 48 / 16 and 63 / 16 both give
// 3, and 15 / 16 gives 0. The entries left after firstLine can lower it, as with 8 of 10, where
// two remain.
TEST(FileListLayoutTest, RowsFromFirstLineWhileTheyStartInTheClientArea) {
  TestVolume volume(Numbered(10));
  struct Case {
    const char* what;
    int16_t firstLine;
    int clientBottom;
    std::vector<std::string> names;  // trimmed names of the rows, in order
  };
  const Case cases[] = {
      {"bottom of 3 L: rows k = 0..2, the last one clipped", 0, 48, {"F0", "F1", "F2"}},
      {"one pixel short of the next row", 0, 63, {"F0", "F1", "F2"}},
      {"scrolled", 4, 48, {"F4", "F5", "F6"}},
      {"the end of the table stops the rows", 8, 200, {"F8", "F9"}},
      {"the last entry alone", 9, 200, {"F9"}},
      {"past the end", 10, 200, {}},
      {"negative first line reads nothing", -1, 200, {}},
      {"too low for a row", 0, 15, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<TextDraw> rows = RowTexts(LayoutFileList(volume.volume, c.firstLine, c.clientBottom, kMetrics));
    std::vector<std::string> names;
    for (size_t k = 0; k < rows.size(); k += 2) {  // name and size per row
      EXPECT_EQ(rows[k].x, kMetrics.indentUnit);
      // The height depends on the place in the window, not on the entry's index: with firstLine 4,
      // F4 is drawn at 2 × 16 = 32 and F6 at 4 × 16 = 64.
      EXPECT_EQ(rows[k].y, static_cast<int>(k / 2 + 2) * kMetrics.lineHeight);
      // Names are padded with blanks to 12 columns, so the first blank ends the name.
      names.push_back(rows[k].text.substr(0, rows[k].text.find(' ')));
    }
    EXPECT_EQ(names, c.names);
  }
}

// Not even the headings and the rule are drawn when the entries pointer is null.
TEST(FileListLayoutTest, VolumeWithoutTableDrawsNothing) {
  VolumeRecord volume{};
  volume.entryCount = 3;  // a count without a table must not be read
  const DrawList draw = LayoutFileList(volume, 0, 200, kMetrics);
  EXPECT_TRUE(draw.texts.empty());
  EXPECT_TRUE(draw.lines.empty());
}

// Worked through, (205 - 13 - 16) / 16 = 11, while 204 leaves 175 / 16 = 10. At height 20 the
// dividend is -9, which integer division turns into 0 and not -1. The bar is needed as soon as
// fewer lines fit than there are, so an exact fit does without it.
TEST(FileListLayoutTest, LinesPerPageAndScrollBarByWindowHeight) {
  struct Case {
    int clientHeight;
    int16_t lineCount;
    int16_t linesPerPage;
    bool scrollBar;
  };
  // (height − 13 − L) / L with L = 16.
  const Case cases[] = {
      {205, 11, 11, false},  // tall enough for all 11
      {204, 11, 10, true},   // one pixel lower: the bar comes back
      {205, 12, 11, true},
      {45, 1, 1, false},
      {44, 1, 0, true},
      {20, 1, 0, true},      // lower than the headings
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "height " << c.clientHeight << ", lines " << c.lineCount);
    const int16_t perPage = FileListLinesPerPage(c.clientHeight, 16);
    EXPECT_EQ(perPage, c.linesPerPage);
    EXPECT_EQ(FileListNeedsScrollBar(perPage, c.lineCount), c.scrollBar);
  }
}

// The codes are the Windows SB_ values, from SB_LINEUP = 0 to SB_ENDSCROLL = 8. A page moves by
// linesPerPage - 1 lines but by at least one: 30 goes to 39 with 10 lines, 3 to 4 with one or
// none. The last entry, lineCount - 1, is the limit, so 91 + 9 ends at 99. The flag in the outcome
// asks for a repaint and does not simply mean that the line changed: paging up at 0 still sets it,
// a line up at 0 does not.
TEST(FileListScrollTest, EveryScrollCode) {
  struct Case {
    const char* what;
    int16_t firstLine, lineCount, linesPerPage;
    int code;
    uint16_t thumb;
    ScrollOutcome outcome;
  };
  const Case cases[] = {
      {"line up", 5, 100, 10, 0, 0, {4, true}},
      {"line up at 0: no change, no repaint", 0, 100, 10, 0, 0, {0, false}},
      {"line down", 5, 100, 10, 1, 0, {6, true}},
      {"line down to the last entry", 98, 100, 10, 1, 0, {99, true}},
      {"line down at the last entry: no change, no repaint", 99, 100, 10, 1, 0, {99, false}},
      {"page up by a page less one line", 30, 100, 10, 2, 0, {21, true}},
      {"page up from exactly one page", 10, 100, 10, 2, 0, {1, true}},
      {"page up near the start goes to 0", 9, 100, 10, 2, 0, {0, true}},
      {"page down by a page less one line", 30, 100, 10, 3, 0, {39, true}},
      {"page down while a full page remains", 90, 100, 10, 3, 0, {99, true}},
      {"page down near the end: the last entry alone", 91, 100, 10, 3, 0, {99, true}},
      {"thumb released at a position", 5, 100, 10, 4, 57, {57, true}},
      {"thumb dragged: nothing yet", 5, 100, 10, 5, 57, {5, false}},
      {"top", 42, 100, 10, 6, 0, {0, true}},
      {"bottom", 42, 100, 10, 7, 0, {99, true}},
      {"end of scrolling", 42, 100, 10, 8, 0, {42, false}},
      {"unknown code", 42, 100, 10, 9, 0, {42, false}},
      // A window too low for two lines still pages forward and back by one.
      {"page down with one line per page", 3, 100, 1, 3, 0, {4, true}},
      {"page down with no line per page", 3, 100, 0, 3, 0, {4, true}},
      {"page up with no line per page", 3, 100, 0, 2, 0, {2, true}},
      {"page up at 0 with no line per page", 0, 100, 0, 2, 0, {0, true}},
      {"page down at the end with no line per page", 99, 100, 0, 3, 0, {99, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ScrollFileList(c.firstLine, c.lineCount, c.linesPerPage, c.code, c.thumb), c.outcome);
  }
}

}  // namespace

namespace {

// With q = (desktopBottom - mainBottom) / 22, the cascade runs down freely until slot q - 3. From
// there on y is mainBottom + 22 × (slot - (q - 3)) and the search step counts for x only. For 900
// and 1000, q is 4, so slot 1 returns to 900 and slot 2 lies at 922. For 1010, -10 / 22 truncates
// to 0 and y becomes 1010 + 3 × 22 = 1076.
TEST(FileListCascadeTest, PositionBySlotSearchWindowAndDesktopBottom) {
  struct Case {
    const char* what;
    int mainBottom, desktopBottom, slot;
    bool searchOpen;
    CascadePoint at;  // with the tape list window's left edge at 30
  };
  const Case cases[] = {
      {"slot 0 right below the tape list window", 200, 1000, 0, false, {30, 200}},
      {"22 pixels right and down per slot", 200, 1000, 3, false, {96, 266}},
      {"one step further with the search results window", 200, 1000, 0, true, {52, 222}},
      {"last slot with the search results window", 200, 1000, 15, true, {382, 552}},
      {"the last slot that still cascades down", 900, 1000, 0, false, {30, 900}},
      {"within four steps of the bottom: moved up by q - 3", 900, 1000, 1, false, {52, 900}},
      {"the cascade goes on to the right", 900, 1000, 2, false, {74, 922}},
      {"no search step on y near the bottom", 900, 1000, 2, true, {96, 922}},
      {"slot 0 with q = 3 sits at the bottom edge", 930, 1000, 0, false, {30, 930}},
      {"q truncates toward zero below the desktop", 1010, 1000, 0, false, {30, 1076}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FileListCascadePosition(30, c.mainBottom, c.desktopBottom, c.slot, c.searchOpen), c.at);
  }
}

}  // namespace
