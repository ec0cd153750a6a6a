// The entry of a program on the window layer, its fatal exit, and the free
// memory the system reports.
#pragma once

#include "platform/window/window_resources.h"
#include "platform/window/window_types.h"

using WinMainProcedure = int (*)(HINSTANCE instance, HINSTANCE previous, const char* commandLine,
                                 int showState);

// Creates the application, the instance for `resources`, calls winMain with
// the command line (the arguments after the program name joined by spaces;
// one that is empty or holds a blank, a tab or a quote in double quotes, its
// quotes doubled) and SW_SHOWNORMAL, and returns its result. With no display to open it
// says how to reach the window through Qt's VNC platform and returns 1.
int RunWindowProgram(int argc, char** argv, const ResourceModule& resources,
                     WinMainProcedure winMain);
// Shows `text` in a message box, then ends the process with exit code 1.
// (Under test a handler may stand in; the call returns only if it returns.)
void FatalAppExit(UINT action, const char* text);
// The free memory the system reports (MemAvailable), at most 0xFFFFFFFF.
DWORD GetFreeSpace(UINT flags);
