// The program-wide state shared by the windows and the file commands; all
// empty at start.
#include "catalogue_files/program_state.h"

HINSTANCE appInstance = nullptr;
HWND mainWindow = nullptr;
char appName[20] = "";
char tapeFileTitle[13] = "";
char tapeFilePath[96] = "";
char listFileTitle[13] = "";
char listFilePath[96] = "";
bool tapeFileNamed = false;
bool searchResultsOpen = false;
HWND searchResultsWindow = nullptr;
