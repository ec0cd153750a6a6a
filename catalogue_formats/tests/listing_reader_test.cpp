// The listing reader: its line routines, both listing forms, the edge cases
// of the header and the totals, sizes and years, and the table limits.
#include "catalogue_formats/listing_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/entry_packing.h"
#include "catalogue/tables.h"
#include "catalogue_formats/listing_writer.h"
#include "catalogue_formats/tape_data_file.h"
#include "listing_format/listing_format.h"
#include "catalogue_formats/tests/listing_test_support.h"
#include "catalogue_formats/tests/random_listing.h"
#include "testing/temp_folder.h"

namespace {

using listing_test::Describe;
using listing_test::DescribeEntry;
using listing_test::Entry;
using listing_test::Fixture;
using listing_test::kHead;
using listing_test::Lines;
using listing_test::NameOf;
using listing_test::RecordingProgress;

class ListingReader : public testing::Test {
 protected:
  void TearDown() override { DeleteAllTapes(); }

  // Imports `listing`, closed by the totals line that every writer ends a
  // listing with, and returns the new tape; fails the test when nothing was
  // added, and then gives a tape of nothing rather than a place before the
  // table (which, empty, is no table at all).
  static const TapeRecord& Import(const std::string& listing) {
    static const TapeRecord kNothing{};
    NoProgress progress;
    const int before = tapeCount;
    const ReadResult result = ImportListing(listing + std::string(listing_test::kClosingTotals), progress);
    EXPECT_EQ(result.status, ReadStatus::kRead);
    EXPECT_EQ(result.tapesAdded, 1);
    EXPECT_EQ(tapeCount, before + 1);
    return tapeCount > before ? tapeTable[tapeCount - 1] : kNothing;
  }

  static const VolumeRecord& Volume(const TapeRecord& tape, int index) {
    static const VolumeRecord kNothing{};
    if (index < 0 || index >= tape.volumeCount) {
      ADD_FAILURE() << "the tape has no volume " << index + 1;
      return kNothing;
    }
    const VolumeRecord* volumes = tape.volumes;
    return volumes[index];
  }

  // The entries of the only volume of a Zendril listing with these entry lines.
  static std::string EntriesOf(std::initializer_list<std::string_view> entries) {
    std::string text(kHead);
    text += Lines({"--------------------------------------------------------------------------------",
                   "Volume #  1    Volume label: T                 Volume size: 1",
                   "Created on 01-15-1991 at 12:34:56   Ver: 2.0", "Volume Title: t", "\\"});
    for (std::string_view e : entries) text += std::string(e) + "\r\n";
    text += "\r\n";
    const TapeRecord& tape = Import(text);
    if (tape.volumeCount != 1) return "no volume";
    std::string s;
    const VolumeRecord& volume = Volume(tape, 0);
    for (int i = 0; i < volume.entryCount; ++i) s += DescribeEntry(Entry(volume, i)) + "\n";
    return s;
  }
};

// An entry line of the Zendril form: the name at 4 * level, then `rest` from
// column 44.
std::string EntryLine(int level, std::string_view name, std::string_view rest = "") {
  std::string line(44, ' ');
  line.replace(static_cast<std::size_t>(4 * level), name.size(), name);
  return line + std::string(rest);
}

// ---- Line routines --------------------------------------------------------

TEST(ListLine, ReadsLinesWithEitherLineEndAndReportsWholeLength) {
  const std::string longLine(200, 'x');
  struct Case {
    std::string text;
    std::vector<int> lengths;       // as returned, then -1
    std::vector<std::string> kept;  // buffer contents
  } cases[] = {
      {"ab\r\ncd\r\n", {3, 3}, {"ab", "cd"}},
      {"ab\ncd\n", {3, 3}, {"ab", "cd"}},
      {"\r\n\n", {1, 1}, {"", ""}},  // empty lines have length 1
      {"last", {4}, {"last"}},       // no line end
      {"a\rb\n", {4}, {"a\rb"}},     // a lone CR stays in the text
      {longLine + "\n", {201}, {std::string(126, 'x')}},
      {"", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text.substr(0, 20)));
    ListingText text(c.text);
    char buffer[kListLineSize];
    for (std::size_t i = 0; i < c.lengths.size(); ++i) {
      std::memset(buffer, 'z', sizeof buffer);
      EXPECT_EQ(ReadListLine(buffer, kListLineSize, text), c.lengths[i]);
      EXPECT_EQ(std::string(buffer), c.kept[i]);
      for (std::size_t b = c.kept[i].size(); b < sizeof buffer; ++b) ASSERT_EQ(buffer[b], 0) << b;
    }
    EXPECT_EQ(ReadListLine(buffer, kListLineSize, text), -1);
    EXPECT_EQ(buffer[0], 0);
  }
}

TEST(ListLine, TrimsBlanksOnlyAndRemovesCommas) {
  struct Case {
    const char* in;
    const char* out;
  } trims[] = {{"  ab c  ", "ab c"}, {"", ""}, {"    ", ""}, {" x", "x"}, {"\tx\t ", "\tx\t"}};
  for (const Case& c : trims) {
    SCOPED_TRACE(c.in);
    char text[32];
    std::strcpy(text, c.in);
    EXPECT_EQ(TrimBlanks(text), static_cast<int>(std::strlen(c.out)));
    EXPECT_STREQ(text, c.out);
  }
  char number[] = "1,234,567,";
  RemoveCommas(number);
  EXPECT_STREQ(number, "1234567");
}

