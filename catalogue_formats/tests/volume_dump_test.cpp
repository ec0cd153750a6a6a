// The volume dump, byte for byte against a fixture, and its entry lines.
#include "catalogue_formats/volume_dump.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "catalogue/tests/catalogue_builder.h"

namespace {

using namespace testing_catalogue;

// The tests fill the shared tapeTable through AddTape and read it back as tapeTable[0]. Clearing
// it after each test keeps that index pointing at the tape the test itself added.
class VolumeDump : public testing::Test {
 protected:
  void TearDown() override { DeleteAllTapes(); }
};

// Binary mode keeps the CR LF pairs as they are stored. A file that cannot be opened gives an
// empty string, so the caller has to check for that.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST_F(VolumeDump, MatchesTheFixture) {
  // DEEP at level 12 has 47 blanks, a 12-character name and the 13-character directory mark, 72 in
  // all, so its date starts past column 48. BIG.DAT's size, 4,294,967,295, takes 13 characters and
  // overruns the 10-wide size column.
  AddTape("T", "", {{"C DRIVE", 1234567,
                     {Entry("IO.SYS", 0, false, 0, 1, 1, 50, 12, 0, true),
                      Entry("DOS", 1, true, 0, 9, 30, 93, 6, 20, true),
                      Entry("COMMAND.COM", 2, false, 54619, 9, 30, 93, 6, 20, true),
                      Entry("TEMP~1.{A}", 2, false, 12),
                      Entry("DEEP", 12, true, 0, 2, 3, 96, 4, 5),
                      Entry("BIG.DAT", 1, false, 4294967295u, 12, 31, 113, 11, 59),
                      Entry("EMPTY", 1, true)}}});
  std::ostringstream out;
  ASSERT_TRUE(DumpVolume(out, tapeTable[0].volumes[0]));
  const std::string want = ReadFile(TESTDATA_DIR "/dump_volume.txt");
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(out.str(), want);
}

TEST_F(VolumeDump, VolumeWithoutEntriesAndItsStoredNumber) {
  // The volume is the first in the table but is stored as number 5, so printing its position
  // instead would fail here.
  AddTape("T", "", {{"NOTHING", 0, {}, 5}});
  std::ostringstream out;
  ASSERT_TRUE(DumpVolume(out, tapeTable[0].volumes[0]));
  const std::string text = out.str();
  EXPECT_TRUE(text.ends_with("\r\n Volume # 5,   Title : NOTHING,  0 bytes\r\n")) << text;
}

TEST_F(VolumeDump, EntryLineColumns) {
  // The level sets the indent: Q1 at level 6 has 23 + 12 + 13 = 48 characters, exactly the date's
  // column, and ends in "-", so one blank goes in. The level 10 names end at 39 + 12 = 51.
  const struct {
    const char* what;
    DirFileFields fields;
    const char* line;
  } cases[] = {
      {"directory at level 1", Entry("DOS", 1, true, 0, 9, 30, 93, 6, 20, true),
       "   DOS          <Dir > -----                    09-30-1993  06:20 AM            "},
      {"year 2000 in four digits", Entry("Y2K.TXT", 2, false, 1000, 1, 1, 100, 12, 1),
       "       Y2K.TXT                                  01-01-2000  12:01 PM       1,000"},
      // Blanks for the date and time, and the size in its column.
      {"undated file", Entry("NODATE", 3, false, 77),
       "           NODATE                                                             77"},
      {"undated directory", Entry("NODATE", 3, true),
       "           NODATE       <Dir > -----            "},
      // A name part that reaches the date's column keeps one blank before it;
      // one that ends in its own blanks needs none.
      {"directory up to the date's column", Entry("Q1", 6, true, 0, 3, 6, 94, 8, 0, true),
       "                       Q1           <Dir > ----- 03-06-1994  08:00 AM            "},
      {"name past the date's column", Entry("DEEPFILE.TXT", 10, false, 1, 5, 5, 101, 1, 2, true),
       "                                       DEEPFILE.TXT 05-05-2001  01:02 AM           1"},
      {"name past it, ending in blanks", Entry("A.TXT", 10, false, 1, 5, 5, 101, 1, 2, true),
       "                                       A.TXT       05-05-2001  01:02 AM           1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(VolumeDumpEntryLine(c.fields), c.line);
  }
}

TEST_F(VolumeDump, WriteErrorsAreReported) {
  AddTape("T", "", {{"V", 1, {Entry("F", 1, false, 1)}}});
  // The device opens normally but refuses every write. A dump this short can sit in the stream's
  // buffer, so the error may show only at DumpVolume's final flush.
  std::ofstream full("/dev/full", std::ios::binary);
  if (!full) GTEST_SKIP() << "no /dev/full";
  EXPECT_FALSE(DumpVolume(full, tapeTable[0].volumes[0]));
}

}  // namespace
