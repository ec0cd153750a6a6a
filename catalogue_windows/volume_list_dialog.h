// The volume list dialog: the volumes of one tape, from which file list
// windows are opened and closed.
#pragma once

#include "platform/window/window_types.h"

BOOL VOLUME_LIST_DLG_PROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
