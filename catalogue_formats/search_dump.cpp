// Writing the search dump.
#include "catalogue_formats/search_dump.h"

#include <cstdio>
#include <ostream>

#include "catalogue/entry_packing.h"
#include "catalogue/tables.h"
#include "catalogue/thousands.h"
#include "catalogue_formats/volume_dump.h"

namespace {

// Prints the search rows as text, one CR LF line per row, with a heading where a block of hits
// begins. DumpSearch drives the rest: it unpacks a row's entry into the shared entryFields, has
// SearchDumpEntryLine format it, and stops at the first failed write.
std::size_t Indent(int level) { return 4u * static_cast<unsigned>(level) + 3; }

}  // namespace

std::string SearchDumpHeading(const SearchRow& row) {
  // The rows name their tape and volume by position; one that no longer
  // stands there gets empty texts rather than a read past a table.
  std::string label, title;
  if (row.tapeIndex >= 0 && row.tapeIndex < tapeCount) {
    const TapeRecord& tape = tapeTable[row.tapeIndex];
    label = FieldText(tape.label);
    const VolumeRecord* const volumes = tape.volumes;
    // The volume index can be checked only against the tape it belongs to, so this test waits
    // until the tape index has held.
    if (volumes && row.volumeIndex >= 0 && row.volumeIndex < tape.volumeCount)
      title = FieldText(volumes[row.volumeIndex].title);
  }
  char line[128];
  std::snprintf(line, sizeof line, " %2d  %s,  %s", row.tapeIndex, label.c_str(), title.c_str());
  return line;
}

std::string SearchDumpEntryLine(const DirFileFields& f) {
  std::string line = DumpEntryText(f, Indent(f.level), kSearchDumpNameWidth);
  if (!f.isDir) line += ",  " + ThousandsText(f.size);
  return line;
}

bool DumpSearch(std::ostream& out, const SearchRow* rows, int rowCount) {
  if (!WriteDumpBanner(out, "Search Dump")) return false;
  for (int r = 0; r < rowCount; ++r) {
    const SearchRow& row = rows[r];
    // A deeper row continues the block above it; for it the level test fails first and no heading
    // is built.
    if (row.level <= 1 && !WriteDumpLine(out, SearchDumpHeading(row))) return false;
    std::string line;
    if (row.entry == nullptr) {
      line = std::string(Indent(row.level), ' ') + "?";
    } else {
      UnpackEntry(*row.entry, entryFields);
      line = SearchDumpEntryLine(entryFields);
    }
    if (!WriteDumpLine(out, line)) return false;
  }
  // Flushing first lets the returned state include a failure of the last buffered bytes.
  out.flush();
  return static_cast<bool>(out);
}
