// The search dialog (template "Search_Dlg"): the search text, the date and
// its before / on / after choice, whether directories may be hits; Start
// Search runs the catalogue search in the operation dialog and opens the
// search results window. Modal, over the tape list window (all tapes) or a
// volume list (its tape).
#pragma once

#include <cstdint>

#include "catalogue_windows/windows_state.h"
#include "platform/window/window_layer.h"

// The init parameter: kOperationSearch in the high word, in the low word the
// scope: all tapes from the tape list window, one from a volume list.
inline constexpr int kSearchAllTapes = 1;
inline constexpr int kSearchOneTape = 3;

// Days of each month, 1 to 12; entry 0 is 0 and February has 28 here.
extern const std::uint8_t daysInMonth[13];

// The search dialog while it is open, searchDialogWindow, is part of the
// windows' state.

BOOL SEARCH_DLG_PROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Opens the search dialog over `owner` with the init parameter for `scope`
// (kSearchAllTapes or kSearchOneTape) and returns when it has closed.
void RunSearchDialog(HWND owner, int scope);

// The search date from the system date, without normalising; returns
// searchCriteria.dateText.
const char* SetSearchDateToday();

// Brings searchCriteria's month and day back into range after a step (a
// year divisible by 4 is a leap year) and returns the new dateText.
const char* NormaliseSearchDate();

// The search the operation dialog runs for its command 11: the catalogue
// search over searchCriteria into searchArray, showing its progress in the
// dialog's lines.
void SearchCatalogue(HWND operationDialog);
