// The listing writer: the Zendril form byte for byte, its entry lines, and
// what survives a write and a read back.
#include "catalogue_formats/listing_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/entry_packing.h"
#include "catalogue/progress.h"
#include "catalogue/tables.h"
#include "catalogue/tests/catalogue_builder.h"
#include "catalogue/thousands.h"
#include "catalogue_formats/listing_reader.h"
#include "catalogue_formats/tests/listing_test_support.h"

namespace {

using listing_test::Describe;
using listing_test::Fixture;
using listing_test::RecordingProgress;

// Level comes first here and size last, while testing_catalogue::Entry takes the name first and
// the size fourth. Years count from 1900, so 91 is written as 1991 and 105 as 2005. Leaving out
// everything after `dir` gives an entry with month, day and year 0, which the writer treats as
// undated.
DirFileFields Fields(int level, const char* name, bool dir, int month = 0, int day = 0, int year = 0,
                     int hour = 0, int minute = 0, bool am = false, std::uint32_t size = 0) {
  return testing_catalogue::Entry(name, level, dir, size, month, day, year, hour, minute, am);
}

// Holds plain pointers to its texts and does not own them, so the strings behind title, date, time
// and version must outlive the shape. The number stands first, unlike in
// testing_catalogue::VolumeShape, which AddTape converts to.
struct VolumeShape {
  std::int16_t number;
  const char* title;
  const char* date;
  const char* time;
  const char* version;
  std::uint32_t size;
  std::vector<DirFileFields> entries;
};

// The tests work on the global tape table. Emptying it after each test is what lets the next one
// count on its first tape being tapeTable[0] and a tape imported after that being tapeTable[1].
class ListingWriter : public testing::Test {
 protected:
  void TearDown() override { DeleteAllTapes(); }

  // Adds a tape of these volumes to the catalogue and returns it.
  static TapeRecord& AddTape(const char* label, std::uint32_t free, std::uint32_t used,
                             const std::vector<VolumeShape>& shapes) {
    std::vector<testing_catalogue::VolumeShape> volumes;
    // Fields are passed by position, and the target wants title, size, entries, number, date,
    // time, version. A new field in either struct has to be fitted in here by hand.
    for (const VolumeShape& shape : shapes)
      volumes.push_back({shape.title, shape.size, shape.entries, shape.number, shape.date, shape.time, shape.version});
    return testing_catalogue::AddTape(label, "", volumes, free, used);
  }

