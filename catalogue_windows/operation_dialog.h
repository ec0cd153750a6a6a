// The operation dialog (template "General_Dlg"), in which every file
// operation and the search run, showing their progress; the same procedure
// serves the About box.
#pragma once

#include "platform/window/window_layer.h"

// The start parameter: the operation in the high word, its mode in the low
// (a FileKind for the file operations; for the search, its scope). An
// operation above kOperationCommandLineOpen starts nothing: the About box
// runs the same procedure with kAboutBoxParameter.
enum Operation {
  kOperationOpen = 0,
  kOperationSave = 2,
  kOperationSaveAs = 3,
  kOperationMerge = 5,
  kOperationSearch = 6,
  kOperationCommandLineOpen = 7,  // the file named on the command line, at start-up
};

inline constexpr LPARAM kAboutBoxParameter = -1;

BOOL GENERAL_DLG_PROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Runs the operation dialog over `owner` and returns when it has closed.
void RunOperationDialog(HWND owner, int operation, int mode);
