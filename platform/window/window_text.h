// Window text: the title of a top-level window, the text of a control. Text
// between the program and Qt is code page 437.
#pragma once

#include "platform/window/window_types.h"

// DefWindowProc sets the text (lParam: a token for the text) and measures it.
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;

// A visible window shows the change at once, also while its program is busy
// inside one message (in a modal dialog Qt then gets a round of events
// without user input, in which other windows do not paint). The window's
// procedure gets WM_SETTEXT; DefWindowProc sets the text.
void SetWindowText(HWND window, const char* text);
// Copies at most size - 1 characters and a NUL; returns the count copied.
int GetWindowText(HWND window, char* buffer, int size);
int GetWindowTextLength(HWND window);
