// The file list window (class "Dir_File"): one volume's directories and
// files, painted as a scrolling list, with its Close and dump commands.
#pragma once

#include "platform/window/window_types.h"

LRESULT DIR_FILE_LIST_DLG_PROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
