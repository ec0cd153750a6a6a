// Help: the program's help file, an HTML file, in a help window.
#pragma once

#include "platform/window/window_types.h"

inline constexpr UINT HELP_QUIT = 0x0002;
inline constexpr UINT HELP_INDEX = 0x0003;

// HELP_INDEX shows the help file at its start in the help window; a name
// without a directory is looked for beside the program, then in
// ../share/<program name>/ beside it (an installed program), then in the
// current directory, its case ignored. A missing file is reported in a
// message box; FALSE. HELP_QUIT closes the help window.
BOOL WinHelp(HWND window, const char* helpFile, UINT command, DWORD data);
