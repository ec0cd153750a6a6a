// What the two files of the test helpers share: the modal whose handler
// runs. Not for use outside platform/window.
#pragma once

#include <QWidget>

#include "platform/window/window_testing.h"

namespace window_testing {

// The modal whose handler is running, innermost; null when none.
QWidget* RunningModal();
// The widget of the modal: the dialog's frame, or the running message box
// or file dialog.
QWidget* ModalWidget(const Modal& modal);

}  // namespace window_testing
