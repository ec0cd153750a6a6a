// What the layer's files share of the controls: making a control's widget,
// its procedure, showing its text, its notifications, and each kind's own
// part (window_button.cpp, window_edit.cpp, window_list_box.cpp,
// window_static.cpp, window_scroll_bar.cpp). Not for use outside
// platform/window.
#pragma once

#include <QFont>
#include <QScrollBar>
#include <QWidget>

#include <string>

#include "platform/window/window_classes_internal.h"

namespace window_layer {

ControlKind ControlKindOf(const std::string& upperClassName);
WindowProcedure ControlProcedure(ControlKind kind);
// Creates the Qt widget of a control in its parent's client area, in the
// parent dialog's font (null: the system font).
void CreateControlWidget(WindowObject* control, WindowObject* parent, int x, int y, int width,
                         int height, const QFont* font);
// Shows control->text on its widget; false when a static text waits for
// the next round of progress.
bool ShowControlText(WindowObject* control);
// Sends WM_COMMAND (id, MAKELONG(id, code)) from a control to its parent.
void NotifyParent(WindowObject* control, WORD code);

// Marks changes made through messages, which send no notification.
class Quiet {
 public:
  explicit Quiet(WindowObject* control) : control_(control), former_(control->control.quiet) {
    control->control.quiet = true;
  }
  ~Quiet() { control_->control.quiet = former_; }
  Quiet(const Quiet&) = delete;
  Quiet& operator=(const Quiet&) = delete;

 private:
  WindowObject* control_;
  bool former_;
};

// "BUTTON"
QWidget* MakeButton(WindowObject* control, QWidget* area);
LRESULT ButtonProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void ShowButtonText(WindowObject* control);
bool IsDefaultPushButton(const WindowObject* control);

// "EDIT"
QWidget* MakeEdit(WindowObject* control, QWidget* area);
LRESULT EditProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void ShowEditText(WindowObject* control);
std::string EditText(WindowObject* control);  // as typed

// "LISTBOX"
QWidget* MakeListBox(WindowObject* control, QWidget* area);
LRESULT ListBoxProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// "STATIC"
QWidget* MakeStatic(WindowObject* control, QWidget* area);
bool ShowStaticText(WindowObject* control);  // false: waits for the next round of progress

// "SCROLLBAR", and the scroll bar of a window (SB_VERT).
QWidget* MakeScrollBar(WindowObject* control, QWidget* area);
QScrollBar* ScrollBarOf(WindowObject* window, int bar);
// Sends `message` to `target` for the user's actions on the bar, with the
// control id `id` (0 for a window's own bar).
void ConnectScrollBar(QScrollBar* bar, HWND target, UINT message, int id);

}  // namespace window_layer
