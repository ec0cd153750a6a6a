// The directories and files of one volume, built from the member names of an
// archive. Names in an archive are data: they only ever become entries here,
// never paths on the disk.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct VolumeEntry {
  uint32_t parent = 0;       // index of the holding directory; the root is 0
  uint32_t nameStart = 0;    // the long name, in VolumeTree::names()
  uint32_t nameLength = 0;
  bool isDirectory = false;
  bool hasDate = false;      // false for a directory known only from paths
  int64_t size = 0;
  int64_t modified = 0;      // seconds since 1970, UTC
};

class VolumeTree {
 public:
  VolumeTree();

  // Adds one archive member. `path` uses "/" between levels; empty levels,
  // "." levels and a leading "/" or "./" are passed over. Directories on the
  // way that have no member of their own are made undated. A member whose
  // path was seen before with the same kind updates that entry (a later copy
  // of a file in an archive replaces the earlier one). A path that names
  // only the root adds nothing.
  void Add(std::string_view path, bool isDirectory, int64_t size, bool hasDate, int64_t modified);

  // Index 0 is the root; the others follow in the order they became known.
  const std::vector<VolumeEntry>& entries() const { return entries_; }
  std::string_view Name(const VolumeEntry& entry) const {
    return std::string_view(names_).substr(entry.nameStart, entry.nameLength);
  }

 private:
  uint32_t FindOrAdd(uint32_t parent, std::string_view name, bool isDirectory, bool* added);
  void Grow();
  size_t Slot(uint32_t parent, std::string_view name, bool isDirectory) const;

  std::vector<VolumeEntry> entries_;
  std::string names_;
  // Open addressing over entry indices, keyed by parent, kind and name;
  // kEmpty marks a free slot.
  static constexpr uint32_t kEmpty = 0xFFFFFFFF;
  std::vector<uint32_t> slots_;
  // The directory of the previous member and the path that led to it:
  // members of one directory usually follow each other.
  std::string lastDirectoryPath_;
  uint32_t lastDirectory_ = 0;
};