  // Uses EXPECT_TRUE because the ASSERT macros return without a value and cannot stand in a
  // function that returns a string. After a failed write the caller still gets whatever text
  // reached the stream.
  static std::string Export(const TapeRecord& tape) {
    std::ostringstream out;
    NoProgress progress;
    EXPECT_TRUE(WriteListing(tape, out, progress));
    return out.str();
  }
};

TEST_F(ListingWriter, ExportOfAKeldorinListingIsTheZendrilForm) {
  NoProgress progress;
  // Stops the test when the import fails, since tapeTable[0] would then have no tape to export.
  ASSERT_EQ(ImportListing(Fixture("listing_keldorin.lst"), progress).status, ReadStatus::kRead);
  EXPECT_EQ(Export(tapeTable[0]), Fixture("listing_zendril.lst"));
}

// The bundled samples: the listing tool's form exports as the catalogue's
// form beside it, and the deep tree keeps its levels.
TEST_F(ListingWriter, SampleListings) {
  const std::string samples = std::string(TESTDATA_DIR) + "/../../samples/listings/";
  NoProgress progress;
  ASSERT_EQ(ImportListing(listing_test::ReadAll(samples + "OFFICE.LST"), progress).status, ReadStatus::kRead);
  EXPECT_EQ(ValueOf(tapeTable[0].volumeCount), 3);
  EXPECT_EQ(Export(tapeTable[0]), listing_test::ReadAll(samples + "OFFICE_Z.LST"));

  ASSERT_EQ(ImportListing(listing_test::ReadAll(samples + "DEEP.LST"), progress).status, ReadStatus::kRead);
  // The tape from OFFICE.LST is still loaded, and an import appends, so the deep tree is the
  // second tape.
  const VolumeRecord* volumes = tapeTable[1].volumes;
  // An ASSERT, so that a volume that came in short ends the test here and entry 28 is not looked
  // up in it.
  ASSERT_EQ(ValueOf(volumes[0].entryCount), 31);
  EXPECT_EQ(listing_test::DescribeEntry(listing_test::Entry(volumes[0], 28)),
            "15 file [NOTE14.TXT  ] 03-14-1994 03:15 AM 14017");
}

TEST_F(ListingWriter, EntryLines) {
  // The expected lines follow one layout: the name starts at column 4 * level and is padded to 12
  // characters, the date starts at column 44 or right after the padded name, whichever is later,
  // and date and time take 20 columns before a size set to the right in 12. At level 8 the name
  // ends exactly at the date, 32 + 12 = 44; at level 9 it ends at 36 + 12 = 48 and the date starts
  // there.
  struct Case {
    DirFileFields fields;
    std::string line;
  } cases[] = {
      {Fields(1, "AUTOEXEC.BAT", false, 1, 12, 91, 11, 0, true, 123),
       "    AUTOEXEC.BAT                            01-12-1991  11:00 AM         123"},
      // A directory with a date has no size.
      {Fields(2, "DOS", true, 12, 31, 99, 11, 59, false, 99),
       "        DOS                                 12-31-1999  11:59 PM"},
      // Without a date a directory is the name line only; a file keeps its
      // size, with blanks for the date and time.
      {Fields(1, "UNDATED", true), "    UNDATED                                 "},
      {Fields(1, "UNDATED.TXT", false, 0, 0, 0, 0, 0, false, 5),
       "    UNDATED.TXT                                                            5"},
      {Fields(10, "UNDATED.BIG", false, 0, 0, 0, 0, 0, false, 4294967295u),
       std::string(40, ' ') + "UNDATED.BIG " + std::string(20, ' ') + "4294,967,295"},
      {Fields(0, "ROOT", true), "ROOT                                        "},
      // Years in four digits; the largest size fills its 12 columns.
      {Fields(1, "NEW.DAT", false, 7, 4, 105, 10, 30, false, 4294967295u),
       "    NEW.DAT                                 07-04-2005  10:30 PM4294,967,295"},
      {Fields(8, "EIGHT", false, 1, 1, 50, 12, 0, true, 0),
       "                                EIGHT       01-01-1950  12:00 AM           0"},
      // Deeper than 8 the name passes column 44 and the date follows it.
      {Fields(9, "NINE.TXT", false, 1, 2, 113, 3, 4, true, 1234),
       "                                    NINE.TXT    01-02-2013  03:04 AM       1,234"},
      // Past column 44 every column before the name is a blank too.
      {Fields(12, "TWELVE", true), std::string(48, ' ') + "TWELVE      "},
      {Fields(31, "DEEP.TXT", false, 3, 4, 95, 5, 6, false, 7),
       std::string(124, ' ') + "DEEP.TXT    03-04-1995  05:06 PM           7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    DirFileRecord record;
    DirFileFields fields;
    // Goes through the packed record and back, so that EntryLine gets its fields in the form a
    // catalogue entry yields them, not as the test typed them.
    PackEntry(c.fields, record);
    UnpackEntry(record, fields);
    // The buffer holds the previous line's leftovers, as it does in the writer.
    char line[kEntryLineSize];
    // Any column that EntryLine skips without writing a blank shows up as '#' in the comparison.
    std::memset(line, '#', sizeof line);
    // The returned length marks the end of the line. The text is built from it and not from a
    // terminator, as the rest of the buffer is still filled with '#'.
    const int n = EntryLine(fields, line);
    EXPECT_EQ(std::string(line, static_cast<std::size_t>(n)), c.line);
  }
}

TEST_F(ListingWriter, SizesHaveTheSeparatorsOfInsertThousands) {
  // Values sit on both sides of the points where a separator appears, such as 999 and 1000 or
  // 999999 and 1000000. The largest, 4294967295, becomes 4294,967,295 with no separator after the
  // first digit, 12 characters in all, so both 16-byte buffers have room.
  for (std::uint32_t value : {0u, 7u, 999u, 1000u, 65535u, 999999u, 1000000u, 1234567u, 99999999u,
                              123456789u, 1000000000u, 4294967295u}) {
    SCOPED_TRACE(value);
    char expected[16];
    std::snprintf(expected, sizeof expected, "%u", value);
    InsertThousands(expected);
    char text[16];
    // PutThousandsBefore is given the end of the buffer and puts the text right before it, so the
    // result begins n characters back from the end. InsertThousands instead changes a terminated
    // string in place.
    const int n = PutThousandsBefore(value, text + sizeof text);
    EXPECT_EQ(std::string(text + sizeof text - n, static_cast<std::size_t>(n)), expected);
  }
}

TEST_F(ListingWriter, CreatedDateCentury) {
  // The century goes in front of the year whatever the separators are. Two-digit years from 50 up
  // get 19 and those below get 20, so 50 becomes 1950 and 49 becomes 2049. A year of a single
  // digit gets 19: 9 becomes 199. Entry dates need no such rule, as their years are counted from
  // 1900.
  struct Case {
    const char* stored;
    const char* written;
  } cases[] = {{"01-15-91", "01-15-1991"}, {"01/15/50", "01/15/1950"}, {"03-04-05", "03-04-2005"},
               {"12.31.49", "12.31.2049"}, {"01-15-9", "01-15-199"}, {"", "19"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(CreatedDateText(c.stored), c.written);
  }
}

TEST_F(ListingWriter, VolumeHeaderAndTotals) {
  // The label has 18 characters and fills its column, which is why "Volume size" follows it
  // without a blank in the expected text. The numbers 0 and -3 show that the volume number is set
  // to the right in three columns.
  const TapeRecord& tape = AddTape("EIGHTEEN-CHARACTER", 1234567, 0,
                                   {{0, "first", "01-15-91", "12:34:56", "2.0", 7, {}},
                                    {-3, "second", "02-03-94", "01:02:03", "3.1", 1000, {}}});
  RecordingProgress progress;
  std::ostringstream out;
  ASSERT_TRUE(WriteListing(tape, out, progress));
  const std::string dash(80, '-');
  const std::string frame = dash + "\r\n---------------------------- KELDORIN VERSION ----------------------------------\r\n" +
                            dash + "\r\n";
  const std::string totals = "\r\n" + dash + "\r\nBytes available: 1,234,567\r\nBytes used: 0\r\n" + dash + "\r\n";
  // Frame and totals are written around each volume, not once for the tape, and the totals repeat
  // the tape's free and used bytes each time. The line with the lone backslash is there even when
  // the volume has no entries.
  EXPECT_EQ(out.str(),
            frame +
                "Volume #  0    Volume label: EIGHTEEN-CHARACTERVolume size: 7\r\n"
                "Created on 01-15-1991 at 12:34:56   Ver: 2.0\r\n"
                "Volume Title: first\r\n"
                "\\\r\n" +
                totals + frame +
                "Volume # -3    Volume label: EIGHTEEN-CHARACTERVolume size: 1,000\r\n"
                "Created on 02-03-1994 at 01:02:03   Ver: 3.1\r\n"
                "Volume Title: second\r\n"
                "\\\r\n" +
                totals);
  EXPECT_EQ(progress.lines[kProgressTape], std::vector<std::string>{"EIGHTEEN-CHARACTER"});
  EXPECT_EQ(progress.lines[kProgressVolume], (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(progress.lines[kProgressCount], (std::vector<std::string>{"0 Files and Directories loading",
                                                           "0 Files and Directories loading"}));
}

// The import reads the created line by column, so a short date or time is
// padded to its width and the fields after it stay in their columns.
TEST_F(ListingWriter, ShortCreatedTextsKeepTheColumns) {
  const TapeRecord& tape = AddTape("T", 0, 0, {{1, "t", "01-15-", "12:34", "2.0", 0, {}}});
  const std::string text = Export(tape);
  // "01-15-" gets its century and becomes "01-15-19", then two blanks fill it to 10 columns;
  // "12:34" gets three blanks to fill 8. Without them "Ver:" would move to the left and the import
  // would cut the version at the wrong place.
  EXPECT_NE(text.find("\r\nCreated on 01-15-19   at 12:34      Ver: 2.0\r\n"), std::string::npos) << text;
  NoProgress progress;
  ASSERT_EQ(ImportListing(text, progress).status, ReadStatus::kRead);
  const VolumeRecord* volumes = tapeTable[1].volumes;
  // Reading takes the century out again but keeps the padding, so a short text comes back filled
  // with blanks to 8 characters and not exactly as it was stored.
  EXPECT_STREQ(volumes[0].createdDate, "01-15-  ");
  EXPECT_STREQ(volumes[0].createdTime, "12:34   ");
  EXPECT_STREQ(volumes[0].version, "2.0");
}

TEST_F(ListingWriter, TapeWithoutVolumesGivesAnEmptyFile) {
  // Frame and totals belong to the volumes, so without a volume there is nothing to write, not
  // even the tape's label.
  EXPECT_EQ(Export(AddTape("EMPTY", 1, 2, {})), "");
}

TEST_F(ListingWriter, ReadBackGivesTheSameTape) {
  // The entries are picked for lines that are easy to misread: a size of 4294967295 that touches
  // the "PM" before it, an undated file of size 0 beside undated directories, which have no size
  // at all, and names with braces, a tilde and a backquote. The second volume has an empty title
  // and version and no entries.
  const TapeRecord& tape = AddTape(
      "ROUND", 4000000000u, 123, {{1, "Full backup", "01-15-91", "12:34:56", "2.0", 4294967295u,
                                   {Fields(1, "AUTOEXEC.BAT", false, 1, 12, 91, 11, 0, true, 123),
                                    // A name past column 44 right after a dated line.
                                    Fields(14, "FAR.TXT", false, 3, 3, 93, 3, 3, true, 42),
                                    Fields(1, "DOS", true, 1, 10, 91, 9, 15, true),
                                    Fields(2, "BIG.DAT", false, 7, 4, 105, 10, 30, false, 1234567890),
                                    Fields(2, "HUGE.DAT", false, 7, 4, 113, 10, 30, false, 4294967295u),
                                    Fields(2, "SUB", true),
                                    Fields(3, "A{B}.~`", false, 12, 31, 99, 12, 59, false, 0),
                                    Fields(8, "DEEP", true, 2, 2, 50, 1, 1, true),
                                    // Deeper than 8 a dated directory's line is as long as a file's.
                                    Fields(9, "DEEPDIR", true, 1, 2, 91, 3, 4, true),
                                    // Dates after 2013 are held undated: the file stays a file.
                                    Fields(2, "NEW.TXT", false, 0, 0, 0, 0, 0, false, 77),
                                    Fields(2, "NEWBIG.DAT", false, 0, 0, 0, 0, 0, false, 4294967295u),
                                    Fields(2, "EMPTY.TXT", false, 0, 0, 0, 0, 0, false, 0),
                                    Fields(2, "NEWDIR", true)}},
                                  {2, "", "03-04-05", "08:00:00", "", 0, {}},
                                  {3, "Third", "05-06-07", "11:11:11", "9", 1, {Fields(1, "ONLY", false, 5, 6, 107, 1, 2, true, 3)}}});
  // Described before the import adds a second tape, so the comparison does not depend on the
  // reference `tape` once the table has grown.
  const std::string expected = Describe(tape);
  NoProgress progress;
  ASSERT_EQ(ImportListing(Export(tape), progress).status, ReadStatus::kRead);
  EXPECT_EQ(Describe(tapeTable[1]), expected);
}

// Every level the catalogue holds, dated and undated, directories and files
// with sizes of 1 to 12 characters, comes back as it was written.
TEST_F(ListingWriter, ReadBackKeepsEveryLevel) {
  const std::uint32_t sizes[] = {0, 42, 512, 1024, 65535, 999999, 1234567, 12345678, 123456789,
                                 1000000000, 4294967295u};
  std::vector<DirFileFields> entries;
  for (int level = 1; level <= 31; ++level) {
    // The 11 must stay equal to the number of sizes. Level 10 takes the last one, 4294967295,
    // level 11 starts again at 0 and level 31 takes 1000000000.
    const std::uint32_t size = sizes[level % 11];
    const int year = 50 + level;
    // Each level gives a real calendar date: level 1 is 02-01-1951, and level 31 is 08-31-1981, as
    // 31 % 12 + 1 = 8.
    entries.push_back(Fields(level, "DATED.DIR", true, level % 12 + 1, level, year, 12, 59, false));
    entries.push_back(Fields(level, "UNDATED", true));
    // A directory name made of digits only, which must not be taken for a size. The file
    // A1234567.890 further down fills all 12 characters of the name and ends in digits too.
    entries.push_back(Fields(level, "12345678", true));
    entries.push_back(Fields(level, "DATED.TXT", false, 1, 31, year, 1, 0, true, size));
    entries.push_back(Fields(level, "UNDATED.TXT", false, 0, 0, 0, 0, 0, false, size));
    entries.push_back(Fields(level, "A1234567.890", false, 0, 0, 0, 0, 0, false, 7));
  }
  const TapeRecord& tape = AddTape("LEVELS", 1, 2, {{1, "Deep", "01-15-91", "12:34:56", "2.0", 3, entries}});
  const std::string expected = Describe(tape);
  NoProgress progress;
  ASSERT_EQ(ImportListing(Export(tape), progress).status, ReadStatus::kRead);
  EXPECT_EQ(Describe(tapeTable[1]), expected);
}

// A large tape is formatted on several threads: still each volume as it is
// written alone, in table order, with the progress lines in that order and
// the last entry left in entryFields.
TEST_F(ListingWriter, ALargeTapeKeepsItsVolumesInOrder) {
  std::vector<std::string> titles;
  std::vector<VolumeShape> shapes;
  // All titles are in place before a shape takes its c_str(). Adding to the vector later could
  // move the strings and leave the pointers in the shapes dangling.
  for (int v = 0; v < 12; ++v) titles.push_back("Volume " + std::to_string(v));
  for (int v = 0; v < 12; ++v) {
    VolumeShape shape{static_cast<std::int16_t>(v + 1), titles[v].c_str(), "01-15-91", "12:34:56", "2.0",
                      static_cast<std::uint32_t>(v), {}};
    for (int i = 0; i < 3000; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "V%02dE%04d.DAT", v, i);
      // Sizes differ between volumes, as i stays below 100000, and the names carry both numbers,
      // so lines from two volumes cannot be swapped unnoticed. Every seventh entry is a directory,
      // and levels run from 1 to 3.
      shape.entries.push_back(Fields(1 + i % 3, name, i % 7 == 0, 1 + i % 12, 1 + i % 28, 50 + i % 60, 1 + i % 12,
                                     i % 60, i % 2 == 0, static_cast<std::uint32_t>(v * 100000 + i)));
    }
    shapes.push_back(std::move(shape));
  }
  // Kept as an index because the loop below adds twelve more tapes, and a reference into the table
  // might not hold after that.
  const int index = tapeCount;
  AddTape("LARGE", 1, 2, shapes);
  std::ostringstream out;
  RecordingProgress progress;
  ASSERT_TRUE(WriteListing(tapeTable[index], out, progress));
  // Copied right away: each Export below runs the writer again and leaves its own last entry in
  // entryFields.
  const DirFileFields last = entryFields;

  std::string expected;
  // Each volume goes into a tape of its own with the same label and totals, because the writer
  // prints these with every volume.
  for (const VolumeShape& shape : shapes) expected += Export(AddTape("LARGE", 1, 2, {shape}));
  // Compares inside EXPECT_TRUE so that a mismatch prints one sentence instead of two texts of
  // 36000 entry lines each.
  EXPECT_TRUE(out.str() == expected) << "the export of the whole tape differs from its volumes' in turn";
  EXPECT_EQ(progress.lines[kProgressVolume], titles);
  EXPECT_EQ(progress.lines[kProgressCount], std::vector<std::string>(12, "3000 Files and Directories loading"));
  DirFileFields expectedLast{};
  UnpackEntry(tapeTable[index].volumes[11].entries[2999], expectedLast);
  EXPECT_EQ(std::memcmp(&last, &expectedLast, sizeof last), 0);
}

TEST_F(ListingWriter, ReportsAFailedStream) {
  std::ofstream full("/dev/full", std::ios::binary);
  // Opening /dev/full succeeds; it is the writes that fail, for lack of space. A listing this
  // short can wait in the stream's buffer, so the failure may show only once the stream is
  // flushed.
  ASSERT_TRUE(full.is_open());
  NoProgress progress;
  EXPECT_FALSE(WriteListing(AddTape("FULL", 0, 0, {{1, "t", "01-15-91", "12:34:56", "2.0", 0, {}}}), full,
                            progress));
}

}  // namespace
