// The search results window's layout and scroll arithmetic, without a
// window: the title, the rows per page and the scroll bar rule, the texts
// and positions of heading and entry lines, and the scroll codes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "catalogue/tables.h"
#include "catalogue_search/catalogue_search.h"
#include "catalogue_windows/search_results_layout.h"
#include "catalogue_windows/tests/browse_fixture.h"

namespace browse_test {
namespace {

// Checks the layout functions by plain values: criteria, rows, metrics and scroll codes go in, and
// a title, a draw list or a new first row comes out, with no window involved. The fixture fills
// the global tape table because search rows point straight at the entries in it. The column
// headings share one y position and are filtered out, so the layout tests compare only the block
// headings and the entries.
constexpr LineMetrics kMetrics{16, 7};  // L and A
// The numbers of kMetrics as plain ints, for writing expected positions: 2 * L is y 32, where the
// first row line stands, and 3 * A is x 21, the indent of level 1.
constexpr int L = 16, A = 7;

// Fills in the date text whatever the flags are, so a title must go by the flags. The first case
// below sets kDateBefore without kDateSearch and expects no date in its title.
SearchCriteria Criteria(const char* text, std::uint8_t flags) {
  SearchCriteria criteria{};
  std::strcpy(criteria.text, text);
  std::strcpy(criteria.dateText, "04/09/1996");
  criteria.flags = flags;
  return criteria;
}

TEST(SearchResultsTitle, NamesTheCountTheTextAndTheDateTest) {
  struct Case {
    const char* text;
    std::uint8_t flags;
    const char* title;
  };
  // The " & " stands only between a text and a date test that are both switched on. The word File
  // stays singular with a count of 3.
  const Case cases[] = {
      {"COM", kNameSearch | kDateBefore, "3 File found in search of : COM"},
      {"", kDateSearch | kDateBefore, "3 File found in search of : Before 04/09/1996"},
      {"", kDateSearch | kDateOn, "3 File found in search of : On 04/09/1996"},
      {"", kDateSearch | kDateAfter, "3 File found in search of : After 04/09/1996"},
      {"A B", kNameSearch | kDateSearch | kDateOn, "3 File found in search of : A B & On 04/09/1996"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(SearchResultsTitle(Criteria(c.text, c.flags), 3), c.title);
  }
}

TEST(SearchResultsPage, RowsPerPageAndTheScrollBarRule) {
  // 200 / 16 is 12 with 8 pixels left over, and a part of a line does not count.
  EXPECT_EQ(SearchRowsPerPage(200, 16), 12);  // no margin for the headings
  EXPECT_EQ(SearchRowsPerPage(15, 16), 0);
  EXPECT_TRUE(SearchNeedsScrollBar(16, 10));   // 20 > 16
  EXPECT_FALSE(SearchNeedsScrollBar(16, 8));   // 16 is not above 16
  // Twice one row is 2, which is above 0, so a window too low for a single line still gets its
  // scroll bar.
  EXPECT_TRUE(SearchNeedsScrollBar(0, 1));
}

TEST(SearchResultsScroll, EachCodeMovesTheFirstRow) {
  struct Case {
    const char* what;
    int first, rows, perPage;
    WPARAM code;
    // Matters for the thumb codes; the other cases pass 0.
    WORD thumb;
    int next;
    bool repaint;
  };
  // A page step is two thirds of the page in whole rows, at least 1: 2 * 10 / 3 is 6, and a page
  // of 1 gives 0, raised to 1. The result is held between 0 and rows - 1, so 95 + 6 becomes 99 and
  // 5 - 6 becomes 0. The position may pass the last full page, as 90 + 6 = 96 shows. A repaint is
  // asked for exactly where the first row changes.
  const Case cases[] = {
      {"page down by two thirds", 0, 100, 10, SB_PAGEDOWN, 0, 6, true},
      {"page down from the last full page", 90, 100, 10, SB_PAGEDOWN, 0, 96, true},
      {"page down near the end: the last row alone", 95, 100, 10, SB_PAGEDOWN, 0, 99, true},
      {"page up by two thirds", 20, 100, 10, SB_PAGEUP, 0, 14, true},
      {"page up near the start", 5, 100, 10, SB_PAGEUP, 0, 0, true},
      {"a page of one row still steps", 0, 100, 1, SB_PAGEDOWN, 0, 1, true},
      {"line up", 5, 100, 10, SB_LINEUP, 0, 4, true},
      {"line up at 0", 0, 100, 10, SB_LINEUP, 0, 0, false},
      {"line down", 5, 100, 10, SB_LINEDOWN, 0, 6, true},
      {"line down at the last row", 99, 100, 10, SB_LINEDOWN, 0, 99, false},
      {"thumb released", 5, 100, 10, SB_THUMBPOSITION, 42, 42, true},
      {"thumb dragged", 5, 100, 10, SB_THUMBTRACK, 42, 5, false},
      {"top", 50, 100, 10, SB_TOP, 0, 0, true},
      {"bottom", 5, 100, 10, SB_BOTTOM, 0, 99, true},
      {"end of scrolling", 5, 100, 10, SB_ENDSCROLL, 0, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ScrollOutcome outcome =
        ScrollSearchResults(static_cast<int16_t>(c.first), static_cast<int16_t>(c.rows),
                            static_cast<int16_t>(c.perPage), static_cast<int>(c.code), c.thumb);
    EXPECT_EQ(outcome, (ScrollOutcome{static_cast<int16_t>(c.next), c.repaint}));
  }
}

class SearchResultsLayoutTest : public testing::Test {
 protected:
  void SetUp() override {
    // An entry gives level, directory flag, name, month, day, years since 1900, hour, minute, a
    // flag that is true for AM, and size. A year of 105 is shown as 2005. FOO.COM has a date of
    // zeros, for which no date or time text is expected.
    AddTape("MONDAY", {{"Full backup", 100,
                        {{1, true, "DOS", 12, 31, 99, 11, 59, false, 0},
                         {2, false, "COMMAND.COM", 1, 2, 105, 9, 5, true, 54619},
                         {2, false, "FOO.COM", 0, 0, 0, 0, 0, false, 1234567}}}});
    AddTape("TUESDAY", {{"Daily", 10, {{0, false, "LOOSE.COM", 3, 4, 95, 1, 2, true, 7}}}});
  }
  void TearDown() override { DeleteAllTapes(); }

  // Points into the tape table itself, so the result is valid only until DeleteAllTapes runs. The
  // indexes count from 0 and are not checked.
  const DirFileRecord* Entry(int tape, int volume, int k) {
    return tapeTable[tape].volumes[volume].entries + k;
  }

  // Two blocks of one volume, a row that names no entry, a level-0 hit.
  std::vector<SearchRow> Rows() {
    // A row holds tape, volume, level and entry. Row 2 returns to level 1 within the same volume
    // and so starts a second block; row 4 does the same with a null entry.
    return {{0, 0, 1, Entry(0, 0, 0)}, {0, 0, 2, Entry(0, 0, 1)}, {0, 0, 1, Entry(0, 0, 0)},
            {0, 0, 2, Entry(0, 0, 2)}, {0, 0, 1, nullptr},        {0, 0, 2, Entry(0, 0, 2)},
            {1, 0, 0, Entry(1, 0, 0)}};
  }

  // Drops the texts at the given y, which are the column headings, and keeps the rest in drawing
  // order, since the vectors are compared element by element.
  static std::vector<TextDraw> Without(const DrawList& draw, int headingsTop) {
    std::vector<TextDraw> texts;
    for (const TextDraw& text : draw.texts) {
      if (text.y != headingsTop) texts.push_back(text);
    }
    return texts;
  }
};

TEST_F(SearchResultsLayoutTest, HeadingLinesBeforeEachBlockAndEntriesInTheFileListColumns) {
  const std::vector<SearchRow> rows = Rows();
  // 1000 pixels leave room for everything: four block headings and seven rows take the eleven
  // lines from 2 * L to 12 * L.
  const DrawList draw =
      LayoutSearchResults(rows.data(), static_cast<int16_t>(rows.size()), 0, 1000, kMetrics);
  const std::vector<TextDraw> expected = {
      {5, 2 * L, "0"}, {35, 2 * L, "MONDAY"}, {210, 2 * L, "Full backup"},
      {3 * A, 3 * L, "DOS          <Dir > -----"}, {300, 3 * L, "12-31-1999"}, {380, 3 * L, "11:59 PM"},
      {7 * A, 4 * L, "COMMAND.COM "}, {300, 4 * L, "01-02-2005"}, {380, 4 * L, "09:05 AM"},
      {455, 4 * L, "54,619"},
      {5, 5 * L, "0"}, {35, 5 * L, "MONDAY"}, {210, 5 * L, "Full backup"},
      {3 * A, 6 * L, "DOS          <Dir > -----"}, {300, 6 * L, "12-31-1999"}, {380, 6 * L, "11:59 PM"},
      {7 * A, 7 * L, "FOO.COM     "}, {455, 7 * L, "1,234,567"},
      // A row that names no entry: its level's place, and a heading at level 1.
      {5, 8 * L, "0"}, {35, 8 * L, "MONDAY"}, {210, 8 * L, "Full backup"},
      {3 * A, 9 * L, "?"},
      {7 * A, 10 * L, "FOO.COM     "}, {455, 10 * L, "1,234,567"},
      // A hit at level 0 is a block of its own, its name at the left edge.
      {5, 11 * L, "1"}, {35, 11 * L, "TUESDAY"}, {210, 11 * L, "Daily"},
      {0, 12 * L, "LOOSE.COM   "}, {300, 12 * L, "03-04-1995"}, {380, 12 * L, "01:02 AM"},
      {455, 12 * L, "7"},
  };
  EXPECT_EQ(Without(draw, kHeadingTop), expected);
  ASSERT_EQ(draw.lines.size(), 1u);  // the rule under the headings, as in a file list
  // The rule lies at y 16 + 12 = 28, above the first row line at 32.
  EXPECT_EQ(draw.lines[0], (LineDraw{A, L + 12, kRuleRight, L + 12}));
}

TEST_F(SearchResultsLayoutTest, RowsFromTheScrollPositionWhileTheyStartInTheWindow) {
  const std::vector<SearchRow> rows = Rows();
  const auto count = static_cast<int16_t>(rows.size());
  // From row 1 (no heading: it continues a block), in a window of 3 rows.
  const std::vector<TextDraw> expected = {
      {7 * A, 2 * L, "COMMAND.COM "}, {300, 2 * L, "01-02-2005"}, {380, 2 * L, "09:05 AM"},
      {455, 2 * L, "54,619"},
      {5, 3 * L, "0"}, {35, 3 * L, "MONDAY"}, {210, 3 * L, "Full backup"},
      {3 * A, 4 * L, "DOS          <Dir > -----"}, {300, 4 * L, "12-31-1999"}, {380, 4 * L, "11:59 PM"},
      {7 * A, 5 * L, "FOO.COM     "}, {455, 5 * L, "1,234,567"},
  };
  // The height is 63, which holds three whole lines of 16. Rows are counted without the heading
  // lines, so rows 1, 2 and 3 are all laid out, although the heading before row 2 pushes row 3
  // down to y 80.
  EXPECT_EQ(Without(LayoutSearchResults(rows.data(), count, 1, 3 * L + L - 1, kMetrics), kHeadingTop),
            expected);
  // Positions outside the rows read nothing.
  EXPECT_TRUE(Without(LayoutSearchResults(rows.data(), count, count, 1000, kMetrics), kHeadingTop).empty());
  EXPECT_TRUE(Without(LayoutSearchResults(rows.data(), count, -1, 1000, kMetrics), kHeadingTop).empty());
}

}  // namespace
}  // namespace browse_test
