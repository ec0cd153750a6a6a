// The program-wide state shared by the windows and the file commands; all
// empty at start.
#include "catalogue_files/program_state.h"

HINSTANCE appInstance = nullptr;
HWND mainWindow = nullptr;
char appName[20] = "";
char tapeFileTitle[kFileNameSize] = "";
char tapeFilePath[kFilePathSize] = "";
char listFileTitle[kFileNameSize] = "";
char listFilePath[kFilePathSize] = "";
bool tapeFileNamed = false;
bool searchResultsOpen = false;
HWND searchResultsWindow = nullptr;
