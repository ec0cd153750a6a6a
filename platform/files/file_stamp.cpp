// The stamp of a file, from stat(2).
#include "platform/files/file_stamp.h"

#include <sys/stat.h>

// Takes a file's identity, size and modification time from one stat call, which follows links;
// when that fails, the default stamp has `known` false.
FileStamp StampOf(const char* path) {
  struct stat status{};
  if (::stat(path, &status) != 0) return {};
  return {true,
          static_cast<std::uint64_t>(status.st_dev),
          static_cast<std::uint64_t>(status.st_ino),
          static_cast<std::uint64_t>(status.st_size),
          static_cast<std::int64_t>(status.st_mtim.tv_sec),
          static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
}
