// The volume dump: a plain-text list of every directory and file of one
// volume, with CR LF line ends, for other programs and printers.
//
//   80 "-" / "----...--- Volume Dump ---...---" / 80 "-"
//   " Volume # <number>,   Title : <title>,  <size> bytes"
//   one line per entry, in table order: 4 * level - 1 blanks (none at level
//   0), the 12-character name, " <Dir > -----" for a directory, blanks to
//   column 48, then for a dated entry "MM-DD-YYYY  HH:MM AM  <size, 10 wide>"
//   (the size blank for a directory), for an undated file blanks in place of
//   the date and time and then its size.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>

#include "catalogue/records.h"

inline constexpr int kVolumeDumpNameWidth = 48;

// One entry's line, without its line end.
std::string VolumeDumpEntryLine(const DirFileFields& fields);

// What the volume dump and the search dump (catalogue_formats/search_dump.h)
// have in common.

// Writes `line` and CR LF. False when the stream failed, checked at once so
// that errno still tells why.
bool WriteDumpLine(std::ostream& out, const std::string& line);

// The three banner lines: 80 "-", then " <title> " between 30 and 37 "-"
// (80 characters for an 11-character title), then 80 "-".
bool WriteDumpBanner(std::ostream& out, const std::string& title);

// An entry's line up to its size: `indent` blanks, the 12-character name,
// " <Dir > -----" for a directory, blanks to `width` characters (a longer
// line is left so, with one blank added when it does not end in one), then
// for a dated entry "MM-DD-YYYY  HH:MM AM  " and the size 10 wide (blank for
// a directory).
std::string DumpEntryText(const DirFileFields& fields, std::size_t indent, std::size_t width);
// The same text appended to `out`, for writers of many lines.
void AppendDumpEntryText(std::string& out, const DirFileFields& fields, std::size_t indent, std::size_t width);

// Writes the whole dump of `volume` to `out` and flushes it, unpacking each
// entry into entryFields. Returns false when the stream failed.
bool DumpVolume(std::ostream& out, const VolumeRecord& volume);
