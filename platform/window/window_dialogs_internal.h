// What the layer's files share of dialogs: the base units by which dialog
// units become pixels, and the keys of a modal dialog. Not for use outside
// platform/window.
#pragma once

#include <QFont>

#include "platform/window/window_classes_internal.h"

namespace window_layer {

// Base units of the window's font (that of its top-level window, or the
// system font).
void BaseUnits(const WindowObject* window, int* baseX, int* baseY);
void BaseUnitsOfFont(const QFont& font, int* baseX, int* baseY);
// Esc and Enter in a modal dialog: WM_COMMAND IDCANCEL, and the command of
// the push button that Enter presses. False for other keys and windows.
bool HandleDialogKey(WindowObject* window, int qtKey);

}  // namespace window_layer
