// The search through the name index against the search over the whole file
// (SearchViews): the same hits, in the same order, row for row, on generated
// catalogues, for texts with blanks, dots, lower case, of 11 characters, and
// texts that stand across the padding of name and extension, with dates,
// directories, wildcards and sizes beside them.
#include "zendril_cli/name_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zendril_cli/catalogue_view.h"
#include "zendril_cli/parallel_search.h"
#include "zendril_cli/search_request.h"
#include "zendril_cli/tests/test_files.h"

namespace cli_test {
namespace {

// A row named by position: file, tape, row's tape number, volume, level and
// the entry's index in its volume (-1 for a row that names no entry).
struct Row {
  int catalogue, tape, tableTape, volume, level, entry;
  bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Row& r) {
  return out << "(" << r.catalogue << "," << r.tape << "," << r.tableTape << "," << r.volume << "," << r.level
             << "," << r.entry << ")";
}

struct Searched {
  std::vector<Row> rows;
  bool indexed = true;
};

Searched Rows(const std::vector<const CatalogueView*>& views, const std::vector<const NameIndex*>* indexes,
              const SearchCriteria& criteria, int tapeIndex, const HitFilter& filter, long long limit = 0) {
  Searched out;
  long long hits = 0;
  const HitSink sink = [&](const SearchHit& hit) {
    const DirFileRecord* entries = views[static_cast<std::size_t>(hit.catalogue)]->tape(hit.tape).volumes[hit.volume].entries;
    for (int r = 0; r < hit.rowCount; ++r) {
      const SearchRow& row = hit.rows[r];
      out.rows.push_back({hit.catalogue, hit.tape, row.tapeIndex, row.volumeIndex, row.level,
                          row.entry == nullptr ? -1 : static_cast<int>(row.entry - entries)});
    }
    return limit == 0 || ++hits < limit;
  };
  if (indexes == nullptr) SearchViews(views, criteria, tapeIndex, filter, sink, SearchPool{3});
  else out.indexed = SearchIndexed(views, *indexes, criteria, tapeIndex, filter, sink);
  return out;
}

class NameIndexTest : public testing::Test {
 protected:
  void TearDown() override { DeleteAllTapes(); }

  std::unique_ptr<CatalogueView> Saved(const std::string& name) {
    WriteAll(dir_ / name, TapeDataBytes());
    DeleteAllTapes();
    std::string error;
    auto view = CatalogueView::Open(dir_ / name, error);
    EXPECT_NE(view, nullptr) << error;
    return view;
  }

  // A tape of names chosen for the texts below, within random trees.
  static void AddNamedTape(CatalogueGenerator& gen) {
    static const char* kNames[] = {"README  TXT ", "readme.txt", "NOTES   DOC ", "A B C.D", "LONGNAMEXTX1",
                                   "E       TXT ", "MEMO13  DOC ", "memo13.doc", "  LEAD  ",  "TAIL      XY"};
    std::vector<testing_catalogue::VolumeShape> shapes;
    for (int v = 0; v < 4; ++v) {
      std::vector<DirFileFields> entries = gen.Entries(200);
      for (int i = 0; i < 12; ++i) {
        const int level = i % 4 == 0 ? 1 : gen.Int(1, 6);
        entries.insert(entries.begin() + gen.Int(0, static_cast<int>(entries.size())),
                       testing_catalogue::Entry(kNames[gen.Int(0, std::size(kNames) - 1)], level, gen.Int(0, 4) == 0,
                                                static_cast<std::uint32_t>(gen.Int(0, 5000000)), gen.Int(0, 12),
                                                gen.Int(1, 28), gen.Int(80, 99)));
      }
      shapes.push_back({"Named " + std::to_string(v), 1000, entries});
    }
    testing_catalogue::AddTape("NAMED", "", shapes, 1000, 2000);
  }

