// A volume's tree from member names: levels, directories known only from
// paths, repeated members, and names that try to leave the volume.
#include "tape_program/volume_tree.h"

#include <gtest/gtest.h>

namespace {

// "PARENT/NAME" for every entry but the root, with "/" after directories and
// "?" after undated ones.
std::vector<std::string> Describe(const VolumeTree& tree) {
  std::vector<std::string> out;
  const auto& entries = tree.entries();
  for (size_t i = 1; i < entries.size(); ++i) {
    std::string text;
    for (uint32_t at = static_cast<uint32_t>(i); at != 0; at = entries[at].parent) {
      text = std::string(tree.Name(entries[at])) + (text.empty() ? "" : "/" + text);
    }
    if (entries[i].isDirectory) text += "/";
    if (!entries[i].hasDate) text += "?";
    out.push_back(text);
  }
  return out;
}

TEST(VolumeTreeTest, LevelsFromMemberPaths) {
  VolumeTree tree;
  tree.Add("./DOS/", true, 0, true, 100);
  tree.Add("DOS/FORMAT.COM", false, 17, true, 200);
  tree.Add("/WIN//SYSTEM/./VGA.DRV", false, 5, true, 300);
  tree.Add("WIN/SYSTEM", true, 0, true, 400);  // its own member comes later
  tree.Add("./", true, 0, true, 500);          // the root itself
  EXPECT_EQ(Describe(tree), (std::vector<std::string>{"DOS/", "DOS/FORMAT.COM", "WIN/?", "WIN/SYSTEM/",
                                                      "WIN/SYSTEM/VGA.DRV"}));
  EXPECT_EQ(tree.entries()[2].size, 17);
  EXPECT_EQ(tree.entries()[4].modified, 400);
}

TEST(VolumeTreeTest, ALaterCopyOfAFileReplacesTheEarlier) {
  VolumeTree tree;
  tree.Add("A.TXT", false, 1, true, 10);
  tree.Add("B.TXT", false, 2, true, 20);
  tree.Add("A.TXT", false, 3, true, 30);
  ASSERT_EQ(Describe(tree), (std::vector<std::string>{"A.TXT", "B.TXT"}));
  EXPECT_EQ(tree.entries()[1].size, 3);
  EXPECT_EQ(tree.entries()[1].modified, 30);
}

TEST(VolumeTreeTest, AFileAndADirectoryOfOneNameStayTwoEntries) {
  VolumeTree tree;
  tree.Add("X", false, 1, true, 10);
  tree.Add("X/Y", false, 2, true, 20);
  EXPECT_EQ(Describe(tree), (std::vector<std::string>{"X", "X/?", "X/Y"}));
}

TEST(VolumeTreeTest, NamesThatClimbStayInsideTheVolume) {
  VolumeTree tree;
  tree.Add("../../etc/passwd", false, 1, true, 10);
  tree.Add("/abs/file", false, 1, true, 10);
  EXPECT_EQ(Describe(tree), (std::vector<std::string>{"../?", "../../?", "../../etc/?", "../../etc/passwd",
                                                      "abs/?", "abs/file"}));
}

TEST(VolumeTreeTest, ManyDirectoriesAreFoundAgain) {
  // Enough entries to make the lookup table grow several times.
  VolumeTree tree;
  for (int round = 0; round < 2; ++round) {
    for (int d = 0; d < 300; ++d) {
      for (int f = 0; f < 10; ++f) {
        tree.Add("D" + std::to_string(d) + "/F" + std::to_string(f), false, round, true, 0);
      }
    }
  }
  EXPECT_EQ(tree.entries().size(), 1u + 300 * 11);
  for (size_t i = 1; i < tree.entries().size(); ++i) {
    if (!tree.entries()[i].isDirectory) {
      EXPECT_EQ(tree.entries()[i].size, 1) << i;
    }
  }
}

}  // namespace
