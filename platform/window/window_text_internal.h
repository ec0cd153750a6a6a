// What the layer's files share of window text: code page 437 to Qt and
// back, copies into the program's buffers, mnemonic marks, names without
// regard to case, and a window's text as the program set it. Not for use
// outside platform/window.
#pragma once

#include <QString>

#include <string>

#include "platform/window/window_types.h"

namespace window_layer {

// Text between the program's 8-bit strings (code page 437) and Qt.
QString FromProgramText(const char* text, int length = -1);
std::string ToProgramText(const QString& text);
// Copies `text` into buffer of `size` bytes (at most size - 1 and a NUL);
// returns the count copied.
int CopyOut(const std::string& text, char* buffer, int size);
// Removes the mnemonic marks for texts that show them plainly ("&&" stays "&").
QString WithoutMnemonics(const QString& text);
// Class and resource names: equal without regard to case (null never is).
bool SameName(const char* a, const char* b);

// Sets a window's text without a message (WM_SETTEXT's default) and shows it.
void SetTextDirect(WindowObject* window, const std::string& text);
// What the window shows: an edit field's text as typed, else the text set.
std::string TextOf(WindowObject* window);

}  // namespace window_layer
