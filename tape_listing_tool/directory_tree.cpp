// The directory tree of one volume: nodes in blocks, freed all at once.
#include "tape_listing_tool/directory_tree.h"

#include <cstring>

namespace keldorin {
namespace {
// Builds a volume's tree from nodes handed out of fixed-size blocks, with a map from parent and
// name to child beside the sibling lists. A node comes from NewNode, gets its name, and is then
// linked by AppendChild. FreeTree drops everything together and leaves a bare root.
constexpr std::size_t kBlockNodes = 1024;

void ResetRoot(TreeNode& root) {
  root = TreeNode{};
  root.dirName[0] = '\\';
}
}  // namespace

// The field must hold room + 1 bytes, since a full one gets its NUL at field[room].
void SetField(char* field, std::size_t room, std::string_view text) {
  std::size_t n = text.size() < room ? text.size() : room;
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

DirectoryTree::DirectoryTree() { ResetRoot(root_); }

TreeNode* DirectoryTree::NewNode() {
  std::size_t inBlock = used_ % kBlockNodes;
  // At 1024 used nodes the index is 1 with one block present, so a block is added.
  if (inBlock == 0 && used_ / kBlockNodes == blocks_.size()) {
    blocks_.push_back(std::make_unique<TreeNode[]>(kBlockNodes));
  }
  TreeNode* node = &blocks_[used_ / kBlockNodes][inBlock];
  *node = TreeNode{};
  ++used_;
  return node;
}

TreeNode* DirectoryTree::FindChild(const TreeNode* parent, std::string_view name) const {
  auto found = children_.find(ChildKey{parent, name});
  return found == children_.end() ? nullptr : found->second;
}

void DirectoryTree::AppendChild(TreeNode* parent, TreeNode* child) {
  if (TreeNode* last = parent->lastChild) {
    last->nextSibling = child;
  } else {
    parent->firstChild = child;
  }
  parent->lastChild = child;
  // An earlier child of the same name keeps its place in the map.
  children_.try_emplace(ChildKey{parent, child->Name()}, child);
}

void FreeTree(DirectoryTree& tree) {
  // The keys view names inside the blocks, so they go first.
  tree.children_.clear();
  tree.blocks_.clear();
  tree.used_ = 0;
  tree.cache = DirectoryTree::LookupCache{};
  ResetRoot(tree.root_);
}

void SetLevelBit(TreeNode* node, int bit) {
  // `bit` must be 0 to 31.
  const std::uint32_t mask = std::uint32_t{1} << bit;
  // Iterative, so that long sibling lists cannot exhaust the stack.
  std::vector<TreeNode*> pending{node};
  while (!pending.empty()) {
    TreeNode* n = pending.back();
    pending.pop_back();
    for (; n != nullptr; n = n->nextSibling) {
      n->levelBits |= mask;
      if (n->firstChild != nullptr) pending.push_back(n->firstChild);
    }
  }
}

}  // namespace keldorin
