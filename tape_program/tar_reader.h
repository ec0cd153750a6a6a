// Reading the members of an uncompressed tar archive straight from its
// headers, for the kinds of member that nearly every archive holds: files,
// directories, links, devices, with ustar, GNU and pax names. It gives each
// member exactly as libarchive would; at anything else (sparse files, global
// or vendor headers, damage) it stops, and the caller reads the archive with
// libarchive instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct TarMember {
  std::string_view path;  // as the archive holds it
  bool isDirectory = false;
  int64_t size = 0;       // 0 for anything but a file
  int64_t modified = 0;   // seconds since 1970, UTC
  char type = '0';        // the header's type: '0' file, '1' hard link, '2' symbolic link, '5' directory ...
};

enum class TarOutcome {
  kRead,   // every member was given, up to the end of the archive
  kOther,  // a member of another kind, or damage: read it with libarchive
};

// Reads the tar archive at `path` (not compressed) and calls `member` for
// each member in turn; the path it gets lasts until the next call. After
// kOther some members may have been given already.
TarOutcome ReadTarMembers(const std::string& path, const std::function<void(const TarMember&)>& member);

// The same for the bytes of a tar archive that `read` gives (a compressed
// archive's, decompressed): up to `size` bytes into `buffer` each call, 0 at
// the end, below 0 on an error (which gives kOther).
using TarBytes = std::function<long(char* buffer, size_t size)>;
TarOutcome ReadTarMembers(const TarBytes& read, const std::function<void(const TarMember&)>& member);
