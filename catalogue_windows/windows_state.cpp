// The windows' state; all empty at start.
#include "catalogue_windows/windows_state.h"

WindowsState windowsState;

void ResetWindowsState() { windowsState = WindowsState{}; }
