// The program-wide state that the windows and the file commands share:
// the instance, the main window, the current Tape Data File and the last
// listing file chosen. The catalogue itself is in catalogue/tables.h.
#pragma once

#include "platform/window/window_types.h"

extern HINSTANCE appInstance;
extern HWND mainWindow;
extern char appName[20];
extern char tapeFileTitle[13];
extern char tapeFilePath[96];
extern char listFileTitle[13];
extern char listFilePath[96];
extern bool tapeFileNamed;
extern bool searchResultsOpen;
extern HWND searchResultsWindow;
