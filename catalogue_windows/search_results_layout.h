// The search results window's picture and scroll arithmetic, free of any
// window: the title, the headings and rule of the file list layout, then for
// each row of the search array a tape and volume heading where a block begins
// and the row's entry line in the file list columns, as draw operations in
// client pixels.
#pragma once

#include <cstdint>
#include <string>

#include "catalogue_windows/file_list_layout.h"

struct SearchCriteria;
struct SearchRow;

// Heading columns of a block: tape index, tape label, volume title.
inline constexpr int kSearchTapeColumn = 5;
inline constexpr int kSearchLabelColumn = 35;
inline constexpr int kSearchTitleColumn = 210;

// "<hits> File found in search of : <text> & Before MM/DD/YYYY", with the
// text only for a name search and the date only for a date search.
std::string SearchResultsTitle(const SearchCriteria& criteria, int hitCount);

// Rows that fit in a client area of this height (no margin for headings).
int16_t SearchRowsPerPage(int clientBottom, int lineHeight);

// The scroll bar is shown while twice the rows do not fit on one page.
bool SearchNeedsScrollBar(int16_t rowsPerPage, int16_t rowCount);

// Whether a row begins a block, and so gets the tape and volume heading.
bool SearchRowBeginsBlock(const SearchRow& row);

// The whole picture: headings, rule, then rows from firstRow down while
// (k + 1) rows start within clientBottom; a heading line goes before each
// row that begins a block. Rows with an entry are unpacked into the shared
// entryFields; a row that names no entry shows "?" where its name would
// start. Rows outside 0 to rowCount - 1 are never read.
DrawList LayoutSearchResults(const SearchRow* rows, int16_t rowCount, int16_t firstRow,
                             int clientBottom, const LineMetrics& metrics, const TextWidth& width = {});

// The new first row for one scroll code; page steps are two thirds of a page.
ScrollOutcome ScrollSearchResults(int16_t firstRow, int16_t rowCount, int16_t rowsPerPage,
                                  int scrollCode, uint16_t thumbPosition);
