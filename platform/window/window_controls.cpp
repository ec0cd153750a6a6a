// What the control classes share: the class names, the widget of a control
// made in its parent's client area, showing its text, and notifying the
// parent. Each kind's own part is in a file of its own.
#include <QFontMetrics>

#include "platform/window/window_controls.h"
#include "platform/window/window_controls_internal.h"
#include "platform/window/window_painting_internal.h"
#include "platform/window/window_text_internal.h"

namespace window_layer {
namespace {

// Serves STATIC and SCROLLBAR through the default case of ControlProcedure; everything they do not
// draw or scroll by themselves ends in DefWindowProc.
LRESULT PlainControlProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(window, message, wParam, lParam);
}

}  // namespace

// Compares exactly, so the caller must pass the name in upper case, as CreateWindow and
// RegisterClass do. None means the name is free for a program's own class.
ControlKind ControlKindOf(const std::string& upperClassName) {
  if (upperClassName == "BUTTON") return ControlKind::Button;
  if (upperClassName == "EDIT") return ControlKind::Edit;
  if (upperClassName == "LISTBOX") return ControlKind::ListBox;
  if (upperClassName == "STATIC") return ControlKind::Static;
  if (upperClassName == "SCROLLBAR") return ControlKind::ScrollBar;
  return ControlKind::None;
}

WindowProcedure ControlProcedure(ControlKind kind) {
  switch (kind) {
    case ControlKind::Button: return ButtonProcedure;
    case ControlKind::Edit: return EditProcedure;
    case ControlKind::ListBox: return ListBoxProcedure;
    default: return PlainControlProcedure;
  }
}

void CreateControlWidget(WindowObject* control, WindowObject* parent, int x, int y, int width,
                         int height, const QFont* font) {
  QWidget* area = AreaOf(parent);
  // Without a client area the control keeps its record and handle but gets no widget.
  if (area == nullptr) return;
  QWidget* widget = nullptr;
  switch (control->control.kind) {
    case ControlKind::Button: widget = MakeButton(control, area); break;
    case ControlKind::Edit: widget = MakeEdit(control, area); break;
    case ControlKind::ListBox: widget = MakeListBox(control, area); break;
    case ControlKind::Static: widget = MakeStatic(control, area); break;
    case ControlKind::ScrollBar: widget = MakeScrollBar(control, area); break;
    case ControlKind::None: return;
  }
  control->widget = widget;
  TagWidget(widget, control);
  // The font must be set before the height is worked out below, which measures its lines.
  widget->setFont(font ? *font : SystemFont());
  if (control->control.kind == ControlKind::ListBox && !(control->style & LBS_NOINTEGRALHEIGHT)) {
    // A whole number of lines, as the platform shrinks such lists.
    const int line = QFontMetrics(widget->font()).height();
    const int border = (control->style & WS_BORDER) ? 1 : 0;
    const int inside = height - 2 * border;
    // With a border, lines of 16 and a height of 100, the inside is 98, six whole lines take 96,
    // and the height becomes 98. A list with room for one line or less keeps its height.
    if (line > 0 && inside > line) height = inside / line * line + 2 * border;
  }
  // The low four bits of the style are one number, the kind of static, not separate flags, so they
  // are compared as a whole.
  if (control->control.kind == ControlKind::Static && (control->style & 0x0F) == SS_ICON) {
    width = 32;
    height = 32;
  }
  widget->setGeometry(x, y, width, height);
  if (control->style & WS_DISABLED) widget->setEnabled(false);
  if (control->style & WS_TABSTOP) widget->setFocusPolicy(Qt::StrongFocus);
  SetTextDirect(control, control->text);
  // Shown last, so the control first appears with its place, state and text already set.
  widget->setVisible((control->style & WS_VISIBLE) != 0);
}

bool ShowControlText(WindowObject* control) {
  switch (control->control.kind) {
    case ControlKind::Button: ShowButtonText(control); return true;
    case ControlKind::Edit: ShowEditText(control); return true;
    case ControlKind::Static: return ShowStaticText(control);
    default: return true;
  }
}

void NotifyParent(WindowObject* control, WORD code) {
  // A Quiet object sets this while a message changes the control, so the parent hears only of the
  // user's changes.
  if (control->control.quiet) return;
  WindowObject* parent = Lookup(control->parent);
  if (parent == nullptr) return;
  const WORD id = static_cast<WORD>(control->control.id);
  // The parent's procedure runs before this returns and may destroy the control, so callers should
  // look it up again before going on.
  SendMessage(parent, WM_COMMAND, id, MAKELONG(id, code));
}

}  // namespace window_layer
