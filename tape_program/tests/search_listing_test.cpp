// The lines tape.exe prints for a volume: their columns, the order of the
// directories' runs, the selection by path, name, subdirectories and date,
// the header and the trailer.
#include "tape_program/search_listing.h"

#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

#include "tape_program/tests/test_support.h"

namespace {

class SearchListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    // The C library takes up the changed TZ for local times only once this is called.
    tzset();
  }

  static SearchCommand Command(const std::string& tail) {
    std::string error;
    std::optional<SearchCommand> command = ParseSearchCommand(tail, &error);
    EXPECT_TRUE(command) << error;
    // A failed EXPECT does not end the function, so a refused tail gives a default command here
    // instead of dereferencing an empty optional.
    return command.value_or(SearchCommand());
  }

  static std::vector<std::string> Listing(const VolumeTree& tree, const SearchCommand& command,
                                          const VolumeHeader& header = VolumeHeader()) {
    std::string text;
    {
      // The inner block destroys the output before text is read, so that anything it holds back
      // until then is in text as well.
      ListingOutput out([&text](std::string_view piece) { text.append(piece); });
      WriteSearchListing(header, tree, command, TapeTotals{1234567, 89012}, &out);
    }
    // Checked on the raw text, because the split lines no longer carry their line ends.
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    return Lines(text);
  }

  // The entry lines only, each as its path followed by its name.
  static std::vector<std::string> Entries(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
      // The backslash that starts the path stands at index 49 of an entry line; header and trailer
      // lines fail this test. The length is compared first, so that the index is in range.
      if (line.size() < 50 || line[49] != '\\') continue;
      std::string name = line.substr(0, 12);
      // Names are padded with blanks to 12 columns. For a name of blanks alone the search gives
      // npos, and npos + 1 wraps to 0, so everything is erased.
      name.erase(name.find_last_not_of(' ') + 1);
      out.push_back(line.substr(49) + name);
    }
    return out;
  }

  // A small DOS tree whose members come in an order that mixes directories.
  static VolumeTree SampleTree() {
    VolumeTree tree;
    std::time_t old = Utc(1991, 1, 15, 9, 30);
    // The date tests depend on this day: /D:06-01-94 must still take these entries, and
    // /D:06-02-1994 must leave nothing.
    std::time_t late = Utc(1994, 6, 1, 17, 45);
    tree.Add("DOS/", true, 0, true, old);
    tree.Add("DOS/FORMAT.COM", false, 22923, true, old);
    tree.Add("WINDOWS/WIN.INI", false, 1500, true, late);  // WINDOWS has no member of its own
    tree.Add("DOS/UTIL/", true, 0, true, old);
    tree.Add("DOS/UTIL/list.com", false, 800, true, late);
    tree.Add("DOS/Release Notes.txt", false, 4000, true, late);
    tree.Add("AUTOEXEC.BAT", false, 120, true, old);
    tree.Add("WINDOWS/SYSTEM/VGA.DRV", false, 7000, true, old);
    return tree;
  }
};

TEST_F(SearchListingTest, EntryColumnsAreWhereKeldorinReadsThem) {
  VolumeTree tree;
  tree.Add("DOS/", true, 0, true, Utc(1991, 1, 15, 9, 5));
  tree.Add("DOS/FORMAT.COM", false, 22923, true, Utc(1993, 12, 31, 23, 59));
  std::vector<std::string> lines = Listing(tree, Command("SEARCH \\*.* /V=1"));
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[3], "DOS                <DIR>    01-15-1991  09:05 AM \\");
  EXPECT_EQ(lines[4], "FORMAT.COM          22,923  12-31-1993  11:59 PM \\DOS\\");
  // The name has columns 0 to 11, the size is right-aligned in 15 to 25, the date and time start
  // at 28 and the path at 49. 22,923 has six characters, so five blanks stand before it.
  EXPECT_EQ(lines[3].substr(19, 5), "<DIR>");
  EXPECT_EQ(lines[4].substr(15, 11), "     22,923");
  EXPECT_EQ(lines[4].substr(28, 21), "12-31-1993  11:59 PM ");
}

