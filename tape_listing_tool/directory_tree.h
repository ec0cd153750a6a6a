// The tree of one volume's directories, built from tape.exe's output. Files
// are never held: each directory keeps where its first file entry stands in
// the scratch file, so memory grows with the directories only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace keldorin {

inline constexpr std::size_t kMaxDirName = 12;  // a DOS name
inline constexpr std::size_t kDateTimeWidth = 21;
// Deepest directory level the 32 level bits can draw.
inline constexpr int kMaxDirectoryLevel = 32;

struct TreeNode {
  char dirName[kMaxDirName + 1] = {};  // "\" for the root
  // Date and time field of the directory's own entry; empty when the
  // directory is known only from paths.
  char dateTime[kDateTimeWidth + 1] = {};
  TreeNode* nextSibling = nullptr;
  TreeNode* firstChild = nullptr;
  // Bit k: the directory at level k + 1 on the way down to this node (or the
  // node itself) has a following sibling, so a bar is drawn in that column.
  std::uint32_t levelBits = 0;
  // Scratch file position of the first file entry of this directory; 0 = none.
  std::int64_t firstFilePos = 0;
  // Last child, so that appending does not walk the list.
  TreeNode* lastChild = nullptr;

  std::string_view Name() const { return dirName; }
  std::string_view DateTime() const { return dateTime; }
};

// Copies at most the field's room of `text` into a node field.
void SetField(char* field, std::size_t room, std::string_view text);

// Owns every node of one volume's tree. The root is reset, never freed.
class DirectoryTree {
 public:
  DirectoryTree();

  TreeNode& root() { return root_; }
  const TreeNode& root() const { return root_; }

  // A new empty node owned by the tree. Throws std::bad_alloc.
  TreeNode* NewNode();

  std::size_t NodeCount() const { return used_; }

  // The first child of `parent` named `name` (list order), or nullptr.
  TreeNode* FindChild(const TreeNode* parent, std::string_view name) const;
  // Appends `child`, named already, to the children of `parent`; it is found
  // by its name unless an earlier child has that name too.
  void AppendChild(TreeNode* parent, TreeNode* child);

  // The path looked up last, so that the many entries of one directory, which
  // stand together, do not walk the tree again.
  struct LookupCache {
    std::string path;
    TreeNode* node = nullptr;
    int depth = 0;
  } cache;

 private:
  friend void FreeTree(DirectoryTree& tree);

  // The children of every node by name, so that a directory of many
  // subdirectories is not searched child by child for each new path. The
  // name views the child's own dirName, which never moves.
  struct ChildKey {
    const TreeNode* parent;
    std::string_view name;
    bool operator==(const ChildKey&) const = default;
  };
  struct ChildKeyHash {
    std::size_t operator()(const ChildKey& key) const {
      return std::hash<std::string_view>()(key.name) ^ (std::hash<const TreeNode*>()(key.parent) * 31);
    }
  };
  std::unordered_map<ChildKey, TreeNode*, ChildKeyHash> children_;

  TreeNode root_;
  std::vector<std::unique_ptr<TreeNode[]>> blocks_;
  std::size_t used_ = 0;  // nodes handed out
};

// Frees every node below the root and resets the root to the bare "\".
void FreeTree(DirectoryTree& tree);

// Sets `bit` in `node`, in every node below it and in all its following
// siblings with everything below them.
void SetLevelBit(TreeNode* node, int bit);

}  // namespace keldorin
