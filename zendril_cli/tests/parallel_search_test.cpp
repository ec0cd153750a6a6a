// The search over Tape Data Files where they lie against the catalogue
// search that Zendril runs over the tables (SearchTables): the same hits, in
// the same order, row for row, on generated catalogues; and the command
// line's own tests (wildcards, sizes) against a plain filter of its hits.
#include "zendril_cli/parallel_search.h"

#include <fnmatch.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "catalogue/entry_packing.h"
#include "zendril_cli/catalogue_view.h"
#include "zendril_cli/search_request.h"
#include "zendril_cli/tests/test_files.h"

namespace cli_test {
namespace {

// A row named by position: tape, volume, level and the entry's index in its
// volume (-1 for a row that names no entry).
struct Row {
  int tape, volume, level, entry;
  bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Row& r) {
  return out << "(" << r.tape << "," << r.volume << "," << r.level << "," << r.entry << ")";
}

int IndexIn(const TapeRecord* tapes, const SearchRow& row) {
  if (row.entry == nullptr) return -1;
  const VolumeRecord* volumes = tapes[row.tapeIndex].volumes;
  const DirFileRecord* entries = volumes[row.volumeIndex].entries;
  return static_cast<int>(row.entry - entries);
}

// Every row of SearchTables over the tables.
std::vector<Row> TableRows(const SearchCriteria& criteria, int tapeIndex) {
  std::vector<SearchRow> rows(static_cast<std::size_t>(kMaxEntries) * 31 * 8);
  NoProgress progress;
  const SearchOutcome outcome =
      SearchTables(criteria, tapeIndex, rows.data(), static_cast<int>(rows.size()), progress);
  EXPECT_FALSE(outcome.arrayFull);
  std::vector<Row> out;
  for (int r = 0; r < outcome.rowCount; ++r)
    out.push_back({rows[r].tapeIndex, rows[r].volumeIndex, rows[r].level, IndexIn(tapeTable, rows[r])});
  return out;
}

// Every row of SearchViews, hit after hit.
std::vector<Row> ViewRows(const std::vector<const CatalogueView*>& views, const SearchCriteria& criteria,
                          int tapeIndex, const HitFilter& filter, int threads, long long limit = 0,
                          std::size_t heldRows = std::size_t{1} << 20) {
  const InstalledTapes installed(views);
  std::vector<Row> out;
  long long hits = 0;
  SearchViews(
      views, criteria, tapeIndex, filter,
      [&](const SearchHit& hit) {
        for (int r = 0; r < hit.rowCount; ++r) {
          const SearchRow& row = hit.rows[r];
          EXPECT_EQ(row.volumeIndex, hit.volume);
          out.push_back({row.tapeIndex, row.volumeIndex, row.level, IndexIn(tapeTable, row)});
        }
        return limit == 0 || ++hits < limit;
      },
      SearchPool{threads, heldRows});
  return out;
}

class ParallelSearchTest : public testing::Test {
 protected:
  void TearDown() override { DeleteAllTapes(); }

  // Writes the tables to a new file and opens it.
  std::unique_ptr<CatalogueView> Saved(const std::string& name) {
    WriteAll(dir_ / name, TapeDataBytes());
    std::string error;
    auto view = CatalogueView::Open(dir_ / name, error);
    EXPECT_NE(view, nullptr) << error;
    return view;
  }

  SearchCriteria Criteria(CatalogueGenerator& gen, int round) {
    SearchCriteria c{};
    std::string text;
    static const char kLetters[] = "ABCD.{~_ ";
    for (int n = gen.Int(0, round % 3 == 0 ? 0 : 4); n > 0; --n) text += kLetters[gen.Int(0, sizeof kLetters - 2)];
    std::memcpy(c.text, text.data(), text.size());
    if (!text.empty()) c.flags |= kNameSearch;
    if (gen.Int(0, 1)) c.flags |= kIncludeDirs;
    if (gen.Int(0, 3) != 0) c.flags |= kAllTapes;
    if (text.empty() || gen.Int(0, 2) == 0) {
      c.flags |= kDateSearch;
      c.flags |= gen.Int(0, 2) == 0 ? kDateBefore : gen.Int(0, 1) ? kDateOn : kDateAfter;
      c.year = static_cast<std::int16_t>(gen.Int(1950, 2013));
      c.month = static_cast<std::uint8_t>(gen.Int(1, 12));
      c.day = static_cast<std::uint8_t>(gen.Int(1, 28));
    }
    return c;
  }

