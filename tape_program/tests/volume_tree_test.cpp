// A volume's tree from member names: levels, directories known only from
// paths, repeated members, and names that try to leave the volume.
#include "tape_program/volume_tree.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// "PARENT/NAME" for every entry but the root, in the order the entries became
// known, with "/" after directories and "?" after undated ones. Directories
// by the names the archive gives them, files by their DOS names, which is
// what the tree keeps of them.
std::vector<std::string> Describe(const VolumeTree& tree) {
  std::map<VolumeTree::Index, std::string> paths;
  std::vector<std::pair<VolumeTree::Index, std::string>> pending{{VolumeTree::kRoot, ""}};
  while (!pending.empty()) {
    auto [directory, path] = pending.back();
    pending.pop_back();
    tree.NameChildren(directory);
    tree.ForEachChild(directory, [&](VolumeTree::Index entry) {
      const bool isDirectory = tree.IsDirectory(entry);
      std::string text = path + std::string(isDirectory ? tree.DirectoryName(entry) : tree.DosName(entry).view());
      if (isDirectory) pending.emplace_back(entry, text + "/");
      if (isDirectory) text += "/";
      if (!tree.HasDate(entry)) text += "?";
      paths[entry] = text;
    });
  }
  std::vector<std::string> out;
  for (const auto& [entry, text] : paths) out.push_back(text);
  EXPECT_EQ(out.size() + 1, tree.size());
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
  EXPECT_EQ(tree.Size(2), 17);
  EXPECT_EQ(tree.Modified(4), 400);
}

TEST(VolumeTreeTest, ALaterCopyOfAFileReplacesTheEarlier) {
  VolumeTree tree;
  tree.Add("A.TXT", false, 1, true, 10);
  tree.Add("B.TXT", false, 2, true, 20);
  tree.Add("A.TXT", false, 3, true, 30);
  tree.Settle();
  ASSERT_EQ(Describe(tree), (std::vector<std::string>{"A.TXT", "B.TXT"}));
  EXPECT_EQ(tree.Size(1), 3);
  EXPECT_EQ(tree.Modified(1), 30);
}

TEST(VolumeTreeTest, AFileAndADirectoryOfOneNameStayTwoEntries) {
  VolumeTree tree;
  tree.Add("X", false, 1, true, 10);
  tree.Add("X/Y", false, 2, true, 20);
  tree.Settle();
  EXPECT_EQ(Describe(tree), (std::vector<std::string>{"X", "X/?", "X/Y"}));
}

TEST(VolumeTreeTest, NamesThatClimbStayInsideTheVolume) {
  VolumeTree tree;
  tree.Add("../../etc/passwd", false, 1, true, 10);
  tree.Add("/abs/file", false, 1, true, 10);
  EXPECT_EQ(Describe(tree), (std::vector<std::string>{"../?", "../../?", "../../etc/?", "../../etc/PASSWD",
                                                      "abs/?", "abs/FILE"}));
}

TEST(VolumeTreeTest, ManyDirectoriesAreFoundAgain) {
  // Enough entries to make the lookup table grow several times.
  VolumeTree tree;
  for (int round = 0; round < 2; ++round) {
    for (int d = 0; d < 300; ++d) {
      for (int f = 0; f < 10; ++f) {
        tree.Add(std::string("D").append(std::to_string(d)) + "/F" + std::to_string(f), false, round, true, 0);
      }
    }
  }
  tree.Settle();
  EXPECT_EQ(tree.size(), 1u + 300 * 11);
  for (VolumeTree::Index i = 1; i < tree.IndexLimit(); ++i) {
    if (!tree.IsDirectory(i) && i <= 300 * 11) {
      EXPECT_EQ(tree.Size(i), 1) << i;
    }
  }
}

// The tree keeps fingerprints, not names: files that may be copies are told
// apart by the names the reader gives back, numbered in the order of Add.
TEST(VolumeTreeTest, FilesThatMayBeCopiesAreComparedByName) {
  VolumeTree tree;
  tree.Add("D/A.TXT", false, 1, true, 10);
  tree.Add("D/", true, 0, true, 5);
  tree.Add("D/A.TXT", false, 2, true, 20);
  tree.Add("D/A.TXT", false, 3, true, 30);
  std::vector<uint64_t> asked;
  // As if the second and third copies had other names of the same print.
  tree.Settle([&asked](const std::vector<uint64_t>& files, std::vector<std::string>* names) {
    asked = files;
    *names = {"A.TXT", "a.txt", "a.txt"};
    return true;
  });
  EXPECT_EQ(asked, (std::vector<uint64_t>{0, 1, 2}));
  EXPECT_EQ(tree.size(), 4u);
  EXPECT_EQ(tree.Size(2), 1);
  EXPECT_EQ(tree.Size(3), 3);
  EXPECT_EQ(tree.Modified(3), 30);
}

// What a record keeps in 32 bits, and what it does not.
TEST(VolumeTreeTest, SizesAndTimesOfAnyWidthComeBack) {
  const int64_t values[] = {0, 1, 0xFFFFFFFFll, 0x100000000ll, -1, -2208988800ll, 253402300799ll};
  VolumeTree tree;
  for (int64_t v : values) tree.Add(std::string("F").append(std::to_string(tree.IndexLimit())), false, v, true, v);
  for (VolumeTree::Index i = 1; i < tree.IndexLimit(); ++i) {
    SCOPED_TRACE(values[i - 1]);
    EXPECT_EQ(tree.Size(i), values[i - 1]);
    EXPECT_EQ(tree.Modified(i), values[i - 1]);
  }
}

}  // namespace
