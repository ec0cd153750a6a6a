// The windows' state, one record with its own reset: the table of the file
// list windows, the search dialog while it is open, and the results
// window's scroll position. Written by the windows that own each part.
#pragma once

#include <cstdint>

#include "catalogue_windows/file_list_table.h"
#include "platform/window/window_layer.h"

struct WindowsState {
  FileListSlot fileListTable[kFileListSlotCount] = {};
  HWND searchDialogWindow = nullptr;  // the search dialog while it is open
  std::int16_t searchFirstRow = 0;    // the results window's first row shown
  std::int16_t searchRowsPerPage = 0; // and the rows that fit
};
extern WindowsState windowsState;

// The names the windows use for it.
inline FileListSlot (&fileListTable)[kFileListSlotCount] = windowsState.fileListTable;
inline HWND& searchDialogWindow = windowsState.searchDialogWindow;
inline std::int16_t& searchFirstRow = windowsState.searchFirstRow;
inline std::int16_t& searchRowsPerPage = windowsState.searchRowsPerPage;

// Puts the windows' state back as the program starts, for the test
// fixtures; the windows are the caller's to destroy first.
void ResetWindowsState();
