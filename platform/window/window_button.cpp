// "BUTTON": push buttons (QPushButton), automatic check boxes (QCheckBox)
// and automatic radio buttons (QRadioButton, in groups that follow
// WS_GROUP); a click is WM_COMMAND BN_CLICKED to the parent.
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

#include "platform/window/window_controls.h"
#include "platform/window/window_controls_internal.h"
#include "platform/window/window_menus_internal.h"
#include "platform/window/window_text_internal.h"

namespace window_layer {
namespace {

// Makes the Qt widget for a button control from the low four bits of its style, and keeps the
// check state in the control's record, with the widget as its mirror. A user's click comes through
// Qt's clicked signal to OnButtonClicked, which updates the record, clears the rest of a radio
// group, writes the state to the widget and then tells the parent. BM_SETCHECK takes a shorter
// path: it changes this one control and notifies nobody.
DWORD ButtonType(const WindowObject* control) { return control->style & 0x0F; }

bool IsRadio(const WindowObject* control) {
  return control->control.kind == ControlKind::Button && ButtonType(control) == BS_AUTORADIOBUTTON;
}

// Shows the control's check state on its widget.
void ApplyCheck(WindowObject* control) {
  // The cast gives null for a widget already deleted as well as for one that is no button.
  auto* button = qobject_cast<QAbstractButton*>(control->widget.data());
  if (button == nullptr || !button->isCheckable()) return;
  // Keeps setChecked from emitting toggled, since this change comes from the record and not from
  // the user.
  const QSignalBlocker blocker(button);
  button->setChecked(control->control.checkState != 0);
}

// Clears the other radio buttons of the control's group (from the item with
// WS_GROUP before it to the next item with WS_GROUP).
void ClearRadioGroup(WindowObject* control) {
  WindowObject* parent = Lookup(control->parent);
  if (parent == nullptr) return;
  const auto& siblings = parent->children;
  auto self = std::find(siblings.begin(), siblings.end(), control);
  if (self == siblings.end()) return;
  // With children A (WS_GROUP), B, C and D (WS_GROUP), a click on C walks back to A, then forward
  // over A, B and C, and stops at D. Without any WS_GROUP before it, the group starts at the first
  // child.
  auto first = self;
  while (first != siblings.begin() && !((*first)->style & WS_GROUP)) --first;
  for (auto it = first; it != siblings.end(); ++it) {
    if (it != first && ((*it)->style & WS_GROUP)) break;
    if (*it != control && IsRadio(*it) && (*it)->control.checkState != 0) {
      (*it)->control.checkState = 0;
      ApplyCheck(*it);
    }
  }
}

// Takes the handle and looks it up anew, because the widget can outlive the window until its
// deferred deletion.
void OnButtonClicked(HWND window) {
  WindowObject* control = Lookup(window);
  if (control == nullptr) return;
  switch (ButtonType(control)) {
    case BS_AUTOCHECKBOX: control->control.checkState = control->control.checkState ? 0 : 1; break;
    case BS_AUTORADIOBUTTON:
      control->control.checkState = 1;
      ClearRadioGroup(control);
      break;
    default: break;
  }
  // Qt has already toggled the widget by now. Without auto-exclusion, a click on a checked radio
  // button unchecks it, and this puts back the recorded 1.
  ApplyCheck(control);
  // Comes last, so a parent that asks for the check state while handling the click gets the new
  // one.
  NotifyParent(control, BN_CLICKED);
}

}  // namespace

QWidget* MakeButton(WindowObject* control, QWidget* area) {
  const QString text = FromProgramText(control->text.c_str());
  QAbstractButton* button = nullptr;
  switch (ButtonType(control)) {
    case BS_AUTOCHECKBOX: {
      auto* box = new QCheckBox(text, area);
      // The text at the left of the box.
      if (control->style & BS_LEFTTEXT) box->setLayoutDirection(Qt::RightToLeft);
      button = box;
      break;
    }
    case BS_AUTORADIOBUTTON: {
      auto* radio = new QRadioButton(text, area);
      radio->setAutoExclusive(false);  // groups follow WS_GROUP, not the parent
      button = radio;
      break;
    }
    default: {
      auto* push = new QPushButton(text, area);
      push->setAutoDefault(false);
      push->setDefault(ButtonType(control) == BS_DEFPUSHBUTTON);
      button = push;
      break;
    }
  }
  HWND window = control;
  QObject::connect(button, &QAbstractButton::clicked, [window] { OnButtonClicked(window); });
  return button;
}

LRESULT ButtonProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowObject* control = Lookup(window);
  if (control == nullptr) return 0;
  switch (message) {
    case BM_GETCHECK: return control->control.checkState;
    case BM_SETCHECK:
      // Any nonzero value is stored as BST_CHECKED, so BST_INDETERMINATE (2) reads back as 1.
      control->control.checkState = wParam != BST_UNCHECKED ? BST_CHECKED : BST_UNCHECKED;
      ApplyCheck(control);
      return 0;
    default: return DefWindowProc(window, message, wParam, lParam);
  }
}

void ShowButtonText(WindowObject* control) {
  auto* button = qobject_cast<QAbstractButton*>(control->widget.data());
  if (button == nullptr) return;
  button->setText(FromProgramText(control->text.c_str()));
  // Has to follow setText, which replaces the button's shortcut with the one the new text defines,
  // or with none.
  SettleButtonLetter(control);
}

bool IsDefaultPushButton(const WindowObject* control) {
  return control->control.kind == ControlKind::Button && ButtonType(control) == BS_DEFPUSHBUTTON;
}

}  // namespace window_layer