TEST_F(SearchListingTest, EachDirectoryRunComesWholeAndBeforeItsSubdirectories) {
  // Within a run, entries keep the order in which the archive first mentions them. WINDOWS
  // therefore comes ahead of AUTOEXEC.BAT, as WINDOWS/WIN.INI was added earlier. The runs go depth
  // first: UTIL is listed in full before WINDOWS begins.
  std::vector<std::string> entries = Entries(Listing(SampleTree(), Command("SEARCH \\*.* /V=1 /P/S ")));
  EXPECT_EQ(entries, (std::vector<std::string>{
                         "\\DOS", "\\WINDOWS", "\\AUTOEXEC.BAT",                  // the root's run
                         "\\DOS\\FORMAT.COM", "\\DOS\\UTIL", "\\DOS\\RELEAS~1.TXT",  // then DOS
                         "\\DOS\\UTIL\\LIST.COM",                                  // DOS's subdirectory
                         "\\WINDOWS\\WIN.INI", "\\WINDOWS\\SYSTEM",                // then WINDOWS
                         "\\WINDOWS\\SYSTEM\\VGA.DRV"}));
}

TEST_F(SearchListingTest, DatesTimesAndSizes) {
  struct Case {
    std::time_t moment;
    bool dated;
    int64_t size;
    const char* date;
    const char* sizeText;
  };
  // Hour 0 prints as 12 AM and hour 12 as 12 PM. The size has eleven columns, which 999,999,999
  // fills exactly. One more would need thirteen with its commas, so 1000000000 goes without them,
  // and a size of thirteen digits is shown as eleven nines.
  const Case cases[] = {
      {Utc(1990, 3, 4, 0, 5), true, 0, "03-04-1990  12:05 AM ", "          0"},
      {Utc(1990, 3, 4, 11, 59), true, 999, "03-04-1990  11:59 AM ", "        999"},
      {Utc(1990, 3, 4, 12, 0), true, 1000, "03-04-1990  12:00 PM ", "      1,000"},
      {Utc(1990, 3, 4, 13, 30), true, 999999999, "03-04-1990  01:30 PM ", "999,999,999"},
      // Years the catalogue cannot keep are still shown as they are.
      {Utc(1949, 12, 31, 8, 0), true, 1000000000, "12-31-1949  08:00 AM ", " 1000000000"},
      {Utc(2014, 1, 1, 20, 0), true, 1000000000000, "01-01-2014  08:00 PM ", "99999999999"},
      {0, false, 5, "                     ", "          5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    VolumeTree tree;
    tree.Add("F", false, c.size, c.dated, c.moment);
    std::vector<std::string> lines = Listing(tree, Command("SEARCH \\*.* /V=1"));
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[3].substr(28, 21), c.date);
    EXPECT_EQ(lines[3].substr(15, 11), c.sizeText);
  }
}

TEST_F(SearchListingTest, AnUndatedDirectoryHasBlankDate) {
  VolumeTree tree;
  tree.Add("WINDOWS/WIN.INI", false, 1, true, Utc(1992, 1, 1, 0, 0));
  std::vector<std::string> lines = Listing(tree, Command("SEARCH \\*.* /V=1"));
  ASSERT_GE(lines.size(), 4u);
  // WINDOWS is known only from the path of its file and so has no date. The name and <DIR> fill 24
  // columns, and blanks run on to the path at 49.
  EXPECT_EQ(lines[3], "WINDOWS            <DIR>" + std::string(49 - 24, ' ') + "\\");
}

