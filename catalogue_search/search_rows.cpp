// The search array and the program's search state (see catalogue_search.h).
#include "catalogue_search/catalogue_search.h"

#include <new>

SearchState searchState;

void ResetSearch() {
  FreeSearchArray();
  searchState = SearchState{};
}

bool AllocSearchArray() {
  FreeSearchArray();
  searchArray = new (std::nothrow) SearchRow[kSearchArrayRows]();
  return searchArray != nullptr;
}

void FreeSearchArray() {
  delete[] searchArray;
  searchArray = nullptr;
}
