// The search results layout and scroll arithmetic (see search_results_layout.h).
#include "catalogue_windows/search_results_layout.h"

#include <string>

#include "catalogue/entry_packing.h"
#include "catalogue/records.h"
#include "catalogue/tables.h"
#include "catalogue_search/catalogue_search.h"

namespace {

// Where a name of this level starts: level 1 at 3 indent units, each deeper
// level 4 further; a name the import put at level 0 starts at the left edge.
int NameColumn(int level, int indentUnit) {
  return level > 0 ? (4 * level - 1) * indentUnit : 0;
}

void AddBlockHeading(DrawList& draw, const SearchRow& row, int y) {
  draw.texts.push_back({kSearchTapeColumn, y, std::to_string(row.tapeIndex)});
  // The tape list window closes this window before tapes move, so the
  // indices hold; a row that names no tape of the table shows only its index.
  if (tapeTable == nullptr || row.tapeIndex < 0 || row.tapeIndex >= tapeCount) return;
  const TapeRecord& tape = tapeTable[row.tapeIndex];
  draw.texts.push_back({kSearchLabelColumn, y, FieldText(tape.label)});
  const VolumeRecord* volumes = tape.volumes;
  if (volumes != nullptr && row.volumeIndex >= 0 && row.volumeIndex < tape.volumeCount) {
    draw.texts.push_back({kSearchTitleColumn, y, FieldText(volumes[row.volumeIndex].title)});
  }
}

}  // namespace

std::string SearchResultsTitle(const SearchCriteria& criteria, int hitCount) {
  const bool byName = (criteria.flags & kNameSearch) != 0;
  const bool byDate = (criteria.flags & kDateSearch) != 0;
  std::string title = std::to_string(hitCount) + " File found in search of : ";
  if (byName) title += FieldText(criteria.text);
  if (byName && byDate) title += " & ";
  if (byDate) {
    if (criteria.flags & kDateBefore) title += "Before ";
    else if (criteria.flags & kDateOn) title += "On ";
    else if (criteria.flags & kDateAfter) title += "After ";
    title += FieldText(criteria.dateText);
  }
  return title;
}

int16_t SearchRowsPerPage(int clientBottom, int lineHeight) {
  if (lineHeight <= 0) return 0;
  return static_cast<int16_t>(clientBottom / lineHeight);
}

bool SearchNeedsScrollBar(int16_t rowsPerPage, int16_t rowCount) {
  return 2 * rowCount > rowsPerPage;
}

bool SearchRowBeginsBlock(const SearchRow& row) { return row.level <= 1; }

DrawList LayoutSearchResults(const SearchRow* rows, int16_t rowCount, int16_t firstRow,
                             int clientBottom, const LineMetrics& metrics, const TextWidth& width) {
  DrawList draw;
  AddListHeadings(draw, metrics);
  const int L = metrics.lineHeight;
  if (rows == nullptr || L <= 0 || firstRow < 0) return draw;
  int y = L;
  // The loop counts rows, not lines: with headings on the page the last
  // rows fall below the client area and are clipped.
  for (int k = 0; (k + 1) * L <= clientBottom && firstRow + k < rowCount; ++k) {
    const SearchRow& row = rows[firstRow + k];
    if (SearchRowBeginsBlock(row)) {
      y += L;
      AddBlockHeading(draw, row, y);
    }
    y += L;
    const int nameX = NameColumn(row.level, metrics.indentUnit);
    if (row.entry == nullptr) {
      draw.texts.push_back({nameX, y, "?"});
      continue;
    }
    UnpackEntry(*row.entry, entryFields);
    AddEntryRow(draw, entryFields, nameX, y, metrics, width);
  }
  return draw;
}

ScrollOutcome ScrollSearchResults(int16_t firstRow, int16_t rowCount, int16_t rowsPerPage,
                                  int scrollCode, uint16_t thumbPosition) {
  // Two thirds of a page.
  return ScrollByCode(firstRow, rowCount, rowsPerPage, (2 * rowsPerPage) / 3, scrollCode,
                      thumbPosition);
}