TEST(ListLine, BlankPrefixStopsAtFirstPrintableCharacter) {
  struct Case {
    std::string in;
    int column;
    std::string out;
  } cases[] = {
      {" \xB3   \xC3\xC4\xC4NAME", 8, "        NAME"},
      {"\t\x7F\x01X \xB3", 3, "   X \xB3"},  // only the prefix changes
      {"NAME", 0, "NAME"},
      {"   ", 3, "   "},
      {"\xC0\xC4", 2, "  "},
      // A code page letter starts the name; only the tree's box characters
      // belong to the prefix.
      {" \xC3\xC4\xC4\x8ERGER", 4, "    \x8ERGER"},
      {"\x90TAGE", 0, "\x90TAGE"},
      {" \xB3  \x99L", 4, "    \x99L"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    std::string text = c.in;
    EXPECT_EQ(BlankPrefix(text.data()), c.column);
    EXPECT_EQ(text, c.out);
  }
}

TEST(ListLine, DecimalValueReadsLikeTheUsualConversion) {
  struct Case {
    const char* in;
    std::uint32_t value;
  } cases[] = {{"  42abc", 42}, {"-1", 4294967295u}, {"+7", 7}, {"", 0}, {"x1", 0},
               {"4294967296", 4294967295u}, {"84414885888", 4294967295u}, {"01-12-1991", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(DecimalValue(c.in), c.value);
  }
}

// ---- Whole listings -------------------------------------------------------

TEST_F(ListingReader, ReadsTheKeldorinForm) {
  // The fixture's file lines are 76 characters, its directory lines 65.
  const std::string listing = Fixture("listing_keldorin.lst");
  auto lengthOf = [&listing](std::string_view name) {
    const std::size_t at = listing.find(name);
    const std::size_t start = listing.rfind('\n', at) + 1;
    return listing.find('\r', at) - start;
  };
  ASSERT_EQ(lengthOf("AUTOEXEC.BAT"), 76u);
  ASSERT_EQ(lengthOf("DOS "), 65u);
  RecordingProgress progress;
  ASSERT_EQ(ImportListing(listing, progress).status, ReadStatus::kRead);
  ASSERT_EQ(tapeCount, 1);
  EXPECT_EQ(Describe(tapeTable[0]),
            // The label comes from the first volume, the totals from the
            // lines after it; both volumes' sizes make the total.
            "label [WEEKLY] note [] total 124691356 free 40000000 used 1234567 volumes 2\n"
            "volume 1 [Full backup] [01-15-91] [12:34:56] [2.0] size 1234567 entries 4\n"
            "  1 file [AUTOEXEC.BAT] 01-12-1991 11:00 AM 123\n"
            "  1 dir  [DOS         ] 01-10-1991 09:15 AM 0\n"
            "  2 file [FORMAT.COM  ] 04-09-1991 05:00 AM 217\n"
            "  2 file [MODE.COM    ] 04-09-1991 05:00 AM 172\n"
            "volume 2 [Evening run] [03-04-05] [08:00:00] [2.0] size 123456789 entries 3\n"
            "  1 file [BIG.DAT     ] 07-04-2005 10:30 PM 123456789\n"
            "  1 dir  [WORK        ] 0\n"
            "  2 file [NOTES.TXT   ] 12-31-1999 11:59 PM 42\n");
  EXPECT_EQ(progress.lines[kProgressTape], std::vector<std::string>{"WEEKLY"});
  EXPECT_EQ(progress.lines[kProgressVolume], (std::vector<std::string>{"Full backup", "Evening run"}));
  EXPECT_EQ(progress.lines[kProgressCount], (std::vector<std::string>{"4 Files and Directories loading",
                                                           "3 Files and Directories loading"}));
}

TEST_F(ListingReader, ReadsBothFormsAndBothLineEndsAlike) {
  const std::string keldorin = Describe(Import(Fixture("listing_keldorin.lst")));
  EXPECT_EQ(Describe(Import(Fixture("listing_zendril.lst"))), keldorin);
  EXPECT_EQ(Describe(Import(listing_test::Without(Fixture("listing_keldorin.lst"), '\r'))), keldorin);
  EXPECT_EQ(tapeCount, 3);
}

TEST_F(ListingReader, ASizeEndingTheLineMakesAFile) {
  // After the name columns: a size after a blank or touching the time's "M"
  // is a file; a line ending with the time or the name is a directory,
  // whatever its length.
  const std::string dated = "01-12-1991  11:00 AM";
  EXPECT_EQ(EntriesOf({EntryLine(1, "A", dated + "9"), EntryLine(1, "B", dated + " 9"),
                       EntryLine(1, "C", dated + " "), EntryLine(1, "D", dated), EntryLine(1, "E"),
                       EntryLine(1, "12345678"), EntryLine(1, "F", std::string(20, ' ') + "1,024"),
                       std::string(28, ' ') + "DEEP" + std::string(24, ' ') + dated + " ",
                       std::string(4 * 12, ' ') + "TWELVE      " + dated}),
            "1 file [A           ] 01-12-1991 11:00 AM 9\n"
            "1 file [B           ] 01-12-1991 11:00 AM 9\n"
            "1 dir  [C           ] 01-12-1991 11:00 AM 0\n"
            "1 dir  [D           ] 01-12-1991 11:00 AM 0\n"
            "1 dir  [E           ] 0\n"
            "1 dir  [12345678    ] 0\n"
            "1 file [F           ] 1024\n"
            "7 dir  [DEEP        ] 01-12-1991 11:00 AM 0\n"
            "12 dir  [TWELVE      ] 01-12-1991 11:00 AM 0\n");
}

TEST_F(ListingReader, LevelComesFromTheColumnOfTheName) {
  EXPECT_EQ(EntriesOf({"X", "    A", "        B", "\xB3\xB3\xB3\xB3\xB3\xB3\xB3\xB3\xB3\xB3\xB3\xB3" "C",
                       "\\ROOT IS SKIPPED"}),
            "0 dir  [X           ] 0\n"
            "1 dir  [A           ] 0\n"
            "2 dir  [B           ] 0\n"
            "3 dir  [C           ] 0\n");
}

TEST_F(ListingReader, ANameBeginningWithACodePageLetterKeepsIt) {
  // As Keldorin's tree draws them; the catalogue stores such a letter as "_".
  const std::string dated = "01-12-1991  11:00 AM";
  EXPECT_EQ(EntriesOf({"\x8E" "DIR",
                       " \xC0\xC4\xC4\x8ERGER.TXT" + std::string(32, ' ') + dated + " 5",
                       "\x90T\x90"}),
            "0 dir  [_DIR        ] 0\n"
            "1 file [_RGER.TXT   ] 01-12-1991 11:00 AM 5\n"
            "0 dir  [_T_         ] 0\n");
}

TEST_F(ListingReader, VolumeLineFieldsByTheirKeys) {
  struct Case {
    const char* line;
    const char* label;
    std::int16_t number;
    std::uint32_t size;
  } cases[] = {
      {"Volume #  7    Volume label: WEEKLY            Volume size: 512", "WEEKLY", 7, 512},
      // A long label pushes the size to the right; 18 characters are kept.
      {"Volume # 12    Volume label: ABCDEFGHIJKLMNOPQRSTU Volume size: 1,024", "ABCDEFGHIJKLMNOPQR", 12,
       1024},
      // The number follows the last "#", so one inside the label spoils it.
      {"Volume #  3    Volume label: NO#5              Volume size: 9", "NO#5", 5, 9},
      // Without "Volume size:" the label runs to the end and the size is its value.
      {"Volume #  4    Volume label: 77", "77", 4, 77},
      {"Volume label: NONE", "NONE", 0, 0},
      // The size before the label: the cut at "Volume size:" leaves no label.
      {"Volume size: 9 Volume label: X", "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const TapeRecord& tape = Import(std::string(kHead) + Lines({c.line, "c", "t"}));
    ASSERT_EQ(ValueOf(tape.volumeCount), 1);
    EXPECT_STREQ(tape.label, c.label);
    EXPECT_EQ(ValueOf(Volume(tape, 0).number), c.number);
    EXPECT_EQ(ValueOf(Volume(tape, 0).size), c.size);
    EXPECT_EQ(ValueOf(tape.bytesTotal), c.size);
  }
}

// The sum of the volumes stops at the largest count, as a single count does.
TEST_F(ListingReader, TheTapeTotalStopsAtTheLargestCount) {
  const std::string volume = "Volume #  1    Volume label: BIG  Volume size: 3,000,000,000";
  const TapeRecord& tape = Import(std::string(kHead) + Lines({volume, "c", "t", "", volume, "c", "t", ""}));
  ASSERT_EQ(ValueOf(tape.volumeCount), 2);
  EXPECT_EQ(ValueOf(Volume(tape, 0).size), 3000000000u);
  EXPECT_EQ(ValueOf(Volume(tape, 1).size), 3000000000u);
  EXPECT_EQ(ValueOf(tape.bytesTotal), 4294967295u);
}

TEST_F(ListingReader, VolumeLabelAnywhereStartsAVolume) {
  const TapeRecord& tape = Import(std::string(kHead) +
                                  Lines({"Volume #  1    Volume label: A       Volume size: 5", "", "",
                                         "", "a trailer line that says Volume label: B #2 size: 7",
                                         "Created on 02-03-1994 at 10:00:00   Ver: 3.1", "Title: two"}));
  ASSERT_EQ(ValueOf(tape.volumeCount), 2);
  EXPECT_STREQ(tape.label, "A");
  EXPECT_EQ(ValueOf(Volume(tape, 1).number), 2);
  EXPECT_EQ(ValueOf(Volume(tape, 1).size), 7u);
  EXPECT_STREQ(Volume(tape, 1).createdDate, "02-03-94");
  EXPECT_STREQ(Volume(tape, 1).title, "two");
  EXPECT_EQ(ValueOf(tape.bytesTotal), 12u);
}

// Every writer puts the tape's totals last and ends every line: a listing
// cut inside a line, or anywhere in its last volume before the end of its
// "Bytes used:" line (a full disk, a writer that stopped, a partial copy),
// adds nothing. (A cut just after an earlier volume's totals is a whole
// listing of fewer volumes.)
TEST_F(ListingReader, ACutListingAddsNothing) {
  for (const char* fixture : {"listing_keldorin.lst", "listing_zendril.lst"}) {
    SCOPED_TRACE(fixture);
    const std::string listing = Fixture(fixture);
    const std::size_t whole = listing.find('\n', listing.rfind("Bytes used:")) + 1;
    const std::size_t lastVolume = listing.rfind('\n', listing.rfind("Volume label: ")) + 1;
    const std::size_t secondLine = listing.find(listing::kVersionKey) + listing::kVersionKey.size();
    for (std::size_t cut = secondLine; cut <= listing.size(); ++cut) {
      NoProgress progress;
      const ReadResult result = ImportListing(std::string_view(listing).substr(0, cut), progress);
      const bool lineEnded = listing[cut - 1] == '\n';
      if (cut >= whole && lineEnded) {
        ASSERT_EQ(result.status, ReadStatus::kRead) << cut;
      } else if (cut > lastVolume || !lineEnded) {
        ASSERT_EQ(result.status, ReadStatus::kCutShort) << cut;
        ASSERT_EQ(result.tapesAdded, 0);
        ASSERT_EQ(tapeCount, 0);
      }
      DeleteAllTapes();
    }
  }
  // The banner alone: Keldorin stopped before its first volume.
  NoProgress progress;
  std::string banner;
  for (int i = 0; i < listing::kBannerLineCount; ++i) banner += std::string(listing::BannerText(i)) + "\r\n";
  EXPECT_EQ(ImportListing(banner, progress).status, ReadStatus::kCutShort);
  // The totals of an earlier volume do not close a later one.
  const std::string twoVolumes = std::string(kHead) +
                                 Lines({"Volume #  1    Volume label: A  Volume size: 5", "c", "t", "\\", "    F", "",
                                        "Bytes used: 5", "Volume #  2    Volume label: A  Volume size: 5", "c", "t",
                                        "\\", "    G", ""});
  EXPECT_EQ(ImportListing(twoVolumes, progress).status, ReadStatus::kCutShort);
  EXPECT_EQ(ImportListing(twoVolumes + "Bytes used: 5\r\n", progress).status, ReadStatus::kRead);
}

// A file that ends inside a volume header stopped being written there: it is
// refused whole. Header lines that are there but short read as empty.
TEST_F(ListingReader, HeaderCutShortAddsNothing) {
  const std::string volume = "Volume #  1    Volume label: A  Volume size: 5\r\n";
  for (const std::string& tail :
       {volume, volume + "Created on 01-15", volume + "Created on 01-15-1991 at 12:34:56   Ver: 2.0\r\nVolume title:"}) {
    SCOPED_TRACE(tail);
    NoProgress progress;
    EXPECT_EQ(ImportListing(std::string(kHead) + tail, progress).status, ReadStatus::kCutShort);
    EXPECT_EQ(tapeCount, 0);
  }
  // No ":" in the title line: an empty title.
  const TapeRecord& tape = Import(std::string(kHead) + volume + "\r\nno colon here\r\n");
  ASSERT_EQ(ValueOf(tape.volumeCount), 1);
  const VolumeRecord& read = Volume(tape, 0);
  EXPECT_STREQ(read.createdDate, "");
  EXPECT_STREQ(read.version, "");
  EXPECT_STREQ(read.title, "");
  EXPECT_EQ(ValueOf(read.entryCount), 0);
  EXPECT_EQ(ValueOf(read.entries), nullptr);
}

TEST_F(ListingReader, TotalsOnlyAfterTheFirstVolume) {
  const std::string volume1 = "Volume #  1    Volume label: A  Volume size: 5";
  const std::string volume2 = "Volume #  2    Volume label: B  Volume size: 6";
  struct Case {
    std::string body;
    std::uint32_t free, used;
  } cases[] = {
      {Lines({volume1, "c", "t", "x", "", "Bytes available: 1,000", "Bytes used: 2,000", volume2, "c",
              "t", "", "Bytes available: 3", "Bytes used: 4"}),
       1000, 2000},
      // Before the first volume they do not count; missing ones stay 0.
      {Lines({"Bytes available: 9", "Bytes used: 9", volume1, "c", "t", ""}), 0, 0},
      {Lines({volume1, "c", "t", "", "Bytes used: 17", "Bytes available: 5"}), 0, 17},
      // Cut after the first ":" to 16 and 22 characters, and still too large.
      {Lines({volume1, "c", "t", "", "Bytes available: 123456789012345678", "Bytes used: 1234567890123456789012345"}),
       4294967295u, 4294967295u},
      // Today's disks pass 32 bits: the largest count is kept, not a wrapped one.
      {Lines({volume1, "c", "t", "", "Bytes available: 84,414,885,888", "Bytes used: 4,053"}),
       4294967295u, 4053},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const TapeRecord& tape = Import(std::string(kHead) + c.body);
    EXPECT_EQ(ValueOf(tape.bytesFree), c.free);
    EXPECT_EQ(ValueOf(tape.bytesUsed), c.used);
  }
}

TEST_F(ListingReader, WithoutVolumeLabelAddsAnEmptyTape) {
  const TapeRecord& tape = Import(std::string(kHead) + Lines({"some text", "Bytes used: 5"}));
  EXPECT_EQ(Describe(tape), "label [] note [] total 0 free 0 used 0 volumes 0\n");
  EXPECT_EQ(ValueOf(tape.volumes), nullptr);
}

TEST_F(ListingReader, SecondLineMustNameTheVersion) {
  const std::string volume = "Volume #  1    Volume label: A  Volume size: 5\r\n";
  for (const std::string& text :
       {std::string("KELDORIN VERSION\r\nsecond\r\n") + volume, std::string("a\r\nb\r\nKELDORIN VERSION\r\n") + volume,
        std::string("only one line with KELDORIN VERSION"), std::string(), std::string("a\nkeldorin version\n")}) {
    SCOPED_TRACE(text);
    NoProgress progress;
    EXPECT_FALSE(IsTapeListing(text));
    const ReadResult result = ImportListing(text, progress);
    EXPECT_EQ(result.status, ReadStatus::kNotAListing);
    EXPECT_EQ(result.messageId(), kMsgNotAListing);
    EXPECT_EQ(result.tapesAdded, 0);
    EXPECT_EQ(tapeCount, 0);
    EXPECT_EQ(tapeTable, nullptr);
  }
  EXPECT_TRUE(IsTapeListing("x\nxx KELDORIN VERSION xx"));
}

// ---- Sizes and years ------------------------------------------------------

TEST_F(ListingReader, SizeIsTheNumberEndingTheLine) {
  const std::string dated = "01-12-1991  11:00 AM";
  // Keldorin: date column 56 below a directory of level 7.
  const std::string deep = std::string(28, ' ') + "DEEP.DAT" + std::string(20, ' ') + dated + "         512";
  EXPECT_EQ(EntriesOf({
                EntryLine(1, "TEN.DAT", dated + "1234,567,890"),  // starts at column 64
                EntryLine(1, "NINE.DAT", dated + " 123,456,789"),  // Keldorin field at 65
                EntryLine(1, "SMALL.DAT", dated + "           7"),
                EntryLine(1, "HUGE.DAT", dated + " 5,000,000,000"),  // past 32 bits
                // No number of its own at the end: no file.
                EntryLine(1, "NOSIZE.DAT", dated + "  AM"),
                EntryLine(1, "JOINED", dated + "      1-2345"),
                deep,
            }),
            "1 file [TEN.DAT     ] 01-12-1991 11:00 AM 1234567890\n"
            "1 file [NINE.DAT    ] 01-12-1991 11:00 AM 123456789\n"
            "1 file [SMALL.DAT   ] 01-12-1991 11:00 AM 7\n"
            "1 file [HUGE.DAT    ] 01-12-1991 11:00 AM 4294967295\n"
            "1 dir  [NOSIZE.DAT  ] 01-12-1991 11:00 AM 0\n"
            "1 dir  [JOINED      ] 01-12-1991 11:00 AM 0\n"
            "7 file [DEEP.DAT    ] 01-12-1991 11:00 AM 512\n");
}

TEST_F(ListingReader, FourDigitYearsWithinThePackableRange) {
  struct Case {
    const char* date;
    const char* read;
  } cases[] = {
      {"12-31-1999  11:59 PM", "12-31-1999 11:59 PM"}, {"01-01-1950  12:00 AM", "01-01-1950 12:00 AM"},
      {"01-01-2000  01:00 AM", "01-01-2000 01:00 AM"}, {"07-04-2005  10:30 PM", "07-04-2005 10:30 PM"},
      {"12-31-2013  11:59 PM", "12-31-2013 11:59 PM"},
      // Outside 1950 to 2013, or no four-digit year: no date.
      {"01-01-2014  01:00 AM", ""}, {"12-31-1949  01:00 AM", ""}, {"01-01-2155  01:00 AM", ""},
      {"01-01-2212  01:00 AM", ""}, {"01-01-91", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    const std::string expected = std::string("1 dir  [A           ]") + (*c.read ? " " : "") + c.read + " 0\n";
    EXPECT_EQ(EntriesOf({EntryLine(1, "A", c.date)}), expected);
  }
}

TEST_F(ListingReader, ShortDateFieldsReadAsEmpty) {
  EXPECT_EQ(EntriesOf({EntryLine(1, "A", "03-04-1995  07:"), EntryLine(1, "B", "03-04-1995  07:08 P")}),
            "1 dir  [A           ] 03-04-1995 07:00 PM 0\n"
            "1 dir  [B           ] 03-04-1995 07:08 PM 0\n");
}

// ---- Deep trees -----------------------------------------------------------

// The entries of the deep fixtures (testdata/make_deep_listings.py, written
// by keldorin) down to `deepest`, as DescribeEntry gives them: ROOT.TXT and
// BIG.DAT at level 1, then a chain of directories, levels 1 to depth - 1,
// dated at odd levels and undated and named by digits at even ones; in each
// a file whose size takes 1 to 11 characters and a file named by digits;
// every third one also holds a dated empty directory.
std::string DeepTree(int depth, int deepest) {
  static const std::uint32_t kSizes[] = {7, 42, 512, 1024, 65535, 999999, 1234567, 12345678, 123456789};
  std::vector<std::string> lines = {"1 file [ROOT.TXT    ] 04-09-1991 05:00 AM 0",
                                    "1 file [BIG.DAT     ] 04-09-1991 05:00 AM 4294967295"};
  char text[128];
  for (int level = 1; level < depth; ++level) {
    if (level % 2 == 1) {
      std::snprintf(text, sizeof text, "%d dir  [D%02d         ] %02d-%02d-1992 %02d:%02d PM 0", level, level,
                    level % 12 + 1, level, level % 12 + 1, level);
    } else {
      std::snprintf(text, sizeof text, "%d dir  [%08d    ] 0", level, level);
    }
    lines.push_back(text);
    std::snprintf(text, sizeof text, "%d file [F%02d.DAT     ] 04-09-1991 05:00 AM %u", level + 1, level,
                  kSizes[level % 9]);
    lines.push_back(text);
    std::snprintf(text, sizeof text, "%d file [%08d    ] 12-31-1999 11:59 PM 0", level + 1, level);
    lines.push_back(text);
    if (level % 3 == 0) {
      std::snprintf(text, sizeof text, "%d dir  [E%02d         ] 02-03-1993 04:05 AM 0", level + 1, level);
      lines.push_back(text);
    }
  }
  std::string tree;
  for (const std::string& line : lines)
    if (std::atoi(line.c_str()) <= deepest) tree += line + "\n";
  return tree;
}

std::string TreeOf(const TapeRecord& tape) {
  const VolumeRecord* volumes = tape.volumes;
  if (tape.volumeCount != 1) return "volumes: " + std::to_string(tape.volumeCount);
  std::string s;
  for (int i = 0; i < volumes[0].entryCount; ++i) s += DescribeEntry(Entry(volumes[0], i)) + "\n";
  return s;
}

// Read back from the Zendril form: the tape exported and imported again.
std::string ExportedAndReadBack(const TapeRecord& tape) {
  std::ostringstream out;
  NoProgress progress;
  EXPECT_TRUE(WriteListing(tape, out, progress));
  EXPECT_EQ(ImportListing(out.str(), progress).status, ReadStatus::kRead);
  return TreeOf(tapeTable[tapeCount - 1]);
}

// Below level 6 the date column moves right, so a directory's line grows
// past the length of a file's line at level 1.
TEST_F(ListingReader, DeepDirectoriesAndFilesKeepTheirKind) {
  const std::string tree = DeepTree(10, 10);
  const TapeRecord& tape = Import(Fixture("listing_deep10.lst"));
  EXPECT_EQ(TreeOf(tape), tree);
  EXPECT_EQ(ExportedAndReadBack(tape), tree);
}

// Lines of the deepest levels pass 126 characters: each is read whole.
TEST_F(ListingReader, EntriesDownToLevel31KeepSizeDateAndName) {
  const std::string tree = DeepTree(31, 31);
  const TapeRecord& tape = Import(Fixture("listing_deep31.lst"));
  EXPECT_EQ(TreeOf(tape), tree);
  EXPECT_EQ(ExportedAndReadBack(tape), tree);
}

// Keldorin lists trees a level deeper than the catalogue holds: those
// entries are left out and counted, the rest is read as it stands.
TEST_F(ListingReader, EntriesDeeperThanLevel31AreLeftOutAndCounted) {
  NoProgress progress;
  const std::string deep32 = Fixture("listing_deep32.lst");
  ListingText text(deep32);
  ReadResult result = ImportListing(text, progress);
  ASSERT_EQ(result.status, ReadStatus::kRead);
  EXPECT_EQ(result.leftOut, 2);  // the two files of the directory at level 31
  EXPECT_EQ(TreeOf(tapeTable[0]), DeepTree(32, 31));
  EXPECT_EQ(ValueOf(tapeTable[0].bytesUsed), 1234567u);

  // Deeper entries among others, in a later volume, and below a deep
  // directory; a listing within the levels leaves none out.
  const std::string deep(4 * 32, ' ');
  const std::string listing = std::string(kHead) +
                              Lines({"Volume label: A", "", "", "    ONE", "", "Volume label: B", "", "",
                                     "    TWO", deep + "DEEPDIR", deep + "    BELOW.TXT", "    THREE", ""}) +
                              std::string(listing_test::kClosingTotals);
  ListingText mixed(listing);
  result = ImportListing(mixed, progress);
  ASSERT_EQ(result.status, ReadStatus::kRead);
  EXPECT_EQ(result.leftOut, 2);
  const VolumeRecord* volumes = tapeTable[1].volumes;
  ASSERT_EQ(ValueOf(tapeTable[1].volumeCount), 2);
  EXPECT_EQ(ValueOf(volumes[0].entryCount), 1);
  ASSERT_EQ(ValueOf(volumes[1].entryCount), 2);
  EXPECT_EQ(NameOf(Entry(volumes[1], 1)), "THREE       ");
  const std::string deep31 = Fixture("listing_deep31.lst");
  ListingText within(deep31);
  result = ImportListing(within, progress);
  ASSERT_EQ(result.status, ReadStatus::kRead);
  EXPECT_EQ(result.leftOut, 0);
}

// ---- Limits ---------------------------------------------------------------

std::string ListingOf(int volumes, int entriesPerVolume) {
  std::string text(kHead);
  for (int v = 0; v < volumes; ++v) {
    text += "Volume #  1    Volume label: L  Volume size: 1\r\nCreated on 01-15-1991 at 12:34:56   Ver: 2\r\n"
            "Volume Title: t\r\n\\\r\n";
    for (int i = 0; i < entriesPerVolume; ++i) text += "    A\r\n";
    text += "\r\n";
  }
  return text;
}

TEST_F(ListingReader, LimitsAddNothingFromTheFile) {
  const TapeRecord& kept = Import(ListingOf(1, 2));
  const std::string before = Describe(kept);
  struct Case {
    std::string listing;
    ReadStatus status;
    int message;
  } cases[] = {
      {ListingOf(257, 1), ReadStatus::kTooManyVolumes, kMsgTooManyVolumes},
      {ListingOf(2, 3851), ReadStatus::kTooManyEntries, kMsgTooManyEntries},
      {ListingOf(1, 1) + ListingOf(1, 3851).substr(kHead.size()), ReadStatus::kTooManyEntries, kMsgTooManyEntries},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    NoProgress progress;
    const ReadResult result = ImportListing(c.listing, progress);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.messageId(), c.message);
    EXPECT_EQ(tapeCount, 1);
    EXPECT_EQ(tapeCapacity, 1);
    EXPECT_EQ(Describe(tapeTable[0]), before);
  }
  // The largest volume and the most volumes still fit.
  EXPECT_EQ(ValueOf(Volume(Import(ListingOf(1, 3850)), 0).entryCount), 3850);
  EXPECT_EQ(ValueOf(Import(ListingOf(256, 0)).volumeCount), 256);
}

TEST_F(ListingReader, A257thTapeIsRefused) {
  const std::string listing = ListingOf(1, 1);
  for (int i = 0; i < 256; ++i) Import(listing);
  NoProgress progress;
  const ReadResult result = ImportListing(listing, progress);
  EXPECT_EQ(result.status, ReadStatus::kTooManyTapes);
  EXPECT_EQ(result.messageId(), kMsgTooManyTapes);
  EXPECT_EQ(tapeCount, 256);
  EXPECT_EQ(tapeCapacity, 256);
}

// ---- Files ----------------------------------------------------------------

class ListingFile : public testing::Test {
 protected:
  void TearDown() override { DeleteAllTapes(); }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = folder_ / name;
    test_support::WriteAll(path, bytes);
    return path;
  }
  const test_support::TempDir folder_{"listing_reader_"};
  const std::string dir_ = folder_.path().string();
};

TEST_F(ListingFile, ReadsAFileAsItsTextThroughAnyWindow) {
  // Small windows make every line cross a refill, and volumes longer than
  // half the window lose the place to come back to.
  const std::string listings[] = {Fixture("listing_keldorin.lst"), ListingOf(20, 40) + "Bytes used: 5\r\n"};
  for (const std::string& listing : listings) {
    NoProgress progress;
    ASSERT_EQ(ImportListing(listing, progress).status, ReadStatus::kRead);
    const std::string expected = Describe(tapeTable[0]);
    DeleteAllTapes();
    const std::string path = Write("tape.lst", listing);
    for (std::size_t window : {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{300},
                               std::size_t{4096}, ListingText::kWindowSize}) {
      SCOPED_TRACE(window);
      std::string error;
      std::FILE* file = OpenListingFile(path, error);
      ASSERT_NE(file, nullptr) << error;
      ListingText text(file, window);
      EXPECT_EQ(ImportListing(text, progress).status, ReadStatus::kRead);
      std::fclose(file);
      ASSERT_EQ(tapeCount, 1);
      EXPECT_EQ(Describe(tapeTable[0]), expected);
      DeleteAllTapes();
    }
  }
}

// A large listing is packed on other threads while the file is read on, so
// a buffer is filled again while lines from it are still being packed: read
// through windows of any size it gives the same tape and progress as from
// memory.
TEST_F(ListingFile, ALargeListingReadsAlikeThroughAnyWindow) {
  std::string listing(kHead);
  for (int v = 0; v < 12; ++v) {
    listing += "Volume #" + std::to_string(v) + "    Volume label: LARGE  Volume size: 1\r\n"
               "Created on 01-15-1991 at 12:34:56   Ver: 2\r\nVolume Title: volume " + std::to_string(v) +
               "\r\n\\\r\n";
    for (int i = 0; i < 2000 + 100 * v; ++i) {
      char name[32], rest[64];
      std::snprintf(name, sizeof name, "V%02dE%04d.DAT", v, i);
      std::snprintf(rest, sizeof rest, "%02d-%02d-19%02d  %02d:%02d %cM  %10d", 1 + i % 12, 1 + i % 28,
                    50 + i % 50, 1 + i % 12, i % 60, i % 2 ? 'A' : 'P', v * 100000 + i);
      listing += EntryLine(1 + i % 5, name, i % 9 == 0 ? "" : rest) + "\r\n";
    }
    listing += "\r\nBytes available: 7\r\nBytes used: 8\r\n";
  }
  RecordingProgress fromMemory;
  ASSERT_EQ(ImportListing(listing, fromMemory).status, ReadStatus::kRead);
  const std::string expected = Describe(tapeTable[0]);
  DeleteAllTapes();
  const std::string path = Write("large.lst", listing);
  for (std::size_t window : {std::size_t{300}, std::size_t{4096}, std::size_t{100000}, ListingText::kWindowSize}) {
    SCOPED_TRACE(window);
    std::string error;
    std::FILE* file = OpenListingFile(path, error);
    ASSERT_NE(file, nullptr) << error;
    ListingText text(file, window);
    RecordingProgress progress;
    EXPECT_EQ(ImportListing(text, progress).status, ReadStatus::kRead);
    std::fclose(file);
    ASSERT_EQ(tapeCount, 1);
    EXPECT_TRUE(Describe(tapeTable[0]) == expected);
    EXPECT_EQ(progress.lines, fromMemory.lines);
    DeleteAllTapes();
  }
}

// A file that is no listing may have lines of any length, or no line end at
// all: of a line only its start is kept, and reading goes on after it.
TEST_F(ListingFile, OfALongLineOnlyItsStartIsKept) {
  const std::size_t kept = ListingText::kLongLineKept;
  const std::string path = Write("long.lst", "first\r\n" + std::string(100000, 'x') + "\r\n" +
                                                 std::string(kept, 'y') + "\r\nlast");
  std::string error;
  std::FILE* file = OpenListingFile(path, error);
  ASSERT_NE(file, nullptr) << error;
  ListingText text(file, 64);
  std::string_view line;
  bool ended = false;
  const struct {
    std::string line;
    bool ended;
  } expected[] = {{"first", true}, {std::string(kept, 'x'), true}, {std::string(kept, 'y'), true},
                  {"last", false}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.line.substr(0, 8));
    ASSERT_TRUE(text.Next(line, ended));
    EXPECT_EQ(line, e.line);
    EXPECT_EQ(ended, e.ended);
  }
  EXPECT_FALSE(text.Next(line, ended));
  std::fclose(file);

  // Many megabytes without a line end: no listing, and no more memory than
  // a kept line.
  const std::string zeros = dir_ + "/zeros.img";
  std::filesystem::resize_file(Write("zeros.img", ""), 64u << 20);
  file = OpenListingFile(zeros, error);
  ASSERT_NE(file, nullptr) << error;
  ListingText blank(file);
  ASSERT_TRUE(blank.Next(line, ended));
  EXPECT_EQ(line.size(), kept);
  EXPECT_FALSE(ended);
  std::rewind(file);
  ListingText again(file);
  NoProgress progress;
  EXPECT_EQ(ImportListing(again, progress).status, ReadStatus::kNotAListing);
  std::fclose(file);
}

TEST_F(ListingFile, OpensAReadOnlyFile) {
  const std::string path = Write("tape.lst", Fixture("listing_keldorin.lst"));
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  // The superuser may write anything: open it as another user.
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(seteuid(65534), 0);
  }
  std::string error;
  std::FILE* file = OpenListingFile(path, error);
  if (root) {
    ASSERT_EQ(seteuid(0), 0);
  }
  ASSERT_NE(file, nullptr) << error;
  ListingText text(file);
  NoProgress progress;
  EXPECT_EQ(ImportListing(text, progress).status, ReadStatus::kRead);
  std::fclose(file);
}

