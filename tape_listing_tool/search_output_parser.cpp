// The parser of tape.exe's search output (first pass over the scratch file).
#include "tape_listing_tool/search_output_parser.h"

#include <new>

#include "listing_format/listing_format.h"
#include "tape_listing_tool/result_codes.h"

namespace keldorin {
namespace {

constexpr std::size_t kPathColumn = listing::kSourcePathColumn;
constexpr std::size_t kDateColumn = listing::kSourceDateColumn;

// Ends the line with LF alone, as ReadScratchLine has dropped the line end. A failed write isn't
// reported here: it stays in the stream's error flag, which KeldorinMain reads after the run.
void WriteLine(std::FILE* listing, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), listing);
  std::fputc('\n', listing);
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

// Only the first character of a CR LF is taken with the line; the next call skips the LF left
// behind. Position() between two calls can therefore stand on that LF, and reading from there
// still gives the next line.
ResultCode ReadScratchLine(ScratchFile& scratch, std::string& line) {
  int c = scratch.Get();
  while (c == '\r' || c == '\n') c = scratch.Get();
  if (c < 0) return kPrematureEnd;
  line.clear();
  bool tooLong = false;
  // A last line without a line end still counts; the next read gives 5.
  while (c >= 0 && c != '\r' && c != '\n') {
    if (line.size() < kMaxScratchLine) {
      line.push_back(static_cast<char>(c));
    } else {
      // Reading goes on to the line's end, so the next call starts on a fresh line: of 300
      // characters, 255 are kept and 45 dropped.
      tooLong = true;
    }
    c = scratch.Get();
  }
  return tooLong ? kLineTooLong : kSuccess;
}

bool IsEntryLine(std::string_view line) {
  return line.size() > kPathColumn && line[kPathColumn] == '\\';
}

// IsEntryLine has to come first: it ensures at least 50 characters, without which substr at column
// 19 could throw.
bool IsDirectoryEntry(std::string_view line) {
  return IsEntryLine(line) && line.substr(kDirMarkColumn, kDirMark.size()) == kDirMark;
}

std::string_view EntryPath(std::string_view line) {
  return line.size() > kPathColumn ? line.substr(kPathColumn) : std::string_view();
}

ResultCode ParseVolume(ScratchFile& scratch, DirectoryTree& tree, std::FILE* listing,
                       std::int64_t& trailerPos, std::string_view before) {
  try {
    std::string line;
    ResultCode r;
    // Whatever comes before the header is dropped, however long.
    do {
      r = ReadScratchLine(scratch, line);
      if (r == kPrematureEnd) return r;
    } while (r != kSuccess || !StartsWith(line, listing::kHeaderStart));
    std::fwrite(before.data(), 1, before.size(), listing);
    while (true) {
      WriteLine(listing, line);
      if (StartsWith(line, listing::kHeaderEnd)) break;
      r = ReadScratchLine(scratch, line);
      if (r != kSuccess) return r;
    }
    while (true) {
      // Taken before the read, since only the line itself tells whether it is a file entry or the
      // trailer. The header has been read by now, so the position is above 0, the value
      // firstFilePos keeps for "none".
      std::int64_t p = scratch.Position();
      r = ReadScratchLine(scratch, line);
      if (r != kSuccess) return r;
      if (!IsEntryLine(line)) {
        trailerPos = p;
        return kSuccess;
      }
      r = IsDirectoryEntry(line) ? AddDirectory(line, tree) : NoteFileLine(line, p, tree);
      if (r != kSuccess) return r;
    }
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
}

// Walks one component at a time: "\DOS\A\" gives DOS, then A, and depth 2. The first character is
// dropped unseen, so the path must not be empty and must begin with "\", as IsEntryLine has
// checked for lines from ParseVolume.
TreeNode* FindOrCreatePath(std::string_view path, DirectoryTree& tree, int& depth,
                           ResultCode& result) {
  depth = 0;
  result = kSuccess;
  if (path == "\\") return &tree.root();
  DirectoryTree::LookupCache& cache = tree.cache;
  if (cache.node != nullptr && cache.path == path) {
    depth = cache.depth;
    return cache.node;
  }
  try {
    TreeNode* current = &tree.root();
    std::string_view rest = path.substr(1);
    while (!rest.empty()) {
      std::size_t slash = rest.find('\\');
      std::string_view component = rest.substr(0, slash);
      rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
      if (component.size() > kMaxDirName) {
        result = kNameTooLong;
        return nullptr;
      }
      // A 33rd component is refused before its node is made, because its bit number would be 32
      // and levelBits ends at 31.
      if (depth >= kMaxDirectoryLevel) {
        result = kTreeTooDeep;
        return nullptr;
      }
      TreeNode* parent = current;
      TreeNode* found = tree.FindChild(parent, component);
      if (found == nullptr) {
        found = tree.NewNode();
        SetField(found->dirName, kMaxDirName, component);
        found->levelBits = parent->levelBits;
        // SetLevelBit also reaches following siblings, so it must run before the new node is
        // appended, or that node would be marked as having a sibling after it.
        if (TreeNode* prev = parent->lastChild) SetLevelBit(prev, depth);
        tree.AppendChild(parent, found);
      }
      current = found;
      ++depth;
    }
    // Stored only once the whole path is walked, so a path that failed never becomes a cache hit.
    cache.path.assign(path);
    cache.node = current;
    cache.depth = depth;
    return current;
  } catch (const std::bad_alloc&) {
    result = kOutOfMemory;
    return nullptr;
  }
}

ResultCode AddDirectory(std::string_view line, DirectoryTree& tree) {
  int depth = 0;
  ResultCode result = kSuccess;
  TreeNode* parent = FindOrCreatePath(EntryPath(line), tree, depth, result);
  if (parent == nullptr) return result;
  if (depth >= kMaxDirectoryLevel) return kTreeTooDeep;
  TreeNode* node;
  try {
    node = tree.NewNode();
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  std::string_view name = line.substr(0, kMaxDirName);
  name = name.substr(0, name.find(' '));
  SetField(node->dirName, kMaxDirName, name);
  SetField(node->dateTime, kDateTimeWidth, line.substr(kDateColumn, kDateTimeWidth));
  node->levelBits = parent->levelBits;
  // Only the earlier sibling itself gets the bit, not what lies below it.
  if (TreeNode* last = parent->lastChild) last->levelBits |= std::uint32_t{1} << depth;
  // The node must have its name by now, since the tree's lookup key views dirName.
  try {
    tree.AppendChild(parent, node);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  return kSuccess;
}

// Directories missing on the path are created here without a date. Later files of the same
// directory leave the noted position alone.
ResultCode NoteFileLine(std::string_view line, std::int64_t position, DirectoryTree& tree) {
  int depth = 0;
  ResultCode result = kSuccess;
  TreeNode* dir = FindOrCreatePath(EntryPath(line), tree, depth, result);
  if (dir == nullptr) return result;
  if (dir->firstFilePos == 0) dir->firstFilePos = position;
  return kSuccess;
}

}  // namespace keldorin
