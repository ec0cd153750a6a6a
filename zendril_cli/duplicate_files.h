// The search for files held more than once: the files that may have copies
// found in two passes over short keys, so that memory grows with them and
// not with the catalogues, and their paths in one forward pass a volume.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/records.h"

namespace zendril_cli {

// A volume's entries, by its place among all the volumes searched.
struct VolumeEntries {
  const DirFileRecord* entries;
  int count;
};

// A file for the search for copies: what makes two the same (name, size,
// date and time), and where it stands.
struct Copy {
  std::uint32_t size;
  std::uint32_t when;  // the stamp's date and time with the AM flag; 0 undated
  std::uint8_t name[9];
  std::uint32_t volume;  // an index into the volumes searched
  std::uint16_t entry;
};

bool SameFile(const Copy& a, const Copy& b);

// Every file of `volumes` of at least `minSize` bytes that shares its name,
// size, date and time with another, and some (about one in sixteen of the
// others) that only seem to: whoever groups them compares them whole. The
// files of one name, size, date and time stand next to each other, in
// volume and entry order; found and sorted on `threads` threads.
std::vector<Copy> CopyCandidates(const std::vector<VolumeEntries>& volumes, std::uint64_t minSize,
                                 std::size_t threads);

// The paths ("\DIR\SUB\NAME.EXT", "?" for a level the table skips) of the
// entries `wanted` (in ascending order) of a volume, as a search hit's block
// finds them, from one forward pass that keeps the last entry of each level.
std::vector<std::string> EntryPaths(const DirFileRecord* entries, int count, const std::vector<int>& wanted);

}  // namespace zendril_cli