TEST_F(SearchListingTest, SelectionByPathNameSubdirectoriesAndDate) {
  struct Case {
    const char* tail;
    std::vector<std::string> entries;
  };
  // Directories appear when they lead to a match, whether or not they fit the pattern or the date
  // themselves: \*.COM lists DOS and UTIL but not WINDOWS, which holds no such file. With /-S a
  // directory is listed without its contents. When nothing matches, no directory is left either.
  const Case cases[] = {
      {"SEARCH \\*.COM /V=1 /S",
       {"\\DOS", "\\DOS\\FORMAT.COM", "\\DOS\\UTIL", "\\DOS\\UTIL\\LIST.COM"}},
      {"SEARCH \\*.* /V=1 /-S", {"\\DOS", "\\WINDOWS", "\\AUTOEXEC.BAT"}},
      {"SEARCH \\DOS\\*.* /V=1 /-S",
       {"\\DOS", "\\DOS\\FORMAT.COM", "\\DOS\\UTIL", "\\DOS\\RELEAS~1.TXT"}},
      // A path that names a directory lists what it holds.
      {"SEARCH \\DOS\\UTIL /V=1", {"\\DOS", "\\DOS\\UTIL", "\\DOS\\UTIL\\LIST.COM"}},
      {"SEARCH \\dos\\releas~1.txt /V=1", {"\\DOS", "\\DOS\\RELEAS~1.TXT"}},
      {"SEARCH \\WINDOWS\\SYSTEM\\*.DRV /V=1", {"\\WINDOWS", "\\WINDOWS\\SYSTEM", "\\WINDOWS\\SYSTEM\\VGA.DRV"}},
      {"SEARCH \\NOWHERE\\*.* /V=1", {}},
      {"SEARCH \\*.EXE /V=1", {}},
      // Only entries dated on or after the day, with the directories that
      // lead to them.
      {"SEARCH \\*.* /V=1 /D:06-01-94 /S",
       {"\\DOS", "\\WINDOWS", "\\DOS\\UTIL", "\\DOS\\RELEAS~1.TXT", "\\DOS\\UTIL\\LIST.COM",
        "\\WINDOWS\\WIN.INI"}},
      {"SEARCH \\*.* /V=1 /D:06-02-1994 /S", {}},
  };
  VolumeTree tree = SampleTree();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    EXPECT_EQ(Entries(Listing(tree, Command(c.tail))), c.entries);
  }
}

TEST_F(SearchListingTest, HeaderAndTrailer) {
  VolumeHeader header;
  header.number = 2;
  header.label = "Weekly #7 backup of the office";
  header.size = 123456;
  header.created = Utc(1995, 7, 4, 18, 30, 5);
  header.version = "TAR.GZ";
  header.title = "week-07.tar.gz";
  std::vector<std::string> lines = Listing(SampleTree(), Command("SEARCH \\*.* /V=2 /-S"), header);
  // Three header lines, three entries (DOS, WINDOWS and AUTOEXEC.BAT) and four trailer lines.
  ASSERT_EQ(lines.size(), 10u);
  // The label is cut to 18 characters, here after the o of "of", and its # becomes an underscore.
  // A label that fills its field runs straight into "Volume size", with no blank between.
  EXPECT_EQ(lines[0], "Volume #  2    Volume label: Weekly _7 backup oVolume size: 123,456");
  EXPECT_EQ(lines[1], "Created on 07-04-1995 at 18:30:05   Ver: TAR.GZ");
  EXPECT_EQ(lines[2], "Volume title: week-07.tar.gz");
  // The counts cover the listed entries alone: AUTOEXEC.BAT with its 120 bytes, and the two
  // directories of the root. The tape totals below them come from the TapeTotals that Listing
  // passes.
  EXPECT_EQ(lines[6], "        1 file(s)              120 bytes");
  EXPECT_EQ(lines[7], "        2 dir(s)");
  EXPECT_EQ(lines[8], "Bytes available: 1,234,567");
  EXPECT_EQ(lines[9], "Bytes used: 89,012");
}

TEST_F(SearchListingTest, ThousandsSeparators) {
  // The last two rows are the largest 32-bit and 64-bit values. The latter has twenty digits,
  // which makes a first group of two and six commas.
  const std::pair<uint64_t, const char*> cases[] = {
      {0, "0"}, {999, "999"}, {1000, "1,000"}, {123456, "123,456"}, {1234567, "1,234,567"},
      {4294967295u, "4,294,967,295"}, {18446744073709551615u, "18,446,744,073,709,551,615"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(WithSeparators(value), text);
}

}  // namespace
