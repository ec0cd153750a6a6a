// Draws one volume's directory tree into the listing: directory lines from
// the tree, file lines read back from the scratch file (second pass).
#pragma once

#include <cstdio>
#include <string>

#include "tape_listing_tool/directory_tree.h"
#include "tape_listing_tool/result_codes.h"
#include "tape_listing_tool/scratch_file.h"

namespace keldorin {

// Appends the tree prefix of a line at level `count` to `text`: a bar or
// blanks for each of the first count - 1 level bits of `node`, then the
// connector with a follower (`flag` true) or the last one. Nothing for 0.
void MakePrefix(const TreeNode& node, int count, bool flag, std::string& text);

// Prints `node` at `level` and its following siblings, each with its files
// and everything below it. Returns kSuccess, kOutOfMemory, kPrematureEnd,
// kSeekFailed or kLineTooLong.
ResultCode PrintTree(std::FILE* listing, ScratchFile& scratch, const TreeNode* node, int level);

// The volume's part of the listing from tape.exe's output in `scratch`: the
// header (after `trailer` as it comes in, the previous volume's), the tree,
// an empty line; the volume's own trailer lines (each with "\n") are left in
// `trailer` for the caller to write once it knows the run goes on or ends
// whole. `tree` is left filled for the caller to free. Returns kSuccess,
// kOutOfMemory, kPrematureEnd, kSeekFailed, kLineTooLong, kNameTooLong or
// kTreeTooDeep.
ResultCode ListVolume(std::FILE* listing, ScratchFile& scratch, DirectoryTree& tree, std::string& trailer);

}  // namespace keldorin
