// The catalogue search on small catalogues: one table of cases (blocks,
// directories, dates, names, a full array, one tape), and the progress lines.
#include "catalogue_search/catalogue_search.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/tests/catalogue_builder.h"

namespace {

using namespace testing_catalogue;

using Volume = std::vector<DirFileFields>;
using Tape = std::vector<Volume>;

// The year counts from 1900, as the plain search in search_differential_test.cpp adds it: 95 is
// 1995 and 113 is 2013. Month 0, the default, makes the entry undated, and such an entry passes no
// date test whatever its day and year.
DirFileFields File(const char* name, int level, int month = 0, int day = 0, int year = 0, int hour = 1) {
  return Entry(name, level, false, 100, month, day, year, hour);
}
DirFileFields Dir(const char* name, int level, int month = 0, int day = 0, int year = 0) {
  return Entry(name, level, true, 0, month, day, year, 1);
}

// A row as tape, volume, level and index of the entry in its volume (-1:
// names no entry).
struct Row {
  // The index stands in for the row's entry pointer, so that expected rows can be written before
  // the table exists.
  int tape, volume, level, entry;
  // Lets EXPECT_EQ compare whole vectors of rows.
  bool operator==(const Row&) const = default;
};

// gtest finds this through the namespace of Row and prints a failed comparison with it, for
// example (0,0 L2 #1) for the second entry at level 2.
std::ostream& operator<<(std::ostream& out, const Row& r) {
  return out << "(" << r.tape << "," << r.volume << " L" << r.level << " #" << r.entry << ")";
}

// Cases are filled by position, so one that sets tapeIndex must also spell out full and capacity,
// and one that sets the date all three. The default day, 15 June 1995, is the day of two entries
// of kDated; it counts only when the flags hold kDateSearch.
struct Case {
  const char* what;
  std::vector<Tape> tapes;
  const char* text;  // folded as the dialog folds it
  std::uint8_t flags;
  std::vector<Row> rows;
  // Hits, not rows: the three files of kFolder make three hits but six rows, as each block repeats
  // the row of DOCS.
  int hits;
  // True when a hit was found whose block did not fit. Using the last row exactly leaves it false
  // until another hit turns up.
  bool full = false;
  int capacity = kSearchArrayRows;
  int tapeIndex = 0;
  int year = 1995, month = 6, day = 15;
};

// With kAllTapes in the flags the case's tapeIndex is not looked at; cases about a single tape use
// kNameSearch alone.
constexpr std::uint8_t kName = kNameSearch | kAllTapes;
// The three date sets leave out kNameSearch, so the scan runs on the stamps only. Joined with
// kName, as in kName | kOn, both tests must pass.
constexpr std::uint8_t kBefore = kDateSearch | kDateBefore | kAllTapes;
constexpr std::uint8_t kOn = kDateSearch | kDateOn | kAllTapes;
constexpr std::uint8_t kAfter = kDateSearch | kDateAfter | kAllTapes;

// One tape with one volume. From the second file on, the walk back stops at once at the previous
// hit and takes DOCS from that hit's block, so this table covers the shortcut in Recorder::Record.
const Tape kFolder = {{Dir("DOCS", 1), File("A.TXT", 2), File("B.TXT", 2), File("C.TXT", 2)}};
const Tape kDated = {{Dir("OLD", 1, 1, 1, 90), File("OLD.TXT", 2, 3, 4, 91), File("NEW.TXT", 2, 6, 15, 95, 9),
                      File("NOON.TXT", 2, 6, 15, 95, 12), File("NONE.TXT", 2), File("LATE.TXT", 1, 1, 2, 113)}};
// Searched for X without directories, the blocks take 1, 2, 1 and 1 rows. With room for three rows
// X1 and X2 fill the array exactly and X3 ends the search; with no room X1 ends it before any hit
// is counted.
const Tape kHits = {{File("X1", 1), Dir("D", 1), File("X2", 2), File("X3", 1), File("X4", 0)}};

// Expected blocks follow from the levels. In the level-0 case HIT at level 3 finds SUB at level 2,
// then meets SPLIT at level 0 and stops, so TOP is never reached and the level-1 row names no
// entry (-1).
const Case kCases[] = {
    {"a level-1 hit takes one row", {{{File("FOO.TXT", 1)}}}, "FOO", kName, {{0, 0, 1, 0}}, 1},
    {"a level-4 hit takes four rows, its ancestors first",
     {{{Dir("A", 1), Dir("B", 2), Dir("C", 3), File("HIT.TXT", 4)}}}, "HIT", kName,
     {{0, 0, 1, 0}, {0, 0, 2, 1}, {0, 0, 3, 2}, {0, 0, 4, 3}}, 1},
    {"three hits in one directory, three blocks", {kFolder}, ".TXT", kName,
     {{0, 0, 1, 0}, {0, 0, 2, 1}, {0, 0, 1, 0}, {0, 0, 2, 2}, {0, 0, 1, 0}, {0, 0, 2, 3}}, 3},
    {"a directory is no hit, yet stands in the blocks",
     {{{Dir("REPORTS", 1), File("REPORT.DOC", 2)}}}, "REPORT", kName, {{0, 0, 1, 0}, {0, 0, 2, 1}}, 1},
    {"with directories included it is a hit of its own",
     {{{Dir("REPORTS", 1), File("REPORT.DOC", 2)}}}, "REPORT", kName | kIncludeDirs,
     {{0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 2, 1}}, 2},
    {"date only: files before the day", {kDated}, "", kBefore, {{0, 0, 1, 0}, {0, 0, 2, 1}}, 1},
    {"date only: directories too when included", {kDated}, "", kBefore | kIncludeDirs,
     {{0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 2, 1}}, 2},
    {"Match finds the day whatever the time", {kDated}, "", kOn,
     {{0, 0, 1, 0}, {0, 0, 2, 2}, {0, 0, 1, 0}, {0, 0, 2, 3}}, 2},
    {"After, and a year past 1999", {kDated}, "", kAfter, {{0, 0, 1, 5}}, 1},
    {"an undated entry is never a date hit: Before", {{{File("NONE", 1)}}}, "", kBefore, {}, 0, false,
     kSearchArrayRows, 0, 2099, 12, 31},
    {"an undated entry is never a date hit: Match", {{{File("NONE", 1)}}}, "", kOn, {}, 0, false,
     kSearchArrayRows, 0, 1950, 0, 0},
    {"an undated entry is never a date hit: After", {{{File("NONE", 1)}}}, "", kAfter, {}, 0, false,
     kSearchArrayRows, 0, 1900, 1, 1},
    {"text and date together", {kDated}, "NEW", kName | kOn, {{0, 0, 1, 0}, {0, 0, 2, 2}}, 1},
    {"COM finds COMMAND.COM and FOO.COM",
     {{{File("COMMAND.COM", 1), File("CONFIG.SYS", 1), File("FOO.COM", 1)}}}, "COM", kName,
     {{0, 0, 1, 0}, {0, 0, 1, 2}}, 2},
    {"a text ending in a blank matches the padding",
     {{{File("FOO.COM", 1), File("COMMAND1.COM", 1), File("COMMAND.COM", 1)}}}, ".COM ", kName,
     {{0, 0, 1, 0}, {0, 0, 1, 2}}, 2},
    {"the twelfth character takes part", {{{File("ABCDEFGH.XYZ", 1), File("ABCDEFGH.XY", 1)}}}, "XYZ", kName,
     {{0, 0, 1, 0}}, 1},
    {"a folded text finds the name: a[b as A{B", {{{File("A[B", 1), File("A{B", 1), File("AB", 1)}}}, "A{B",
     kName, {{0, 0, 1, 0}, {0, 0, 1, 1}}, 2},
    {"a character no unpacked name holds matches nothing", {{{File("A[B", 1)}}}, "A[B", kName, {}, 0},
    {"a level-0 hit takes one row", {{{File("ROOT.TXT", 0)}}}, "ROOT", kName, {{0, 0, 0, 0}}, 1},
    {"the walk back stops at level 0",
     {{{Dir("TOP", 1), File("SPLIT", 0), Dir("SUB", 2), File("HIT", 3)}}}, "HIT", kName,
     {{0, 0, 1, -1}, {0, 0, 2, 2}, {0, 0, 3, 3}}, 1},
    {"skipped levels give rows that name no entry", {{{Dir("A", 1), File("DEEP.TXT", 4)}}}, "DEEP", kName,
     {{0, 0, 1, 0}, {0, 0, 2, -1}, {0, 0, 3, -1}, {0, 0, 4, 1}}, 1},
    {"the array used up exactly ends at the next hit", {kHits}, "X", kName,
     {{0, 0, 1, 0}, {0, 0, 1, 1}, {0, 0, 2, 2}}, 2, true, 3},
    {"the next hit ends it whatever its level (level 0)", {{{File("X1", 1), File("X2", 0)}}}, "X", kName,
     {{0, 0, 1, 0}}, 1, true, 1},
    {"a block that does not fit is not written", {{{File("X1", 1), Dir("D", 1), File("X2", 2)}}}, "X",
     kName, {{0, 0, 1, 0}}, 1, true, 2},
    {"no room at all", {kHits}, "X", kName, {}, 0, true, 0},
    {"from a volume list only that tape is searched",
     {{{File("SAME", 1)}}, {{}, {File("SAME", 1)}}, {{File("SAME", 1)}}}, "SAME", kNameSearch,
     {{1, 1, 1, 0}}, 1, false, kSearchArrayRows, 1},
    {"a tape index outside the table searches nothing", {{{File("SAME", 1)}}}, "SAME", kNameSearch, {}, 0,
     false, kSearchArrayRows, 1},
    {"tapes without volumes and volumes without entries are passed", {{}, {{}, {File("SAME", 1)}}}, "SAME",
     kName, {{1, 1, 1, 0}}, 1},
};

class CatalogueSearch : public testing::TestWithParam<Case> {
 protected:
  // AddTape fills the global tape table that SearchTables reads. Left in place, the tapes of one
  // case would be searched by the next and shift its tape numbers.
  void TearDown() override { DeleteAllTapes(); }
};

// Builds the case's tapes, runs the search and turns each row back into tape, volume, level and
// entry index for comparison with the table.
TEST_P(CatalogueSearch, Rows) {
  const Case& c = GetParam();
  for (std::size_t t = 0; t < c.tapes.size(); ++t) {
    std::vector<VolumeShape> volumes;
    for (const Volume& entries : c.tapes[t]) volumes.push_back({"VOLUME", 0, entries});
    AddTape("TAPE " + std::to_string(t), "", volumes);
  }
  SearchCriteria criteria{};
  criteria.flags = c.flags;
  criteria.year = static_cast<std::int16_t>(c.year);
  criteria.month = static_cast<std::uint8_t>(c.month);
  criteria.day = static_cast<std::uint8_t>(c.day);
  // The text is not folded here, so a case must give it folded; the "A[B" case relies on this to
  // search for a character that no name holds.
  std::strcpy(criteria.text, c.text);

  // Rows past the result must stay as they were.
  const SearchRow untouched{-7, -7, 77, nullptr};
  // Four rows beyond the capacity given to the search show a write past its end, even when the
  // capacity is 0.
  std::vector<SearchRow> rows(c.capacity + 4, untouched);
  NoProgress progress;
  const SearchOutcome outcome = SearchTables(criteria, c.tapeIndex, rows.data(), c.capacity, progress);

  std::vector<Row> got;
  for (int r = 0; r < outcome.rowCount; ++r) {
    const SearchRow& row = rows[r];
    int entry = -1;
    if (row.entry != nullptr) {
      // The pointer becomes an index by its distance from the start of the table that the row's
      // own tape and volume name, so those two must be right for the index to mean anything.
      const VolumeRecord* volumes = tapeTable[row.tapeIndex].volumes;
      const DirFileRecord* entries = volumes[row.volumeIndex].entries;
      entry = static_cast<int>(row.entry - entries);
    }
    got.push_back({row.tapeIndex, row.volumeIndex, row.level, entry});
  }
  EXPECT_EQ(got, c.rows);
  EXPECT_EQ(outcome.hitCount, c.hits);
  EXPECT_EQ(outcome.arrayFull, c.full);
  // Covers the unused rows within the capacity as well as the spare ones. With room for two, X1
  // takes row 0 and the two-row block of X2 does not fit; row 1 must then stay untouched rather
  // than hold half a block.
  for (std::size_t r = outcome.rowCount; r < rows.size(); ++r) {
    EXPECT_EQ(rows[r].tapeIndex, -7) << "row " << r;
    EXPECT_EQ(rows[r].level, 77) << "row " << r;
  }
}

// gtest accepts only letters, digits and underscores in these names, which rules out the text in
// `what`. The index is used instead, so a case inserted in the middle renames those after it.
INSTANTIATE_TEST_SUITE_P(Cases, CatalogueSearch, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

TEST(CatalogueSearchText, FoldedLikeTheNames) {
  char text[12] = "a[b\\]^z{";
  FoldSearchText(text);
  EXPECT_STREQ(text, "A{B`}~Z{");
}

// Keeps every line set, in order.
class RecordingProgress final : public Progress {
 public:
  // The text must be copied: ShowLine passes a view of a buffer on its own stack, which is gone
  // once it returns.
  void Line(int id, std::string_view text) override { lines.emplace_back(id, std::string(text)); }
  std::vector<std::pair<int, std::string>> lines;
};

class SearchProgress : public testing::Test {
 protected:
  void TearDown() override { DeleteAllTapes(); }
  // Meant for searches without a hit, which the row count checks. A hit that did not fit into the
  // eight rows would end the search early and cut the list of lines short.
  std::vector<std::pair<int, std::string>> Lines(const char* text, std::uint8_t flags, int tapeIndex = 0) {
    SearchCriteria criteria{};
    criteria.flags = flags;
    std::strcpy(criteria.text, text);
    SearchRow rows[8];
    RecordingProgress progress;
    const SearchOutcome outcome = SearchTables(criteria, tapeIndex, rows, 8, progress);
    EXPECT_EQ(outcome.rowCount, 0);
    return progress.lines;
  }
};

TEST_F(SearchProgress, LinesPerTapeAndVolume) {
  AddTape("WEEKLY", "", {{"C DRIVE", 0, {File("A", 1), File("B", 1)}}, {"EMPTY", 0, {}}});
  AddTape("SPARE", "", {});
  // The text comes first, then each tape's label, and for each of its volumes the title and the
  // count. An empty volume still shows both lines, a tape without volumes its label alone. The ids
  // are plain numbers, so changing a progress constant fails here.
  const std::vector<std::pair<int, std::string>> want = {
      {200, "Searching data file for : ZZZ"},
      {201, "Tape Label : WEEKLY"},
      {202, "Volume : C DRIVE"},
      {203, "2 file and directories in volume"},
      {202, "Volume : EMPTY"},
      {203, "0 file and directories in volume"},
      {201, "Tape Label : SPARE"},
  };
  EXPECT_EQ(Lines("ZZZ", kName), want);
  // kBefore holds kAllTapes, so the index 1 has no effect. All entries are undated and none is a
  // hit.
  const auto dateOnly = Lines("", kBefore, 1);
  ASSERT_FALSE(dateOnly.empty());
  EXPECT_EQ(dateOnly.front(), std::make_pair(200, std::string("Searching data file for : ")));
  const std::vector<std::pair<int, std::string>> oneTape = {{200, "Searching data file for : ZZZ"},
                                                            {201, "Tape Label : SPARE"}};
  // Without kAllTapes the index picks the second tape, and WEEKLY shows no line at all.
  EXPECT_EQ(Lines("ZZZ", kNameSearch, 1), oneTape);
}

// With an empty table SearchTables returns before its first progress line. A tape index outside a
// filled table differs: there the line with the text is still shown.
TEST_F(SearchProgress, NothingWithoutTapes) {
  SearchCriteria criteria{};
  criteria.flags = kName;
  std::strcpy(criteria.text, "A");
  RecordingProgress progress;
  SearchRow rows[1];
  const SearchOutcome outcome = SearchTables(criteria, 0, rows, 1, progress);
  EXPECT_TRUE(progress.lines.empty());
  EXPECT_EQ(outcome.rowCount, 0);
  EXPECT_EQ(outcome.hitCount, 0);
  EXPECT_FALSE(outcome.arrayFull);
}

}  // namespace
