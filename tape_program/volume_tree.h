// The directories and files of one volume, built from the member names of an
// archive. Names in an archive are data: they only ever become entries here,
// never paths on the disk.
//
// Kept compact, for volumes of millions of members: of a file only what its
// listing line shows (its DOS name, or the key its tilde name is made from,
// its size and date) and a fingerprint of its name, 29 bytes in all; a
// directory keeps its name as well. A directory's entries are found through
// runs of consecutive entries, so members that come directory by directory
// cost nothing more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tape_program/dos_names.h"

class VolumeTree {
 public:
  // An entry: 0 is the root; the others follow in the order they became known.
  using Index = uint32_t;
  static constexpr Index kRoot = 0;

  VolumeTree();
  VolumeTree(VolumeTree&&) noexcept;
  VolumeTree& operator=(VolumeTree&&) noexcept;
  ~VolumeTree();

  // Adds one archive member. `path` uses "/" between levels; empty levels,
  // "." levels and a leading "/" or "./" are passed over. Directories on the
  // way that have no member of their own are made undated. A directory
  // member whose path was seen before updates that entry; a file member
  // always adds one, until Settle (below). A path that names only the root
  // adds nothing.
  void Add(std::string_view path, bool isDirectory, int64_t size, bool hasDate, int64_t modified);

  // The name a member adds a file entry under, or nothing when it adds none
  // (a directory, or a path that ends in "." or names only the root): what
  // Add does with it, for a caller that reads the members again.
  static std::optional<std::string_view> FileName(std::string_view path, bool isDirectory);

  // Gives the names of file members, numbered from 0 in the order Add took
  // them (directories and members that add nothing are not counted), into
  // `names`, one for each number asked for; false when they cannot be had.
  using NameRecall = std::function<bool(const std::vector<uint64_t>& files, std::vector<std::string>* names)>;

  // After the last Add: files of one directory of the same name become one
  // entry, in the place of the first, with the size and date of the last, as
  // a later copy of a file in an archive replaces the earlier. Files whose
  // fingerprints agree are compared by their names through `recall`; without
  // it (or when it fails) the fingerprint decides.
  void Settle(const NameRecall& recall = nullptr);

  // The entries, the root among them.
  std::size_t size() const { return count_ - gone_; }
  // Every entry's index is below this.
  Index IndexLimit() const { return count_; }

  bool IsDirectory(Index entry) const;
  bool HasDate(Index entry) const;
  int64_t Size(Index entry) const;
  int64_t Modified(Index entry) const;  // seconds since 1970, UTC

  // Calls `visit` with each entry of the directory `entry`, in the order
  // they became known.
  template <typename Visit>
  void ForEachChild(Index entry, Visit&& visit) const {
    for (ChildCursor at = FirstChild(entry); !at.AtEnd(); Advance(&at)) visit(at.entry);
  }

  // A directory's name as the archive gives it.
  std::string_view DirectoryName(Index directory) const;
  // The directory that holds the directory `directory` (the root for one in
  // the root, and for the root itself).
  Index ParentDirectory(Index directory) const;

  // Gives the entries of the directory `entry` their DOS names, once: names
  // that fit keep them, the others get tilde names in the order the entries
  // became known (ShortNamer). Caches them in the tree.
  void NameChildren(Index directory) const;
  // A DOS name, held without allocating.
  struct DosText {
    char text[12];
    uint8_t length = 0;
    std::string_view view() const { return std::string_view(text, length); }
  };
  // The DOS name of an entry whose directory has been named.
  DosText DosName(Index entry) const;

  // The place of the next entry of a directory; for walking one step at a
  // time.
  struct ChildCursor {
    uint32_t run;      // kNone at the end
    uint32_t offset;   // within the run
    Index entry;
    bool AtEnd() const { return run == kNone; }
  };
  ChildCursor FirstChild(Index directory) const;
  void Advance(ChildCursor* at) const;

 private:
  static constexpr uint32_t kNone = 0xFFFFFFFF;
  struct Record;
  struct Directory;
  struct Run {
    Index start;
    uint32_t count;
    uint32_t next;  // the directory's next run, kNone after its last
  };

  Record& At(Index entry) const;
  Index NewRecord();
  uint32_t FindOrAddDirectory(uint32_t parent, std::string_view name);
  uint32_t DirectoryOf(Index entry) const;
  void AddChild(uint32_t directory, Index entry);
  void SetKey(Record& record, std::string_view name);
  void SetValues(Index entry, int64_t size, bool hasDate, int64_t modified);
  void SkipGone(ChildCursor* at) const;
  size_t Slot(uint32_t parent, std::string_view name) const;
  void GrowSlots();

  // Records in chunks of fixed size, so that growing never copies them.
  std::vector<std::unique_ptr<Record[]>> chunks_;
  Index count_ = 0;
  Index gone_ = 0;  // files merged into an earlier copy
  mutable std::vector<Directory> directories_;
  std::string directoryNames_;
  std::vector<Run> runs_;
  // Values that do not fit a record's 32 bits.
  std::unordered_map<Index, int64_t> wideSizes_, wideTimes_;
  // Open addressing over directory numbers, keyed by parent and name.
  static constexpr uint32_t kEmpty = 0xFFFFFFFF;
  std::vector<uint32_t> slots_;
  // The directory of the previous member and the path that led to it:
  // members of one directory usually follow each other.
  std::string lastDirectoryPath_;
  uint32_t lastDirectory_ = 0;
  mutable ShortNamer namer_;
};
