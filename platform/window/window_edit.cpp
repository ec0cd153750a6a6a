// "EDIT": a one-line QLineEdit, framed with WS_BORDER; EM_LIMITTEXT caps
// its length.
#include <QLineEdit>

#include "platform/window/window_controls.h"
#include "platform/window/window_controls_internal.h"
#include "platform/window/window_text_internal.h"

namespace window_layer {
namespace {

// Gives null when the widget is gone or is not a QLineEdit, which the callers test for; `control`
// itself must not be null.
QLineEdit* EditOf(WindowObject* control) { return qobject_cast<QLineEdit*>(control->widget.data()); }

}  // namespace

QWidget* MakeEdit(WindowObject* control, QWidget* area) {
  auto* edit = new QLineEdit(FromProgramText(control->text.c_str()), area);
  edit->setFrame((control->style & WS_BORDER) != 0);
  return edit;
}

LRESULT EditProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowObject* control = Lookup(window);
  QLineEdit* edit = control ? EditOf(control) : nullptr;
  if (edit != nullptr && message == EM_LIMITTEXT) {
    // A limit of 0 means the largest one, 32767, which is also QLineEdit's default. Text already
    // longer than the new limit is cut by Qt.
    edit->setMaxLength(wParam == 0 ? 32767 : wParam);
    return 0;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

void ShowEditText(WindowObject* control) {
  QLineEdit* edit = EditOf(control);
  if (edit != nullptr) edit->setText(FromProgramText(control->text.c_str()));
}

std::string EditText(WindowObject* control) {
  QLineEdit* edit = EditOf(control);
  // The widget holds what the user has typed, so it is asked first; the record's text serves only
  // when there is no widget.
  return edit ? ToProgramText(edit->text()) : control->text;
}

}  // namespace window_layer
