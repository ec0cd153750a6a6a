// The tree printer: depth first, each directory's line, its files, then its
// subdirectories.
#include "tape_listing_tool/tree_printer.h"

#include <new>
#include <string_view>

#include "listing_format/listing_format.h"
#include "tape_listing_tool/result_codes.h"
#include "tape_listing_tool/search_output_parser.h"

namespace keldorin {
namespace {

void WriteLine(std::FILE* listing, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), listing);
  std::fputc('\n', listing);
}

void PadTo(std::string& text, int width) {
  if (static_cast<int>(text.size()) < width) text.append(width - text.size(), ' ');
}

// The node's own line and its file lines. The buffers live only here, so one
// set is held however deep the walk goes.
ResultCode PrintNodeAndFiles(std::FILE* listing, ScratchFile& scratch, const TreeNode& node,
                             int level, int width) {
  std::string out;
  std::string line;
  std::string kept;
  std::string keptPath;
  out.reserve(256);
  MakePrefix(node, level, node.nextSibling != nullptr, out);
  out += node.Name();
  out += ' ';
  PadTo(out, width);
  out += node.DateTime();
  WriteLine(listing, out);
  if (node.firstFilePos == 0) return kSuccess;

  if (!scratch.Seek(node.firstFilePos)) return kSeekFailed;
  ResultCode r = ReadScratchLine(scratch, kept);
  if (r != kSuccess) return r;
  keptPath.assign(EntryPath(kept));
  while (true) {
    // The directory entries of its subdirectories stand among its files.
    do {
      r = ReadScratchLine(scratch, line);
    } while (r == kSuccess && IsDirectoryEntry(line) && EntryPath(line) == keptPath);
    bool more = r == kSuccess && EntryPath(line) == keptPath;
    out.clear();
    MakePrefix(node, level + 1, more || node.firstChild != nullptr, out);
    out.append(kept, 0, listing::kNameWidth);
    PadTo(out, width);
    out.append(kept, listing::kSourceDateColumn, listing::kKeldorinDateFieldWidth);
    out.append(kept, listing::kSourceSizeColumn, listing::kSourceSizeWidth);
    WriteLine(listing, out);
    if (r != kSuccess) return r;
    if (!more) return kSuccess;
    kept.swap(line);
  }
}

}  // namespace

void MakePrefix(const TreeNode& node, int count, bool flag, std::string& text) {
  if (count == 0) return;
  for (int k = 0; k + 1 < count; ++k) {
    bool bar = k < 32 && (node.levelBits >> k) & 1u;
    text += bar ? listing::kSegmentBar : listing::kSegmentBlank;
  }
  text += flag ? listing::kConnectorTee : listing::kConnectorLast;
}

ResultCode ListVolume(std::FILE* listing, ScratchFile& scratch, DirectoryTree& tree, std::string& trailer) {
  // The output is read from its start, whatever was read to judge the status.
  if (!scratch.Seek(0)) return kSeekFailed;
  std::int64_t trailerPos = 0;
  const std::string before = std::move(trailer);
  trailer.clear();
  ResultCode r = ParseVolume(scratch, tree, listing, trailerPos, before);
  if (r != kSuccess) return r;
  r = PrintTree(listing, scratch, &tree.root(), 0);
  std::fputc('\n', listing);
  if (r != kSuccess) return r;
  // A trailer that cannot be reached would leave a cut listing behind.
  if (!scratch.Seek(trailerPos)) return kSeekFailed;
  std::string line;
  while ((r = ReadScratchLine(scratch, line)) == kSuccess) {
    trailer += line;
    trailer += '\n';
  }
  return r == kPrematureEnd ? kSuccess : r;
}

ResultCode PrintTree(std::FILE* listing, ScratchFile& scratch, const TreeNode* node, int level) {
  const int width = listing::DateColumn(level);
  ResultCode result = kSuccess;
  for (; node != nullptr && result == kSuccess; node = node->nextSibling) {
    try {
      result = PrintNodeAndFiles(listing, scratch, *node, level, width);
    } catch (const std::bad_alloc&) {
      result = kOutOfMemory;
    }
    if (result == kSuccess && node->firstChild != nullptr) {
      result = PrintTree(listing, scratch, node->firstChild, level + 1);
    }
  }
  return result;
}

}  // namespace keldorin