TEST_F(ListingFile, SaysWhyAFileCannotBeOpened) {
  struct Case {
    std::string path;
    const char* reason;
  } cases[] = {{dir_ + "/missing.lst", "No such file or directory"}, {dir_, "Is a directory"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string error;
    EXPECT_EQ(OpenListingFile(c.path, error), nullptr);
    EXPECT_EQ(error, c.reason);
  }
}

TEST_F(ListingFile, AReadErrorAddsNothing) {
  // Reading a directory's stream fails on its first read.
  std::FILE* file = std::fopen(dir_.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  ListingText text(file);
  NoProgress progress;
  EXPECT_EQ(ImportListing(text, progress).status, ReadStatus::kReadFailed);
  EXPECT_EQ(text.error(), EISDIR);
  EXPECT_EQ(tapeCount, 0);
  std::fclose(file);
}

// The reading of text in memory takes the lines of a volume as one block;
// from a file they are taken one by one. Both give the same outcome and,
// when a tape is read, the same Tape Data File, for listings of every shape,
// whole and cut anywhere.
TEST_F(ListingFile, ListingsReadAlikeFromMemoryAndFromTheirFile) {
  struct Read {
    ReadResult result;
    std::string bytes;  // the Tape Data File, when a tape was read
    // The entries left out count only for a tape read: a read refused stops
    // wherever its threads had got to.
    bool operator==(const Read& other) const {
      return result.status == other.result.status &&
             (!result.read() || result.leftOut == other.result.leftOut) && bytes == other.bytes;
    }
  };
  auto finish = [](const ReadResult& result) {
    Read read{result, {}};
    if (result.read()) {
      std::ostringstream out;
      NoProgress progress;
      EXPECT_TRUE(WriteTapeData(out, progress));
      read.bytes = out.str();
    }
    DeleteAllTapes();
    return read;
  };
  int cut = 0, tooMany = 0, read = 0;
  for (unsigned seed = 1; seed <= 40; ++seed) {
    const std::string whole = listing_test::RandomListing(seed);
    std::mt19937 random(seed);
    for (std::size_t length : {whole.size(), static_cast<std::size_t>(random() % (whole.size() + 1)),
                               whole.size() - std::min<std::size_t>(whole.size(), 1 + random() % 3)}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(length) + " of " +
                   std::to_string(whole.size()) + " bytes");
      const std::string listing = whole.substr(0, length);
      NoProgress progress;
      const Read fromMemory = finish(ImportListing(listing, progress));
      const std::string path = Write("random.lst", listing);
      for (std::size_t window : {std::size_t{4096}, ListingText::kWindowSize}) {
        std::string error;
        std::FILE* file = OpenListingFile(path, error);
        ASSERT_NE(file, nullptr) << error;
        ListingText text(file, window);
        EXPECT_TRUE(finish(ImportListing(text, progress)) == fromMemory) << "window " << window;
        std::fclose(file);
      }
      const int fd = ::open(path.c_str(), O_RDONLY);
      ASSERT_GE(fd, 0);
      // Read in pieces of odd sizes, as a pipe hands them over.
      struct Pieces final : ListingText::Source {
        int fd;
        explicit Pieces(int from) : fd(from) {}
        std::ptrdiff_t Read(char* to, std::size_t size, int& error) override {
          const ssize_t got = ::read(fd, to, std::min<std::size_t>(size, 1000));
          if (got < 0) error = errno;
          return got;
        }
        bool Seek(std::uint64_t offset, int& error) override {
          if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0) return true;
          error = errno;
          return false;
        }
      } pieces(fd);
      ListingText text(pieces, 4096);
      EXPECT_TRUE(finish(ImportListing(text, progress)) == fromMemory) << "read from a source";
      ::close(fd);
      cut += fromMemory.result.status == ReadStatus::kCutShort;
      tooMany += fromMemory.result.status == ReadStatus::kTooManyEntries;
      read += fromMemory.result.read();
    }
  }
  // The listings are of every outcome.
  EXPECT_GT(cut, 10) << tooMany << " " << read;
  EXPECT_GT(tooMany, 3);
  EXPECT_GT(read, 15);
}

}  // namespace
