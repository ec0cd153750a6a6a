// Writing the search dump.
#include "catalogue_formats/search_dump.h"

#include <charconv>
#include <cstring>
#include <ostream>

#include "catalogue/entry_packing.h"
#include "catalogue/tables.h"
#include "catalogue/thousands.h"
#include "catalogue_formats/volume_dump.h"

namespace {

// Level 0 gives 3 columns, level 1 gives 7 and level 2 gives 11. The level must not be negative,
// as the sum is unsigned.
std::size_t Indent(int level) { return 4u * static_cast<unsigned>(level) + 3; }

}  // namespace

namespace {

// " <tape index, 2 wide>  <label>,  <title>".
void AppendHeading(std::string& out, const SearchRow& row) {
  // The rows name their tape and volume by position; one that no longer
  // stands there gets empty texts rather than a read past a table.
  const char* label = "";
  const char* title = "";
  std::size_t labelLength = 0, titleLength = 0;
  if (row.tapeIndex >= 0 && row.tapeIndex < tapeCount) {
    const TapeRecord& tape = tapeTable[row.tapeIndex];
    label = tape.label;
    // Bounded by the field's width, so a label that fills its field without a terminator is not
    // read past.
    labelLength = ::strnlen(tape.label, sizeof tape.label);
    const VolumeRecord* const volumes = tape.volumes;
    if (volumes && row.volumeIndex >= 0 && row.volumeIndex < tape.volumeCount) {
      title = volumes[row.volumeIndex].title;
      titleLength = ::strnlen(title, sizeof(VolumeRecord::title));
    }
  }
  char number[8];
  const std::size_t digits = static_cast<std::size_t>(std::to_chars(number, number + sizeof number, row.tapeIndex).ptr - number);
  out += ' ';
  // Pads a one-digit index, so that 5 and 12 end in the same column; the index is written as
  // stored, counted from 0.
  if (digits < 2) out += ' ';
  out.append(number, digits).append("  ").append(label, labelLength).append(",  ").append(title, titleLength);
}

}  // namespace

std::string SearchDumpHeading(const SearchRow& row) {
  std::string line;
  AppendHeading(line, row);
  return line;
}

namespace {

// A directory's line ends after its entry text; only a file gets the separator and its size. No
// line end is added here.
void AppendEntryLine(std::string& out, const DirFileFields& f) {
  AppendDumpEntryText(out, f, Indent(f.level), kSearchDumpNameWidth);
  if (f.isDir) return;
  out += ",  ";
  AppendThousands(out, f.size);
}

}  // namespace

std::string SearchDumpEntryLine(const DirFileFields& f) {
  std::string line;
  AppendEntryLine(line, f);
  return line;
}

// Appends to what `out` already holds, without the banner; a `rowCount` of 0 adds nothing.
void AppendSearchDumpLines(std::string& out, const SearchRow* rows, int rowCount) {
  for (int r = 0; r < rowCount; ++r) {
    const SearchRow& row = rows[r];
    // Only a row at level 1 or above it in the tree gets a heading; deeper rows rely on coming
    // after it, so the order of the rows matters.
    if (row.level <= 1) {
      AppendHeading(out, row);
      out.append("\r\n");
    }
    if (row.entry == nullptr) {
      out.append(Indent(row.level), ' ').append("?\r\n");
    } else {
      // Unpacked into a local, so that the shared entryFields keeps its value, unlike in
      // DumpSearch.
      DirFileFields fields;
      UnpackEntry(*row.entry, fields);
      AppendEntryLine(out, fields);
      out.append("\r\n");
    }
  }
}

// Stops at the first line that fails, leaving the lines before it in the stream.
bool DumpSearch(std::ostream& out, const SearchRow* rows, int rowCount) {
  if (!WriteDumpBanner(out, "Search Dump")) return false;
  for (int r = 0; r < rowCount; ++r) {
    const SearchRow& row = rows[r];
    if (row.level <= 1 && !WriteDumpLine(out, SearchDumpHeading(row))) return false;
    std::string line;
    if (row.entry == nullptr) {
      line = std::string(Indent(row.level), ' ') + "?";
    } else {
      // The shared entryFields is left holding the last entry unpacked; a row without an entry
      // does not change it.
      UnpackEntry(*row.entry, entryFields);
      line = SearchDumpEntryLine(entryFields);
    }
    if (!WriteDumpLine(out, line)) return false;
  }
  // Flushed before the state is tested, so that a failure to write buffered text also returns
  // false.
  out.flush();
  return static_cast<bool>(out);
}
