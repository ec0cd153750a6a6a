// The program-wide state that the windows and the file commands share:
// the instance, the main window, the current Tape Data File and the last
// listing file chosen. The catalogue itself is in catalogue/tables.h.
#pragma once

#include "platform/window/window_types.h"

extern HINSTANCE appInstance;
extern HWND mainWindow;
extern char appName[20];
// The longest file name and whole path that the file system takes (255 and
// 4,095 bytes), each with its NUL.
inline constexpr int kFileNameSize = 256;
inline constexpr int kFilePathSize = 4096;

extern char tapeFileTitle[kFileNameSize];
extern char tapeFilePath[kFilePathSize];
extern char listFileTitle[kFileNameSize];
extern char listFilePath[kFilePathSize];
extern bool tapeFileNamed;
extern bool searchResultsOpen;
extern HWND searchResultsWindow;
