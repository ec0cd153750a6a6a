// The search dump: a plain-text list of the rows of the search array (each
// hit with its directory path), with CR LF line ends, for other programs and
// printers.
//
//   80 "-" / "----...--- Search Dump ---...---" / 80 "-"
//   for each row, in order:
//     before a row of level 0 or 1 (the start of a block), the heading
//     " <tape index, 2 wide>  <tape label>,  <volume title>";
//     the entry line: 4 * level + 3 blanks, the 12-character name,
//     " <Dir > -----" for a directory, blanks to column 66, then for a dated
//     entry "MM-DD-YYYY  HH:MM AM  <size, 10 wide>" (blank for a directory),
//     then for a file, dated or not, ",  <size>";
//     for a row that names no entry, "?" where its name would stand.
#pragma once

#include <iosfwd>
#include <string>

#include "catalogue/records.h"
#include "catalogue_search/catalogue_search.h"

inline constexpr int kSearchDumpNameWidth = 66;

// The heading before the block that `row` begins, without its line end.
std::string SearchDumpHeading(const SearchRow& row);

// One entry's line, without its line end.
std::string SearchDumpEntryLine(const DirFileFields& fields);

// A hit's lines (the rows of its block, each heading and entry line with its
// line end) appended to `out`, as DumpSearch writes them, for writers of
// many hits. Unpacks into a record of its own, so it may run on several
// threads over tables that nothing changes meanwhile.
void AppendSearchDumpLines(std::string& out, const SearchRow* rows, int rowCount);

// Writes the dump of rows 0 to rowCount - 1 of `rows` to `out` and flushes
// it, unpacking each row's entry into entryFields (a row without an entry is
// not unpacked). Returns false when the stream failed.
bool DumpSearch(std::ostream& out, const SearchRow* rows, int rowCount);
