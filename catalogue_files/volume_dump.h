// The volume dump: a plain-text list of every directory and file of one
// volume, with CR LF line ends, for other programs and printers.
//
//   80 "-" / "----...--- Volume Dump ---...---" / 80 "-"
//   " Volume # <number>,   Title : <title>,  <size> bytes"
//   one line per entry, in table order: 4 * level - 1 blanks (none at level
//   0), the 12-character name, " <Dir > -----" for a directory, blanks to
//   column 48, then for a dated entry "MM-DD-YYYY  HH:MM AM  <size, 10 wide>"
//   (the size blank for a directory).
#pragma once

#include <iosfwd>
#include <string>

#include "catalogue/records.h"

inline constexpr int kVolumeDumpNameWidth = 48;

// One entry's line, without its line end.
std::string VolumeDumpEntryLine(const DirFileFields& fields);

// Writes the whole dump of `volume` to `out` and flushes it, unpacking each
// entry into entryFields. Returns false when the stream failed.
bool DumpVolume(std::ostream& out, const VolumeRecord& volume);
