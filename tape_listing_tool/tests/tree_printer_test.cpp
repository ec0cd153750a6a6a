// The parser and tree printer on small scratch fixtures: what a volume's part
// of the listing looks like, and where it stops.
#include "tape_listing_tool/tree_printer.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tape_listing_tool/directory_tree.h"
#include "tape_listing_tool/result_codes.h"
#include "tape_listing_tool/scratch_file.h"
#include "tape_listing_tool/tests/test_support.h"

namespace keldorin {
namespace {

using test::DirEntry;
using test::FileEntry;
using test::Padded;
using test::VolumeOutput;

struct Listed {
  int code;
  std::string text;
  std::size_t nodes;  // directories the tree held
};

// Runs one volume's output through ListVolume the way a caller would: the output becomes a scratch
// file, the listing goes to a temporary file, and both are read back and closed here. The fields
// are filled whatever the code is, so a test can also look at the text a failed run left behind.
Listed List(std::string_view output) {
  std::FILE* scratchFile = test::FileWith(output);
  // A plain stream, not the text mode one of the volume loop's tests: lines end in "\n" alone in
  // the texts expected here, though the input lines end in CR LF.
  std::FILE* listing = std::tmpfile();
  ScratchFile scratch(scratchFile);
  DirectoryTree tree;
  Listed listed;
  std::string trailer;
  listed.code = ListVolume(listing, scratch, tree, trailer);
  // ListVolume hands the trailer back instead of writing it to the listing, so it must be appended
  // here before the text is read.
  std::fwrite(trailer.data(), 1, trailer.size(), listing);
  // Counted before FreeTree, which gives the nodes up.
  listed.nodes = tree.NodeCount();
  FreeTree(tree);
  listed.text = test::Contents(listing);
  std::fclose(listing);
  std::fclose(scratchFile);
  return listed;
}

// A final line end adds no empty last string, while an empty line in the middle is kept. The line
// counts and indexes in the tests rely on both.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The tree lines (root line to the empty line) as prefix and name, with the
// box characters drawn in ASCII: "|" bar, "+" branch, "`" last, "-" line.
std::vector<std::string> Shape(const std::string& text) {
  // The header lines are skipped up to and including the title line, so the first string is the
  // root line. The empty line that starts the trailer ends the shape.
  std::vector<std::string> shape;
  bool inTree = false;
  for (const std::string& line : Lines(text)) {
    if (!inTree) {
      inTree = line.rfind("Volume title:", 0) == 0;
      continue;
    }
    if (line.empty()) break;
    std::string drawn;
    std::size_t i = 0;
    // The prefix ends at the first printable ASCII character. Box bytes fail this test whether
    // char is signed (they are negative) or unsigned (they are above 0x7F).
    for (; i < line.size() && !(line[i] > ' ' && line[i] < 0x7F); ++i) {
      // Without the cast, a signed char would give negative values and none of the box cases would
      // match.
      switch (static_cast<unsigned char>(line[i])) {
        case 0xB3: drawn += '|'; break;
        case 0xC3: drawn += '+'; break;
        case 0xC0: drawn += '`'; break;
        case 0xC4: drawn += '-'; break;
        default: drawn += line[i];
      }
    }
    // The name runs to the next space, which drops padding, date and size. If there is no space,
    // the count is still huge and substr stops at the end of the line.
    drawn += line.substr(i, line.find(' ', i) - i);
    shape.push_back(drawn);
  }
  return shape;
}

TEST(TreePrinterTest, VolumeWithRootFileAndOneSubdirectory) {
  Listed listed = List(VolumeOutput({
      FileEntry("AUTOEXEC.BAT", "123", "\\", "01-12-1991  11:00 AM "),
      DirEntry("DOS", "\\"),
      FileEntry("FORMAT.COM", "217", "\\DOS\\"),
      FileEntry("MODE.COM", "172", "\\DOS\\"),
  }));
  ASSERT_EQ(listed.code, kSuccess);
  EXPECT_EQ(listed.text,
            "Volume #  1    Volume label: WEEKLY            Volume size: 512\n"
            "Created on 01-15-1991 at 12:34:56   Ver: 2.0\n"
            "Volume title: Full backup\n"
            "\\                                           \n"
            " \xC3\xC4\xC4" "AUTOEXEC.BAT                            01-12-1991  11:00 AM         123\n"
            " \xC0\xC4\xC4" "DOS                                     01-10-1991  09:15 AM \n"
            "     \xC3\xC4\xC4" "FORMAT.COM                          04-09-1991  05:00 AM         217\n"
            "     \xC0\xC4\xC4" "MODE.COM                            04-09-1991  05:00 AM         172\n"
            "\n"
            "   12 files found\n"
            "Bytes available: 1,024\n"
            "Bytes used: 512\n");
  // The reader's rule: a directory line is at most 65 characters, a file line more.
  std::vector<std::string> lines = Lines(listed.text);
  // The name column is 44 wide. A directory line adds the 21 characters of the date field, 44 + 21
  // = 65, and a file line another 11 for the size, 65 + 11 = 76.
  EXPECT_EQ(lines[3].size(), 44u);
  EXPECT_EQ(lines[4].size(), 76u);
  EXPECT_EQ(lines[5].size(), 65u);
}

TEST(TreePrinterTest, TreeShapes) {
  struct Case {
    const char* name;
    std::string output;
    std::vector<std::string> shape;
  };
  // The order of entries matters. With B known before A1, the lines below A carry a bar. With B
  // known after A1, A still gets a branch and its file a1 a bar, but A1 and x keep blanks there.
  const Case cases[] = {
      {"files only in the root",
       VolumeOutput({FileEntry("A.TXT", "1", "\\"), FileEntry("B.TXT", "2", "\\")}),
       {"\\", " +--A.TXT", " `--B.TXT"}},
      {"files before subdirectories, all with a branch",
       VolumeOutput({FileEntry("R", "1", "\\"), DirEntry("X", "\\"), FileEntry("X1", "1", "\\X\\"),
                     DirEntry("Y", "\\X\\"), FileEntry("X2", "1", "\\X\\"),
                     FileEntry("Y1", "1", "\\X\\Y\\")}),
       {"\\", " +--R", " `--X", "     +--X1", "     +--X2", "     `--Y", "         `--Y1"}},
      {"a directory without files goes straight to its subdirectories",
       VolumeOutput({DirEntry("E", "\\"), DirEntry("SUB", "\\E\\"), FileEntry("F", "1", "\\E\\SUB\\")}),
       {"\\", " `--E", "     `--SUB", "         `--F"}},
      {"directories known only from paths",
       VolumeOutput({FileEntry("F", "1", "\\A\\B\\")}),
       {"\\", " `--A", "     `--B", "         `--F"}},
      {"a directory entry after entries inside it is drawn twice",
       VolumeOutput({FileEntry("F1", "1", "\\D\\"), DirEntry("D", "\\")}),
       {"\\", " +--D", " |   `--F1", " `--D"}},
      {"a following sibling draws a bar below the earlier one",
       VolumeOutput({DirEntry("A", "\\"), DirEntry("B", "\\"), DirEntry("A1", "\\A\\"),
                     FileEntry("a1", "1", "\\A\\A1\\"), FileEntry("b1", "1", "\\B\\")}),
       {"\\", " +--A", " |   `--A1", " |       `--a1", " `--B", "     `--b1"}},
      {"a sibling known late marks the earlier sibling only",
       VolumeOutput({DirEntry("A", "\\"), FileEntry("a1", "1", "\\A\\"), DirEntry("A1", "\\A\\"),
                     FileEntry("x", "1", "\\A\\A1\\"), DirEntry("B", "\\")}),
       {"\\", " +--A", " |   +--a1", "     `--A1", "         `--x", " `--B"}},
      {"names are compared exactly",
       VolumeOutput({FileEntry("f", "1", "\\dos\\"), FileEntry("g", "1", "\\DOS\\")}),
       {"\\", " +--dos", " |   `--f", " `--DOS", "     `--g"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Listed listed = List(c.output);
    EXPECT_EQ(listed.code, kSuccess);
    EXPECT_EQ(Shape(listed.text), c.shape);
  }
}

TEST(TreePrinterTest, DirectoryKnownOnlyFromPathsHasNoDate) {
  Listed listed = List(VolumeOutput({FileEntry("F", "1", "\\A\\")}));
  ASSERT_EQ(listed.code, kSuccess);
  EXPECT_EQ(Lines(listed.text)[4], Padded(" \xC0\xC4\xC4" "A", 44));
}

// Names start at column 4 per level, and a directory's files one level deeper. At level 7 a file
// name starts at 32, so 12 characters would fill it up to 44, and the date moves 12 columns to 56.
// At level 10 it starts at 44 and would reach 56, so the date moves to 68. A directory line uses
// the same column as its files.
TEST(TreePrinterTest, DeepDirectoriesMoveTheDateColumn) {
  // Directories 1 to 10 nested, each with one file.
  std::string output = "SEARCH\r\n" + std::string(test::kHeader);
  std::string path = "\\";
  for (int level = 1; level <= 10; ++level) {
    std::string name = std::to_string(level);
    // The directory entry takes the parent's path. The path is extended before the file entry,
    // which puts the file inside the new directory.
    output += DirEntry(name, path) + "\r\n";
    path += name + "\\";
    output += FileEntry("F" + name, "9", path) + "\r\n";
  }
  output += std::string(test::kTrailer);
  Listed listed = List(output);
  ASSERT_EQ(listed.code, kSuccess);
  std::vector<std::string> lines = Lines(listed.text);
  struct Case {
    int level;
    std::size_t dateColumn;
  } cases[] = {{1, 44}, {6, 44}, {7, 56}, {9, 56}, {10, 68}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    // Line 3 is the root line; each level then has its directory and file line.
    const std::string& dirLine = lines[3 + 2 * c.level - 1];
    const std::string& fileLine = lines[3 + 2 * c.level];
    EXPECT_EQ(dirLine.find("01-10-1991"), c.dateColumn) << dirLine;
    EXPECT_EQ(fileLine.find("04-09-1991"), c.dateColumn) << fileLine;
    // 21 characters of date field and 11 of size follow the date column.
    EXPECT_EQ(fileLine.size(), c.dateColumn + 32);
    // The space after the number makes the whole name match. Level 10, for example, must start at
    // column 40.
    EXPECT_EQ(dirLine.find(std::to_string(c.level) + " "), 4u * c.level);
  }
}

TEST(TreePrinterTest, FilesAreNotHeldInMemory) {
  std::string output = "SEARCH\r\n" + std::string(test::kHeader);
  output += DirEntry("BIG", "\\") + "\r\n";
  for (int i = 0; i < 2000; ++i) output += FileEntry(std::string("F").append(std::to_string(i)), "1", "\\BIG\\") + "\r\n";
  output += std::string(test::kTrailer);
  Listed listed = List(output);
  ASSERT_EQ(listed.code, kSuccess);
  // The one node is BIG: neither its 2000 files nor the root is counted.
  EXPECT_EQ(listed.nodes, 1u);
  // Three header lines and the root line, BIG, its files, the empty line, then three trailer
  // lines.
  EXPECT_EQ(Lines(listed.text).size(), 4u + 1 + 2000 + 1 + 3);
}

TEST(TreePrinterTest, LastTrailerLineWithoutLineEndIsKept) {
  Listed listed = List(VolumeOutput({FileEntry("A", "1", "\\")}, "\r\nBytes used: 512"));
  ASSERT_EQ(listed.code, kSuccess);
  // The first "\n" ends the line of file A, the second is the empty line before the trailer. The
  // last one is added by the listing, as the input has none.
  EXPECT_TRUE(listed.text.ends_with("\n\nBytes used: 512\n")) << listed.text;
}

// Zero levels give the root path. At 33 levels the path is 67 characters, so an entry line has 49
// + 67 = 116 and meets the depth limit well before the 255 character limit.
std::string NestedPath(int levels) {
  std::string path = "\\";
  for (int i = 0; i < levels; ++i) path += "D\\";
  return path;
}

// The limits are tried from both sides where they are close: a file in 32 nested directories fits,
// but a directory entry at that same path would itself be level 33. The overlong line has 49 + 1 +
// 250 = 300 characters, and the overlong name has 13.
TEST(TreePrinterTest, OutputThatCannotBeListedWholeIsRefused) {
  struct Case {
    const char* name;
    std::string output;
    int code;
  } cases[] = {
      {"no header", "Error 0\r\n", kPrematureEnd},
      {"header cut short", "Volume #  1    Volume label: X   Volume size: 1\r\n", kPrematureEnd},
      {"output ends right after the last entry",
       VolumeOutput({FileEntry("A", "1", "\\"), FileEntry("B", "1", "\\")}, ""), kPrematureEnd},
      {"a line over 255 characters", VolumeOutput({FileEntry("A", "1", "\\" + std::string(250, 'x'))}),
       kLineTooLong},
      {"a directory name over 12 characters", VolumeOutput({FileEntry("A", "1", "\\ABCDEFGHIJKLM\\")}),
       kNameTooLong},
      {"a file in a directory of level 33", VolumeOutput({FileEntry("A", "1", NestedPath(33))}),
       kTreeTooDeep},
      {"a directory entry of level 33", VolumeOutput({DirEntry("A", NestedPath(32))}), kTreeTooDeep},
      {"32 levels fit", VolumeOutput({FileEntry("A", "1", NestedPath(32))}), kSuccess},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(List(c.output).code, c.code);
  }
}

// The header is already in the listing when the output ends, but the tree is not: neither a root
// line nor file A appears, because the entries were never closed by the empty line of a trailer.
TEST(TreePrinterTest, WhatWasWrittenBeforeAnEarlyEndStays) {
  Listed listed = List(VolumeOutput({FileEntry("A", "1", "\\")}, ""));
  EXPECT_EQ(listed.code, kPrematureEnd);
  EXPECT_EQ(listed.text, std::string("Volume #  1    Volume label: WEEKLY            Volume size: 512\n"
                                     "Created on 01-15-1991 at 12:34:56   Ver: 2.0\n"
                                     "Volume title: Full backup\n"));
}

}  // namespace
}  // namespace keldorin
