// The search array and the program's search state (see catalogue_search.h).
#include "catalogue_search/catalogue_search.h"

#include <new>

SearchCriteria searchCriteria{};
SearchRow* searchArray = nullptr;
std::int16_t searchRowCount = 0;
std::int16_t searchHitCount = 0;
bool searchArrayFull = false;

bool AllocSearchArray() {
  FreeSearchArray();
  searchArray = new (std::nothrow) SearchRow[kSearchArrayRows]();
  return searchArray != nullptr;
}

void FreeSearchArray() {
  delete[] searchArray;
  searchArray = nullptr;
}
