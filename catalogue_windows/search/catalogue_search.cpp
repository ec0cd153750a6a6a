// The catalogue search (see catalogue_search.h).
#include "catalogue_windows/search/catalogue_search.h"

#include <new>

// Keeps the criteria, rows and counts that the search dialog shares with the search, and manages
// the memory of the row array.
SearchCriteria searchCriteria{};
SearchRow* searchArray = nullptr;
std::int16_t searchRowCount = 0;
std::int16_t searchHitCount = 0;
bool searchArrayFull = false;

// Frees the old rows first, so pointers into them end here; returns false when memory runs out.
bool AllocSearchArray() {
  FreeSearchArray();
  searchArray = new (std::nothrow) SearchRow[kSearchArrayRows]();
  return searchArray != nullptr;
}

void FreeSearchArray() {
  delete[] searchArray;
  searchArray = nullptr;
}

// Changes the text in place; "ab[1]" becomes "AB{1}".
void FoldSearchText(char* text) {
  for (; *text != '\0'; ++text) {
    char& c = *text;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    else if (c == '[') c = '{';
    else if (c == '\\') c = '`';
    else if (c == ']') c = '}';
    else if (c == '^') c = '~';
  }
}

SearchOutcome SearchTables(const SearchCriteria&, int, SearchRow*, int, Progress&) {
  return {0, 0, false};  // the walk comes next
}
