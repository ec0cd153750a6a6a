// Keldorin's parser and tree printer on arbitrary tape.exe output: the
// volume's part of the listing, or one of the parser's result codes. A part
// written whole has the header first, the root line, one line for every
// directory of the tree and at most one for every file entry, each behind a
// tree prefix of bars, blanks and connectors that steps down one level at
// most, then an empty line and the trailer.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tape_listing_tool/directory_tree.h"
#include "listing_format/listing_format.h"
#include "tape_listing_tool/result_codes.h"
#include "tape_listing_tool/scratch_file.h"
#include "tape_listing_tool/search_output_parser.h"
#include "tape_listing_tool/tree_printer.h"

namespace {

using namespace keldorin;

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return lines;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The level of a tree line from its prefix; -1 when the prefix is malformed.
int TreeLevel(std::string_view line) {
  int level = 1;
  std::size_t at = 0;
  while (true) {
    std::string_view piece = line.substr(at, listing::kTreeStep);
    if (piece == listing::kConnectorTee || piece == listing::kConnectorLast) return level;
    if (piece != listing::kSegmentBar && piece != listing::kSegmentBlank) return -1;
    at += listing::kTreeStep;
    ++level;
  }
}

// The file entry lines of the output, as the parser reads lines.
std::size_t FileEntries(std::string_view output) {
  std::size_t files = 0;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = output.size();
    std::string_view line = output.substr(start, end - start);
    if (IsEntryLine(line) && !IsDirectoryEntry(line)) ++files;
    start = end + 1;
  }
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view output(reinterpret_cast<const char*>(data), size);
  std::FILE* scratchFile = fuzz::FileWith(output);
  std::FILE* listing = std::tmpfile();
  fuzz::Check(scratchFile != nullptr && listing != nullptr, "no scratch file");
  ScratchFile scratch(scratchFile);
  DirectoryTree tree;
  std::string trailer;
  const int r = ListVolume(listing, scratch, tree, trailer);
  std::fwrite(trailer.data(), 1, trailer.size(), listing);
  const std::string text = fuzz::Contents(listing);
  const std::size_t directories = tree.NodeCount();
  FreeTree(tree);
  std::fclose(listing);
  std::fclose(scratchFile);

  fuzz::Check(r == kSuccess || r == kOutOfMemory || r == kPrematureEnd || r == kLineTooLong || r == kNameTooLong ||
                  r == kTreeTooDeep,
              "a result the parser and printer do not give");
  if (r != kSuccess) return 0;

  const std::vector<std::string_view> lines = Lines(text);
  std::size_t i = 0;
  fuzz::Check(i < lines.size() && StartsWith(lines[i], listing::kHeaderStart),
              "the part does not begin with the header");
  while (i < lines.size() && !StartsWith(lines[i], listing::kHeaderEnd)) ++i;
  fuzz::Check(i < lines.size(), "the header has no end");
  ++i;
  fuzz::Check(i < lines.size() && lines[i] == std::string(1, '\\') + std::string(listing::kDateColumn - 1, ' '),
              "no root line after the header");
  ++i;
  std::size_t treeLines = 0;
  int previous = 0;
  for (; i < lines.size() && !lines[i].empty(); ++i, ++treeLines) {
    const int level = TreeLevel(lines[i]);
    fuzz::Check(level > 0, "a tree line without a proper prefix");
    fuzz::Check(level <= previous + 1, "a tree line more than one level below the one before");
    fuzz::Check(lines[i].size() > static_cast<std::size_t>(listing::kTreeStep * level), "a tree line without a name");
    previous = level;
  }
  fuzz::Check(i < lines.size(), "the tree is not followed by an empty line");
  fuzz::Check(treeLines >= directories, "a directory of the tree was not drawn");
  fuzz::Check(treeLines - directories <= FileEntries(output), "more file lines than file entries");
  for (++i; i < lines.size(); ++i) fuzz::Check(!lines[i].empty(), "an empty line in the trailer");
  return 0;
}
