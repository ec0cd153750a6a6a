// Reads tape.exe's output for one volume from the scratch file: copies the
// volume header to the listing and builds the tree of the volume's
// directories, noting where each directory's file entries begin.
//
// An entry line has at least 50 characters and "\" at column 49: name at
// 0-11, size at 15-25 ("<DIR>" at 19-23 on a directory), date and time at
// 28-48, the holding directory's path from 49.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "tape_listing_tool/directory_tree.h"
#include "tape_listing_tool/result_codes.h"
#include "tape_listing_tool/scratch_file.h"

namespace keldorin {

inline constexpr std::size_t kMaxScratchLine = 255;
inline constexpr std::string_view kDirMark = "<DIR>";
inline constexpr std::size_t kDirMarkColumn = 19;

// Reads the next non-empty line (CR LF, LF or CR ends a line). Returns
// kSuccess; kPrematureEnd when the file ends before the line starts (the
// line is then unchanged); kLineTooLong when the line is longer than 255
// characters (it holds the first 255 and the rest of the line is passed
// over).
ResultCode ReadScratchLine(ScratchFile& scratch, std::string& line);

// Whether `line` is an entry line, a directory entry, and its path ("" when it
// is too short to have one).
bool IsEntryLine(std::string_view line);
bool IsDirectoryEntry(std::string_view line);
std::string_view EntryPath(std::string_view line);

// Copies the header from the first "Volume #" line through the next line that
// begins with "Volume title:" to `listing`, then reads the entry lines into
// `tree`. On 0, `trailerPos` is the position of the first line after the
// entries. `before` (the previous volume's trailer) is written just before
// the first header line, so that nothing of it reaches the listing when the
// output holds no volume. Returns kSuccess, kOutOfMemory,
// kPrematureEnd, kLineTooLong, kNameTooLong or kTreeTooDeep.
ResultCode ParseVolume(ScratchFile& scratch, DirectoryTree& tree, std::FILE* listing,
                       std::int64_t& trailerPos, std::string_view before = {});

// The node of the directory `path` names ("\" alone is the root), creating the
// nodes missing on the way; `depth` gets its level. nullptr when it cannot be
// made, with `result` kOutOfMemory, kNameTooLong (a name over 12
// characters) or kTreeTooDeep.
TreeNode* FindOrCreatePath(std::string_view path, DirectoryTree& tree, int& depth,
                           ResultCode& result);

// A directory entry: appends its node to the directory that holds it.
ResultCode AddDirectory(std::string_view line, DirectoryTree& tree);

// A file entry at `position`: notes it when it is its directory's first.
ResultCode NoteFileLine(std::string_view line, std::int64_t position, DirectoryTree& tree);

}  // namespace keldorin
