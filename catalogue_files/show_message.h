// Composed texts for message boxes and titles: a string-table text followed
// by run-time texts.
#pragma once

#include "platform/window/window_types.h"

// Shows string-table text `id` followed by text1 (text1 alone when id is 0),
// then text2 and text3 where not null, in a message box owned by the window
// that has the focus. The texts are shown whole, so that a long path and
// what follows it are not cut. Returns the button pressed.
int ShowMessage(int id, const char* text1, const char* text2, const char* text3,
                const char* caption, UINT style);

// Sets the window's title to string-table text `id` (nothing when id is 0)
// followed by `text`, whole (a file's name of any length).
void SetTitle(HWND window, int id, const char* text);
