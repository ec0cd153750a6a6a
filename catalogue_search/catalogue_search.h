// The catalogue search: the criteria the search dialog states, the search
// array of rows it fills, and the walk over the tapes, volumes and entries
// that finds every hit with its directory path. Free of any window: the
// progress lines reach the operation dialog through a Progress.
//
// A hit at level L takes a block of L rows: its ancestors at levels 1 to
// L - 1, then itself. A hit at level 0 takes one row. A row whose level is 0
// or 1 begins a block, and the results window and the search dump show the
// tape and volume heading before it.
#pragma once

#include <cstdint>

#include "catalogue/progress.h"
#include "catalogue/records.h"

inline constexpr int kSearchArrayRows = 8000;

// Bits of SearchCriteria::flags.
inline constexpr std::uint8_t kNameSearch = 1u << 0;   // the text is not empty
inline constexpr std::uint8_t kDateSearch = 1u << 1;   // "&Date Search :" checked
inline constexpr std::uint8_t kDateBefore = 1u << 2;
inline constexpr std::uint8_t kDateOn = 1u << 3;
inline constexpr std::uint8_t kDateAfter = 1u << 4;
inline constexpr std::uint8_t kAllTapes = 1u << 5;     // from the tape list window
inline constexpr std::uint8_t kIncludeDirs = 1u << 7;  // directories may be hits

struct SearchCriteria {
  std::int16_t year;    // full year of the search date, 1900 to 2099
  std::uint8_t day;     // 1 to 31
  std::uint8_t month;   // 1 to 12
  std::uint8_t flags;
  char text[12];        // folded (FoldSearchText), NUL-terminated, at most 11
  char dateText[11];    // "MM/DD/YYYY"
};

// One row of the search array. `entry` is null in a row that names no entry
// (an ancestor level the volume's table skips); `level` is then the level the
// row stands for, and such a row is never unpacked.
struct SearchRow {
  std::int16_t tapeIndex;
  std::int16_t volumeIndex;
  std::uint8_t level;
  const DirFileRecord* entry;
};

// The program's search state, one record: the criteria the dialog edits,
// the array (null while none is allocated) and its counters after the last
// search.
struct SearchState {
  SearchCriteria criteria{};
  SearchRow* array = nullptr;
  std::int16_t rowCount = 0;
  std::int16_t hitCount = 0;
  bool arrayFull = false;  // the last search stopped because the array was full
};
extern SearchState searchState;

// The names the program's parts use for the search state.
inline SearchCriteria& searchCriteria = searchState.criteria;
inline SearchRow*& searchArray = searchState.array;
inline std::int16_t& searchRowCount = searchState.rowCount;
inline std::int16_t& searchHitCount = searchState.hitCount;
inline bool& searchArrayFull = searchState.arrayFull;

// Frees the array and puts the search state back as the program starts.
void ResetSearch();

// A zero-filled array of kSearchArrayRows rows in searchArray; false when
// it cannot be allocated. Frees any former array first.
bool AllocSearchArray();
// Frees searchArray (nothing when absent); it is then null.
void FreeSearchArray();

// Folds `text` in place the way names come back from the catalogue: lower
// case to upper case, "[", "\", "]" and "^" to "{", "`", "}" and "~".
void FoldSearchText(char* text);

// The 6-bit code of a folded text character, as a packed name holds it; -1
// for a character no name holds ("[" and the like come back as "{").
int SearchTextCode(unsigned char folded);

// What one search found.
struct SearchOutcome {
  int rowCount;
  int hitCount;
  bool arrayFull;  // stopped at the first hit that did not fit
};

// Searches the catalogue's tables (all tapes with kAllTapes, else only tape
// `tapeIndex`) for the criteria and writes the rows into `rows`, at most
// `capacity` of them; rows past the result's rowCount are left as they were.
// Sets the lines kProgressWhat to kProgressCount as it goes; with no tapes
// it sets none. Reads the entries without unpacking them into entryFields.
SearchOutcome SearchTables(const SearchCriteria& criteria, int tapeIndex, SearchRow* rows,
                           int capacity, Progress& progress);

// Searches one volume's dir/file table (`entryCount` records at `entries`,
// which may be null when the count is 0) as SearchTables searches each
// volume: the hits' blocks go into `rows` from outcome.rowCount on, named
// with tapeIndex and volumeIndex, and are counted in `outcome`. Returns
// false, with outcome.arrayFull set, at the first hit that does not fit in
// `capacity` rows; the caller then stops. Sets no progress line.
bool SearchVolumeEntries(const SearchCriteria& criteria, const DirFileRecord* entries,
                         int entryCount, int tapeIndex, int volumeIndex, SearchRow* rows,
                         int capacity, SearchOutcome& outcome);
