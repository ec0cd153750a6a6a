// The search results window (class "Search_File"): the rows of the last
// search under their tape and volume headings, scrolling over the rows, with
// Search Again, the search dump and Close Window. It owns the search array
// while it exists.
#pragma once

#include <cstdint>

#include "catalogue_windows/windows_state.h"
#include "platform/window/window_layer.h"

// The scroll position and the rows that fit, of the one results window
// (searchFirstRow, searchRowsPerPage), are part of the windows' state.

LRESULT SEARCH_LIST_DLG_PROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
