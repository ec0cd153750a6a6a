// The operation dialog (template "General_Dlg"), in which every file
// operation and the search run, showing their progress; the same procedure
// serves the About box.
#pragma once

#include "platform/window/window_layer.h"

// The start parameter: the operation in the high word, its mode in the low.
// Open 0, Save 2, Save As 3, Merge 5, Search 6, the command-line open 7;
// mode 0 is the Tape Data File, mode 1 the ASCII Data File. An operation
// above 7 (the About box passes -1) starts nothing.
BOOL GENERAL_DLG_PROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Runs the operation dialog over `owner` and returns when it has closed.
void RunOperationDialog(HWND owner, int operation, int mode);
