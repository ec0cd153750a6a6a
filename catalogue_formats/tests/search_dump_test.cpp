// The search dump, byte for byte against a fixture: blocks of hits at
// several levels, a directory hit, an undated file, a level-0 hit and a row
// that names no entry.
#include "catalogue_formats/search_dump.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "catalogue/tests/catalogue_builder.h"

namespace {

using namespace testing_catalogue;

class SearchDump : public testing::Test {
 protected:
  void SetUp() override {
    AddTape("WEEKLY", "", {{"C DRIVE", 0,
                            {Entry("AUTOEXEC.BAT", 1, false, 123, 1, 12, 91, 11, 0, true),
                             Entry("DOS", 1, true, 0, 1, 10, 91, 9, 15, true),
                             Entry("UTILS", 2, true, 0, 2, 3, 92, 4, 5),
                             Entry("FORMAT.COM", 3, false, 22717, 4, 9, 91, 5, 0, true),
                             Entry("NODATE.TXT", 1, false, 4294967295u)}}});
    AddTape("ARCHIVE", "", {{"EMPTY", 0, {}},
                            {"D DRIVE", 0,
                             {Entry("README", 0, false, 1000, 12, 31, 113, 11, 59),
                              Entry("GAMES", 1, true),
                              Entry("DEEP.SAV", 3, false, 1234567, 3, 4, 99, 10, 11, true)}}});
  }
  void TearDown() override { DeleteAllTapes(); }

  // Row of entry `index` of volume `volume` of tape `tape`; index -1 names
  // no entry.
  static SearchRow Row(int tape, int volume, int level, int index) {
    const VolumeRecord* volumes = tapeTable[tape].volumes;
    const DirFileRecord* entries = volumes[volume].entries;
    return {static_cast<std::int16_t>(tape), static_cast<std::int16_t>(volume),
            static_cast<std::uint8_t>(level), index < 0 ? nullptr : entries + index};
  }
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST_F(SearchDump, MatchesTheFixture) {
  const std::vector<SearchRow> rows = {
      Row(0, 0, 1, 0),                                   // a file at level 1
      Row(0, 0, 1, 1), Row(0, 0, 2, 2), Row(0, 0, 3, 3),  // a file at level 3
      Row(0, 0, 1, 1), Row(0, 0, 2, 2),                   // a directory
      Row(0, 0, 1, 4),                                   // an undated file
      Row(1, 1, 0, 0),                                   // level 0
      Row(1, 1, 1, 1), Row(1, 1, 2, -1), Row(1, 1, 3, 2),  // level 2 skipped
  };
  std::ostringstream out;
  ASSERT_TRUE(DumpSearch(out, rows.data(), static_cast<int>(rows.size())));
  const std::string want = ReadFile(TESTDATA_DIR "/dump_search.txt");
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(out.str(), want);
}

TEST_F(SearchDump, NoRowsGiveTheBannerOnly) {
  std::ostringstream out;
  ASSERT_TRUE(DumpSearch(out, nullptr, 0));
  EXPECT_EQ(out.str(), ReadFile(TESTDATA_DIR "/dump_search.txt").substr(0, 3 * 82));
}

TEST_F(SearchDump, WriteErrorsAreReported) {
  std::ofstream full("/dev/full", std::ios::binary);
  if (!full) GTEST_SKIP() << "no /dev/full";
  const SearchRow row = Row(0, 0, 1, 0);
  EXPECT_FALSE(DumpSearch(full, &row, 1));
}

// A name part that runs to the date's column or past it keeps one blank
// before the date; the columns of the lines that fit stay where they are.
TEST_F(SearchDump, ALongNamePartKeepsABlankBeforeTheDate) {
  const struct {
    const char* what;
    DirFileFields fields;
    const char* line;
  } cases[] = {
      {"fits", Entry("FIT.TXT", 2, false, 5, 1, 2, 93, 3, 4, true),
       "           FIT.TXT                                                01-02-1993  03:04 AM           5,  5"},
      {"directory past the column", Entry("DRAFTS", 10, true, 0, 3, 10, 94, 8, 0, true),
       "                                           DRAFTS       <Dir > ----- 03-10-1994  08:00 AM            "},
      {"file past the column", Entry("NOTE1313.TXT", 13, false, 7, 3, 13, 94, 2, 15),
       "                                                       NOTE1313.TXT 03-13-1994  02:15 PM           7,  7"},
      {"past it, ending in blanks", Entry("NOTE13.TXT", 13, false, 7, 3, 13, 94, 2, 15),
       "                                                       NOTE13.TXT  03-13-1994  02:15 PM           7,  7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SearchDumpEntryLine(c.fields), c.line);
  }
}

}  // namespace
