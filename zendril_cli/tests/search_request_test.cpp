// The command line's words for a search: sizes, dates, wildcards, the
// criteria built from them, and the CSV field quoting.
#include "zendril_cli/search_request.h"

#include <gtest/gtest.h>

#include <string>

#include "zendril_cli/hit_records.h"

namespace {

// A unit letter in either case scales by 1024, so "10K" and "10k" both give 10 * 1024 = 10240. A
// lone unit, a fraction, a sign, a second letter or an unlisted unit refuses the whole text.
TEST(SearchRequestTest, Sizes) {
  const struct {
    const char* text;
    // An empty optional differs from an optional holding 0, so "0" and a refused text can't be
    // mistaken for each other.
    std::optional<std::uint64_t> value;
  } cases[] = {{"0", 0},
               {"1234", 1234},
               {"10K", 10240},
               {"10k", 10240},
               {"3M", 3u << 20},
               {"2G", 2ull << 30},
               {"", std::nullopt},
               {"K", std::nullopt},
               {"1.5M", std::nullopt},
               {"12KB", std::nullopt},
               {"-1", std::nullopt},
               {"1T", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseSize(c.text), c.value);
  }
}

// The separator settles the order: slashes mean month first, dashes year first. 2000 is a leap
// year because 400 divides it; 1900 is not, so its February 29 is refused.
TEST(SearchRequestTest, Dates) {
  const struct {
    const char* text;
    bool ok;
    int year, month, day;
  } cases[] = {{"06/15/1994", true, 1994, 6, 15},
               {"1/2/2001", true, 2001, 1, 2},
               {"02/29/2000", true, 2000, 2, 29},
               {"02/29/1900", false, 0, 0, 0},
               {"02/30/1996", false, 0, 0, 0},
               {"13/01/1994", false, 0, 0, 0},
               {"01/01/1899", false, 0, 0, 0},
               {"01/01/2100", false, 0, 0, 0},
               {"06-15-1994", false, 0, 0, 0},
               {"1994-06-15", true, 1994, 6, 15},
               {"2000-2-29", true, 2000, 2, 29},
               {"1994-02-30", false, 0, 0, 0},
               {"1994/06/15", false, 0, 0, 0},
               {"1994-06-15x", false, 0, 0, 0},
               {"06/15/94x", false, 0, 0, 0},
               {"", false, 0, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    int year = 0, month = 0, day = 0;
    ASSERT_EQ(ParseSearchDate(c.text, year, month, day), c.ok);
    if (c.ok) {
      // The parts are compared only for accepted texts; the zeros in the refused rows are fillers.
      EXPECT_EQ(std::tie(year, month, day), std::tie(c.year, c.month, c.day));
    }
  }
}

// The longest run outside wildcards and bracket sets wins: "A[BC]DEF*" leaves "A" and "DEF",
// giving "DEF". A "]" right after "[" belongs to the set, so "[]A]" closes at its second "]". The
// result is cut to 11 characters.
TEST(SearchRequestTest, TheLiteralOfAPattern) {
  const struct {
    const char* glob;
    const char* literal;
  } cases[] = {{"*.DOC", ".DOC"},
               {"REPORT??.*", "REPORT"},
               {"*", ""},
               {"A[BC]DEF*", "DEF"},
               {"[!.]*XY", "XY"},
               {"[]A]BCD", "BCD"},
               {"LONGERTHANELEVEN*", "LONGERTHANE"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.glob);
    EXPECT_EQ(GlobLiteral(c.glob), c.literal);
  }
}

TEST(SearchRequestTest, CriteriaFromTheWords) {
  SearchRequest request;
  request.text = "report[";
  request.dateTest = DateTest::kAfter;
  request.date = "12/31/1993";
  request.dirs = true;
  SearchCriteria criteria;
  HitFilter filter;
  std::string error;
  ASSERT_TRUE(BuildSearch(request, criteria, filter, error)) << error;
  // The text is upper-cased and "[" becomes "{".
  EXPECT_STREQ(criteria.text, "REPORT{");
  EXPECT_EQ(criteria.flags, kNameSearch | kDateSearch | kDateAfter | kIncludeDirs | kAllTapes);
  EXPECT_EQ(std::tie(criteria.year, criteria.month, criteria.day),
            std::make_tuple(std::int16_t{1993}, std::uint8_t{12}, std::uint8_t{31}));
  EXPECT_STREQ(criteria.dateText, "12/31/1993");

  // A pattern without a text lends the search its plain part.
  request = SearchRequest{};
  // The criteria and filter still hold the first search, so the exact flags below also prove that
  // its date and directory bits are cleared.
  request.filter.glob = "*.doc";
  request.tape = 2;
  ASSERT_TRUE(BuildSearch(request, criteria, filter, error)) << error;
  // Only the derived text is upper-cased; the filter keeps the pattern as typed. Naming a tape
  // drops kAllTapes.
  EXPECT_STREQ(criteria.text, ".DOC");
  EXPECT_EQ(criteria.flags, kNameSearch);
  EXPECT_EQ(filter.glob, "*.doc");

  // These rows fill SearchRequest by position, so reordering its fields would change their
  // meaning. The third shows that asking for directories alone is not a search.
  const struct {
    SearchRequest request;
    const char* error;
  } refused[] = {
      {{"ABCDEFGHIJKL", DateTest::kNone, "", false, 0, {}},
       "the search text \"ABCDEFGHIJKL\" is longer than 11 characters"},
      {{"", DateTest::kOn, "2/30/1994", false, 0, {}}, "\"2/30/1994\" is no date MM/DD/YYYY or YYYY-MM-DD from 1900 to 2099"},
      {{"", DateTest::kNone, "", true, 0, {}}, "nothing to search for: give a text, a date, --glob or a size"},
      {{"A", DateTest::kNone, "", false, 0, {"", 10, 5}}, "--min-size is above --max-size"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.error);
    EXPECT_FALSE(BuildSearch(c.request, criteria, filter, error));
    EXPECT_EQ(error, c.error);
  }
}

// A comma, quote or line break puts the field in quotes, and each inner quote is doubled.
TEST(SearchRequestTest, CsvFields) {
  EXPECT_EQ(CsvField("plain text"), "plain text");
  EXPECT_EQ(CsvField("a,b"), "\"a,b\"");
  EXPECT_EQ(CsvField("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(CsvField("two\nlines"), "\"two\nlines\"");
}

}  // namespace
