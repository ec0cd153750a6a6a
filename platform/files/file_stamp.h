// A file as it stood on the disk, to tell later whether another program has
// changed it since.
#pragma once

#include <cstdint>

// Which file (device and inode), its size and its modification time.
// Another program's save changes one of them.
struct FileStamp {
  bool known = false;
  std::uint64_t device = 0, inode = 0, size = 0;
  std::int64_t modifiedSeconds = 0, modifiedNanoseconds = 0;

  bool operator==(const FileStamp&) const = default;
};

// The file at `path` as it stands now (where its links lead); not known
// when there is none.
FileStamp StampOf(const char* path);
