// Reading tape.exe's output: lines of the scratch file and the judging of a
// failed search from its output.
#include "tape_listing_tool/search_output_parser.h"

#include <string>

#include <gtest/gtest.h>

#include "tape_listing_tool/result_codes.h"
#include "tape_listing_tool/scratch_file.h"
#include "tape_listing_tool/tape_search_runner.h"
#include "tape_listing_tool/tests/test_support.h"

namespace keldorin {
namespace {

// Every line ReadScratchLine gives for `text`, then the code that ended it.
std::string ReadAllLines(std::string_view text) {
  std::FILE* file = test::FileWith(text);
  ScratchFile scratch(file);
  // A recognisable value, to show that a read which finds no line leaves `line` as it was.
  std::string line = "unchanged";
  std::string seen;
  int r;
  // Only kPrematureEnd ends the loop. Another non-zero code, such as 14 for a cut line, is noted
  // behind its line and reading goes on.
  while ((r = ReadScratchLine(scratch, line)) != kPrematureEnd) {
    seen += "[" + line + "]";
    if (r != kSuccess) seen += std::to_string(r);
  }
  std::fclose(file);
  return seen + "{" + line + "}";
}

// CR, LF and any run of them end a line alike, so empty lines are not reported: "a", three line
// ends and "b" give two lines. A last line without an end still counts.
TEST(ReadScratchLineTest, LineEndsAndEmptyLines) {
  struct Case {
    const char* text;
    const char* lines;
  } cases[] = {
      {"", "{unchanged}"},
      {"\r\n\n\r", "{unchanged}"},
      {"a\r\nb\nc\rd\r\n", "[a][b][c][d]{d}"},
      {"a\r\n\r\n\r\nb\r\n", "[a][b]{b}"},
      {"  blanks kept  \r\n", "[  blanks kept  ]{  blanks kept  }"},
      {"last without end", "[last without end]{last without end}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReadAllLines(c.text), c.lines);
  }
}

TEST(ReadScratchLineTest, OverlongLineIsCutAndTold) {
  // 257 characters come back as the first 255 with code 14, and "yz" is dropped, so the next read
  // starts at "next". Exactly 255, tested below, is no cut.
  std::string text = std::string(255, 'x') + "yz\r\nnext\r\n";
  EXPECT_EQ(ReadAllLines(text), "[" + std::string(255, 'x') + "]14[next]{next}");
  std::string exact = std::string(255, 'x') + "\r\n";
  EXPECT_EQ(ReadAllLines(exact), "[" + std::string(255, 'x') + "]{" + std::string(255, 'x') + "}");
}

TEST(ScratchFileTest, SeeksInsideAndOutsideTheBlockHeld) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "line " + std::to_string(i) + "\n";
  std::FILE* file = test::FileWith(text);
  ScratchFile scratch(file);
  // Goes forward, far forward, back to near the start and then to the last byte, so a seek cannot
  // rely on moving in one direction.
  for (std::int64_t position : {std::int64_t{7}, std::int64_t{30000}, std::int64_t{3},
                                static_cast<std::int64_t>(text.size() - 1)}) {
    SCOPED_TRACE(position);
    ASSERT_TRUE(scratch.Seek(position));
    EXPECT_EQ(scratch.Position(), position);
    // Get returns the byte as a value from 0 to 255, which keeps it apart from the -1 for the end.
    EXPECT_EQ(scratch.Get(), static_cast<unsigned char>(text[position]));
  }
  EXPECT_EQ(scratch.Get(), -1);
  EXPECT_FALSE(scratch.Seek(-1));
  std::fclose(file);
}

TEST(EntryLineTest, RecognisesEntriesByColumn49) {
  std::string file = test::FileEntry("A.TXT", "1", "\\DOS\\");
  std::string dir = test::DirEntry("DOS", "\\");
  EXPECT_TRUE(IsEntryLine(file));
  EXPECT_FALSE(IsDirectoryEntry(file));
  EXPECT_TRUE(IsDirectoryEntry(dir));
  EXPECT_EQ(EntryPath(file), "\\DOS\\");
  // 49 characters end just before index 49, so the deciding column is missing; the 60 blanks below
  // show that length alone is not enough.
  EXPECT_FALSE(IsEntryLine(file.substr(0, 49)));
  EXPECT_FALSE(IsEntryLine(std::string(60, ' ')));
  EXPECT_EQ(EntryPath("Bytes used: 5"), "");
}

// The number comes from the "Error" line, not from the exit status. A line without digits gives 0,
// which here does not mean success. Status 255 accepts just the "Invalid format" text: an Error 45
// line under it is judged as having no error line.
TEST(InterpretStatusTest, JudgesTheOutputOfAFailedSearch) {
  struct Case {
    int exitStatus;
    const char* output;
    int code;
    const char* message;
  } cases[] = {
      {-1, "", kTapeNotRun, "Could not execute Tape.exe\n"},
      {255, "junk\r\nInvalid format of command line. Use SEARCH.\r\n", kUsage,
       "Invalid format of command line"},
      {255, "Invalid format of command line\r\n", kUsage, "Invalid format of command line"},
      {255, "Error 45: not this one\r\n", kPrematureEnd, "Unknown error (5)\n"},
      {1, "Searching\r\nError 45: No such volume\r\n", 45, "Error 45: No such volume"},
      {1, "Error   65 : Volume is locked\r\n", 65, "Error   65 : Volume is locked"},
      {2, "Error 30", 30, "Error 30"},
      {1, "Error: something\r\n", 0, "Error: something"},
      {3, "Volume #  1\r\nno error line\r\n", kPrematureEnd, "Unknown error (5)\n"},
      {1, "  Error 12: not at the start\r\n", kPrematureEnd, "Unknown error (5)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    std::FILE* file = test::FileWith(c.output);
    ScratchFile scratch(file);
    std::string message;
    EXPECT_EQ(InterpretStatus(c.exitStatus, scratch, message), c.code);
    EXPECT_EQ(message, c.message);
    std::fclose(file);
  }
}

TEST(FindOrCreatePathTest, LevelsAndTheSameNodeForTheSamePath) {
  DirectoryTree tree;
  // Starts at a value no path has, so the 0 expected for the root shows that the call sets it.
  int depth = -1;
  ResultCode result = kSuccess;
  EXPECT_EQ(FindOrCreatePath("\\", tree, depth, result), &tree.root());
  EXPECT_EQ(depth, 0);
  TreeNode* b = FindOrCreatePath("\\A\\B\\", tree, depth, result);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(depth, 2);
  EXPECT_EQ(b->Name(), "B");
  EXPECT_EQ(FindOrCreatePath("\\A\\C\\", tree, depth, result)->Name(), "C");
  EXPECT_EQ(FindOrCreatePath("\\A\\B\\", tree, depth, result), b);
  // A, B and C: the root is not counted, and A was reused for the second and third path.
  EXPECT_EQ(tree.NodeCount(), 3u);
  // B has a following sibling now: bit 1 (level 2) is set in B, not in A.
  EXPECT_EQ(b->levelBits, 0b10u);
  EXPECT_EQ(tree.root().firstChild->levelBits, 0u);
  FreeTree(tree);
  EXPECT_EQ(tree.root().firstChild, nullptr);
  EXPECT_EQ(tree.root().Name(), "\\");
  EXPECT_EQ(tree.NodeCount(), 0u);
}

TEST(FindOrCreatePathTest, AmongManySiblingsThePathFindsTheFirstOfItsName) {
  DirectoryTree tree;
  int depth = 0;
  ResultCode result = kSuccess;
  for (int i = 0; i < 2000; ++i) {
    ASSERT_NE(FindOrCreatePath("\\D" + std::to_string(i) + "\\", tree, depth, result), nullptr);
  }
  // Finds the node made in the loop and adds none.
  TreeNode* first = FindOrCreatePath("\\D700\\", tree, depth, result);
  // A directory entry of the same name comes later and is a second node.
  ASSERT_EQ(AddDirectory(test::DirEntry("D700", "\\"), tree), kSuccess);
  // Another name is looked up in between, so the D700 lookup that follows is not a repeat of the
  // last one.
  ASSERT_EQ(FindOrCreatePath("\\D5\\", tree, depth, result)->Name(), "D5");
  TreeNode* below = FindOrCreatePath("\\D700\\SUB\\", tree, depth, result);
  ASSERT_NE(below, nullptr);
  EXPECT_EQ(first->firstChild, below);
  EXPECT_EQ(tree.root().lastChild->Name(), "D700");
  EXPECT_EQ(tree.root().lastChild->firstChild, nullptr);
  // 2000 from the loop, the second D700 and SUB.
  EXPECT_EQ(tree.NodeCount(), 2002u);
  // After FreeTree no name of the old tree is found.
  FreeTree(tree);
  // The name is created anew as the first child of the emptied root, which the count of 1
  // confirms.
  EXPECT_EQ(FindOrCreatePath("\\D700\\", tree, depth, result), tree.root().firstChild);
  EXPECT_EQ(tree.NodeCount(), 1u);
}

}  // namespace
}  // namespace keldorin