  TempDir dir_;
};

TEST_F(ParallelSearchTest, SameRowsInTheSameOrderAsTheSearchOverTheTables) {
  CatalogueGenerator gen(1994);
  for (int round = 0; round < 60; ++round) {
    gen.AddTapes(gen.Int(0, 4), 5, 300);
    const auto view = Saved("ONE.TP");
    DeleteAllTapes();
    ASSERT_TRUE(LoadBytes(ReadAll(dir_ / "ONE.TP")));
    for (int search = 0; search < 20; ++search) {
      const SearchCriteria criteria = Criteria(gen, search);
      const int tapeIndex = gen.Int(0, std::max(0, tapeCount - 1));
      SCOPED_TRACE("round " + std::to_string(round) + " flags " + std::to_string(criteria.flags) + " text '" +
                   criteria.text + "' tape " + std::to_string(tapeIndex));
      const std::vector<Row> want = TableRows(criteria, tapeIndex);
      for (const int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        ASSERT_EQ(ViewRows({view.get()}, criteria, tapeIndex, HitFilter{}, threads), want);
      }
    }
    DeleteAllTapes();
  }
}

// Several files are searched as if the first were opened and the others
// merged: the tape numbers go on from file to file.
TEST_F(ParallelSearchTest, SeveralFilesAsOpenThenMerge) {
  CatalogueGenerator gen(7);
  gen.AddTapes(3, 4, 200);
  const auto first = Saved("A.TP");
  DeleteAllTapes();
  gen.AddTapes(2, 4, 200);
  const auto second = Saved("B.TP");
  DeleteAllTapes();
  ASSERT_TRUE(LoadBytes(ReadAll(dir_ / "A.TP")));
  ASSERT_TRUE(LoadBytes(ReadAll(dir_ / "B.TP")));
  for (int search = 0; search < 30; ++search) {
    SearchCriteria criteria = Criteria(gen, search);
    criteria.flags |= kAllTapes;
    SCOPED_TRACE(search);
    ASSERT_EQ(ViewRows({first.get(), second.get()}, criteria, 0, HitFilter{}, 4), TableRows(criteria, 0));
  }
}

// A sink that stops the search gets exactly the first hits, however far the
// threads have gone; a search with far more rows than the threads may hold
// at once still gives them all in order.
TEST_F(ParallelSearchTest, StoppedEarlyOrWithManyHits) {
  CatalogueGenerator gen(11);
  gen.AddTapes(6, 40, 600);
  const auto view = Saved("BIG.TP");
  SearchCriteria all{};
  all.flags = kAllTapes | kIncludeDirs;  // every entry a hit
  const std::vector<Row> want = TableRows(all, 0);
  for (const std::size_t held : {std::size_t{1}, std::size_t{5000}, std::size_t{1} << 20}) {
    SCOPED_TRACE(held);
    EXPECT_EQ(ViewRows({view.get()}, all, 0, HitFilter{}, 4, 0, held), want);
  }
  for (const long long limit : {1LL, 7LL, 5000LL}) {
    SCOPED_TRACE(limit);
    const std::vector<Row> got = ViewRows({view.get()}, all, 0, HitFilter{}, 4, limit);
    ASSERT_LE(got.size(), want.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin()));
    // The last row given ends a block: the next row of all begins one.
    EXPECT_LE(want[got.size()].level, 1);
  }
}

// The formatted search hands on the plain search's hits formatted one after
// another, in order, whatever the threads, the output held and the limit:
// texts that cross the chunks they are kept in, one larger than a chunk, and
// no hits at all. The entries it releases read the same after it.
TEST_F(ParallelSearchTest, FormattedTextIsThePlainHitsFormattedInOrder) {
  CatalogueGenerator gen(13);
  gen.AddTapes(4, 30, 500);
  const auto view = Saved("BIG.TP");
  const InstalledTapes installed({view.get()});
  // A hit's place and rows, then a tail of a length its size decides; one
  // hit has megabytes of tail.
  const HitFormatter format = [](const SearchHit& hit, std::string& text) {
    text += std::to_string(hit.tape) + "/" + std::to_string(hit.volume) + ":";
    for (int r = 0; r < hit.rowCount; ++r) text += std::to_string(IndexIn(tapeTable, hit.rows[r])) + ",";
    const std::uint32_t size = hit.entryRow().entry->size;
    text.append(hit.tape == 2 && hit.volume == 7 && IndexIn(tapeTable, hit.entryRow()) == 100 ? 5u << 20 : size % 400,
                'x');
    text += '\n';
  };
  std::string everyHit;
  for (const bool none : {false, true}) {
    SearchCriteria criteria{};
    criteria.flags = kAllTapes | kIncludeDirs;  // every entry a hit
    if (none) {
      criteria.flags |= kNameSearch;
      std::memcpy(criteria.text, "QQQQQ", 5);
    }
    // The plain search's hits formatted here, and where each one's text ends.
    std::string want;
    std::vector<std::size_t> ends;
    SearchViews({view.get()}, criteria, 0, HitFilter{}, [&](const SearchHit& hit) {
      format(hit, want);
      ends.push_back(want.size());
      return true;
    });
    ASSERT_EQ(ends.empty(), none);
    if (!none) everyHit = want;
    for (const int threads : {1, 4})
      for (const std::size_t held : {std::size_t{1}, std::size_t{100000}, std::size_t{32} << 20})
        for (const long long limit : {0LL, 1LL, 777LL, 1LL << 40}) {
          SCOPED_TRACE(testing::Message() << none << " threads " << threads << " held " << held << " limit " << limit);
          std::string got;
          long long given = 0;
          const ParallelSearchResult result = SearchViewsFormatted(
              {view.get()}, criteria, 0, HitFilter{}, format, limit,
              [&](std::span<const std::string_view> pieces, long long hits) {
                for (const std::string_view piece : pieces) got += piece;
                given += hits;
                return true;
              },
              SearchPool{threads, std::size_t{1} << 20, held});
          const std::size_t count = limit > 0 ? std::min(ends.size(), static_cast<std::size_t>(limit)) : ends.size();
          EXPECT_EQ(result.hits, static_cast<long long>(count));
          EXPECT_EQ(given, static_cast<long long>(count));
          ASSERT_EQ(got.size(), count == 0 ? 0 : ends[count - 1]);
          ASSERT_TRUE(got == want.substr(0, got.size()));
        }
  }
  SearchCriteria all{};
  all.flags = kAllTapes | kIncludeDirs;
  std::string again;
  SearchViews({view.get()}, all, 0, HitFilter{}, [&](const SearchHit& hit) {
    format(hit, again);
    return true;
  });
  EXPECT_TRUE(again == everyHit);
}

// Wildcards and sizes keep the hits whose names and sizes pass, in order.
TEST_F(ParallelSearchTest, WildcardsAndSizesFilterTheHits) {
  CatalogueGenerator gen(5);
  gen.AddTapes(3, 5, 400);
  const auto view = Saved("F.TP");
  struct Case {
    const char* text;
    const char* glob;
    std::uint64_t minSize, maxSize;
  } cases[] = {
      {"", "*.a*", 0, UINT64_MAX}, {"", "a?b*", 0, UINT64_MAX}, {"B", "", 1000000, 3000000},
      {"", "[ab]*", 0, 2000000},   {"", "*{*", 0, UINT64_MAX},  {"", "*", 4000000, UINT64_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.glob);
    SearchRequest request;
    request.text = c.text;
    request.dirs = true;
    request.filter = {c.glob, c.minSize, c.maxSize};
    SearchCriteria criteria;
    HitFilter filter;
    std::string error;
    ASSERT_TRUE(BuildSearch(request, criteria, filter, error)) << error;
    // The plain way: every entry, the text, the pattern and the sizes.
    std::vector<Row> want;
    for (int t = 0; t < tapeCount; ++t)
      for (int v = 0; v < tapeTable[t].volumeCount; ++v) {
        const VolumeRecord& volume = tapeTable[t].volumes[v];
        for (int k = 0; k < volume.entryCount; ++k) {
          DirFileFields f;
          UnpackEntry(volume.entries[k], f);
          const std::string name = ShownName(f);
          const bool holds = std::string(f.name, 12).find(c.text) != std::string::npos;
          const bool matches = c.glob[0] == 0 || fnmatch(c.glob, name.c_str(), FNM_CASEFOLD) == 0;
          if (holds && matches && f.size >= c.minSize && f.size <= c.maxSize) want.push_back({t, v, f.level, k});
        }
      }
    // Each hit is the last row of its block.
    std::vector<Row> got;
    const std::vector<Row> rows = ViewRows({view.get()}, criteria, 0, filter, 3);
    for (std::size_t r = 0; r < rows.size(); ++r)
      if (r + 1 == rows.size() || rows[r + 1].level <= 1) got.push_back(rows[r]);
    EXPECT_EQ(got, want);
  }
}

}  // namespace
}  // namespace cli_test