  TempDir dir_;
};

TEST_F(NameIndexTest, SameHitsAndRowsAsTheScan) {
  CatalogueGenerator gen(2027);
  gen.AddTapes(3, 6, 400);
  AddNamedTape(gen);
  gen.AddTapes(2, 6, 400);
  const auto first = Saved("A.TP");
  gen.AddTapes(1, 5, 300);
  AddNamedTape(gen);
  const auto second = Saved("B.TP");
  for (const int threads : {1, 4}) {
    const auto firstIndex = NameIndex::Build(*first, threads);
    const auto secondIndex = NameIndex::Build(*second, threads);
    ASSERT_NE(firstIndex, nullptr);
    ASSERT_NE(secondIndex, nullptr);
    const std::vector<const NameIndex*> both = {firstIndex.get(), secondIndex.get()};
    const std::vector<const CatalogueView*> views = {first.get(), second.get()};

    // Texts the index must take, then random ones of the generator's letters.
    std::vector<std::string> texts = {"README  TXT", "readme",  "ME.TX", "E  T",  "E       TXT", "  TXT",
                                      ".TX",         "A B",     "B C.D", "XTX1",  "MEMO13.",     "memo13",
                                      "  LEAD",      "TAIL",    "L      ", "EAD  ", "AIL      XY",        "NO SUCH",
                                      "{~_",         "AB\"",    "..."};
    for (int n = 0; n < 150; ++n) {
      std::string text;
      static const char kLetters[] = "ABCDabcd.{~_ ,\"[";
      for (int k = gen.Int(3, 11); k > 0; --k) text += kLetters[gen.Int(0, sizeof kLetters - 2)];
      texts.push_back(text);
    }
    int indexed = 0;
    for (std::size_t n = 0; n < texts.size(); ++n) {
      SearchRequest request;
      request.text = texts[n];
      request.dirs = gen.Int(0, 1) == 1;
      if (gen.Int(0, 2) == 0) {
        request.dateTest = gen.Int(0, 2) == 0 ? DateTest::kBefore : gen.Int(0, 1) ? DateTest::kOn : DateTest::kAfter;
        request.date = std::to_string(gen.Int(1, 12)) + "/" + std::to_string(gen.Int(1, 28)) + "/" +
                       std::to_string(gen.Int(1950, 2013));
      }
      if (gen.Int(0, 4) == 0) request.filter.minSize = 1000000;
      if (gen.Int(0, 5) == 0) request.filter.glob = "*E*";
      // Now and then one tape of one file.
      std::vector<const CatalogueView*> searched = views;
      std::vector<const NameIndex*> searchedIndexes = both;
      int tapeIndex = 0;
      if (gen.Int(0, 3) == 0) {
        const int c = gen.Int(0, 1);
        searched = {views[c]};
        searchedIndexes = {both[c]};
        tapeIndex = gen.Int(0, views[c]->tapeCount() - 1);
        request.tape = tapeIndex + 1;
      }
      SearchCriteria criteria;
      HitFilter filter;
      std::string error;
      ASSERT_TRUE(BuildSearch(request, criteria, filter, error)) << error;
      SCOPED_TRACE("text '" + texts[n] + "' flags " + std::to_string(criteria.flags) + " date " + request.date +
                   " tape " + std::to_string(request.tape) + " glob " + request.filter.glob);
      const Searched want = Rows(searched, nullptr, criteria, tapeIndex, filter);
      const Searched got = Rows(searched, &searchedIndexes, criteria, tapeIndex, filter);
      if (n < 18) {
        EXPECT_TRUE(got.indexed);
      }
      if (!got.indexed) {
        EXPECT_TRUE(got.rows.empty());
        continue;
      }
      ++indexed;
      ASSERT_EQ(got.rows, want.rows);
      // Stopped by the sink after the first hits: those hits exactly.
      const Searched firstTwo = Rows(searched, &searchedIndexes, criteria, tapeIndex, filter, 2);
      const Searched wantTwo = Rows(searched, nullptr, criteria, tapeIndex, filter, 2);
      ASSERT_EQ(firstTwo.rows, wantTwo.rows);
    }
    EXPECT_GT(indexed, 100);
  }
}

// Texts the index cannot narrow are left to the scan, and say so before any hit.
TEST_F(NameIndexTest, ShortTextsAndDatesAloneAreLeftToTheScan) {
  CatalogueGenerator gen(3);
  gen.AddTapes(2, 4, 300);
  const auto view = Saved("C.TP");
  const auto index = NameIndex::Build(*view);
  ASSERT_NE(index, nullptr);
  for (const char* text : {"", "A", "AB", "   "}) {
    SearchRequest request;
    request.text = text;
    request.dateTest = DateTest::kAfter;
    request.date = "01/01/1990";
    SearchCriteria criteria;
    HitFilter filter;
    std::string error;
    ASSERT_TRUE(BuildSearch(request, criteria, filter, error)) << error;
    SCOPED_TRACE(text);
    const std::vector<const NameIndex*> indexes = {index.get()};
    const Searched got = Rows({view.get()}, &indexes, criteria, 0, filter);
    EXPECT_FALSE(got.indexed);
    EXPECT_TRUE(got.rows.empty());
  }
}

// A build asked to stop gives no index.
TEST_F(NameIndexTest, CancelledBuildGivesNone) {
  CatalogueGenerator gen(4);
  gen.AddTapes(2, 4, 300);
  const auto view = Saved("D.TP");
  const std::atomic<bool> cancel{true};
  EXPECT_EQ(NameIndex::Build(*view, 2, &cancel), nullptr);
}

}  // namespace
}  // namespace cli_test
