// Dialogs from templates in dialog units, modeless and modal, the keys of a
// modal dialog, and the calls on a dialog's items.
#include <QApplication>
#include <QFontMetrics>
#include <QPushButton>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/window/window_controls.h"
#include "platform/window/window_controls_internal.h"
#include "platform/window/window_dialogs_internal.h"
#include "platform/window/window_menus.h"
#include "platform/window/window_menus_internal.h"
#include "platform/window/window_painting_internal.h"
#include "platform/window/window_queue_internal.h"
#include "platform/window/window_resources_internal.h"
#include "platform/window/window_text.h"
#include "platform/window/window_text_internal.h"

namespace window_layer {
namespace {

// The default procedure of dialogs that have a dialog procedure: it asks
// that procedure first, then does what the platform's dialog manager does.
LRESULT DialogManagerProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // A handle with no live record is answered with 0 and never reaches the dialog procedure or
  // DefWindowProc.
  WindowObject* record = Lookup(dialog);
  if (record == nullptr) return 0;
  if (record->dialog.procedure) {
    const BOOL handled = record->dialog.procedure(dialog, message, wParam, lParam);
    // The answer to WM_INITDIALOG is returned even when it is FALSE, because CreateFromTemplate
    // reads it to decide on the focus. For other messages FALSE means unhandled and falls through
    // to the switch.
    if (message == WM_INITDIALOG || handled) return handled;
  }
  switch (message) {
    case WM_CLOSE:
      // Close from the system menu is Cancel to a dialog.
      SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
      return 0;
    default: return DefWindowProc(dialog, message, wParam, lParam);
  }
}

// Horizontal values use a quarter of baseX (per = 4) and vertical ones an eighth of baseY (per =
// 8). Multiplying first keeps the precision: 50 units at baseX 7 give 350 / 4 = 87 pixels, where
// dividing first would give 50.
int Units(int value, int base, int per) { return value * base / per; }

// The id of the push button that Enter presses: the focused push button,
// else the default push button, else IDOK.
int EnterCommand(WindowObject* dialog) {
  QWidget* focus = QApplication::focusWidget();
  for (HWND child : dialog->children) {
    WindowObject* control = Lookup(child);
    // Focus counts only on a push button of this dialog. With the focus in an edit or another kind
    // of control, Enter goes on to the default button below.
    if (control && control->widget && control->widget == focus &&
        qobject_cast<QPushButton*>(control->widget.data())) {
      return control->control.id;
    }
  }
  for (HWND child : dialog->children) {
    WindowObject* control = Lookup(child);
    if (control && IsDefaultPushButton(control)) {
      // A disabled default button gives 0, which HandleDialogKey takes as no command, so Enter
      // then does nothing instead of falling back to IDOK.
      return control->widget && !control->widget->isEnabled() ? 0 : control->control.id;
    }
  }
  return IDOK;
}

// A new dialog record of the template, handled by its class or by the
// layer's dialog manager; null when the template names no registered class
// and there is no dialog procedure.
HWND NewDialog(const DialogTemplate& tmpl, HINSTANCE instance, HWND owner, DialogProcedure dialogProcedure,
               bool modal, WNDCLASS* classDescription) {
  const bool ofClass = tmpl.windowClass != nullptr && tmpl.windowClass[0] != '\0';
  // The class's procedure handles the dialog, with the class's extra bytes.
  if (ofClass && !ClassDescription(tmpl.windowClass, classDescription)) return nullptr;
  // Both refusals come before NewWindowRecord, so a failed call leaves no record to clean up.
  if (!ofClass && dialogProcedure == nullptr) return nullptr;
  HWND window = NewWindowRecord();
  window->kind = WindowKind::Dialog;
  window->instance = instance;
  window->style = tmpl.style;
  window->owner = TopLevelOf(owner);
  window->text = tmpl.caption ? tmpl.caption : "";
  if (ofClass) {
    window->className = classDescription->lpszClassName;
    window->procedure = classDescription->lpfnWndProc;
    // A negative cbWndExtra is raised to 0, since as an unsigned size it would ask for a huge
    // buffer.
    window->extra.assign(std::max(0, classDescription->cbWndExtra), 0);
    window->painting.background = classDescription->hbrBackground;
  } else {
    window->className = "#dialog";
    window->procedure = DialogManagerProcedure;
    window->extra.assign(DLGWINDOWEXTRA, 0);
  }
  WindowObject::Dialog& dialog = window->dialog;
  dialog.procedure = dialogProcedure;
  dialog.modal = modal;
  dialog.font = (tmpl.pointSize > 0 || tmpl.faceName) ? TemplateFont(tmpl.pointSize, tmpl.faceName) : SystemFont();
  // The units are measured in the dialog's own font, so the layout grows with it. They must be set
  // before MakeDialogFrame and the item loop convert any template value.
  BaseUnitsOfFont(dialog.font, &dialog.baseX, &dialog.baseY);
  return window;
}

// Makes the dialog's frame with its menu (the template's, else its class's),
// sized and placed from the template; returns where it is on the screen.
QPoint MakeDialogFrame(WindowObject* window, const DialogTemplate& tmpl, bool ofClass, const char* classMenu) {
  const int baseX = window->dialog.baseX, baseY = window->dialog.baseY;
  FrameWidget* frame = MakeFrame(window, tmpl.caption);
  frame->setFont(window->dialog.font);
  if (!ofClass) frame->client->setAutoFillBackground(true);  // the dialog's face
  const char* menuName = tmpl.menu ? tmpl.menu : classMenu;
  window->menu = menuName ? LoadMenu(window->instance, menuName) : nullptr;
  if (window->menu) window->menu->window = window;
  ShowMenuBar(window);

  // The template gives the client size, and SizeForClient adds the menu bar and scroll bar, so the
  // menu has to be in place first. With baseX 8 and baseY 16, a template of 100 by 50 gives a
  // client area of 200 by 100 pixels; a 20 pixel menu bar makes the frame 120 high.
  frame->resize(frame->SizeForClient(QSize(Units(tmpl.cx, baseX, 4), Units(tmpl.cy, baseY, 8))));
  QPoint at(Units(tmpl.x, baseX, 4), Units(tmpl.y, baseY, 8));
  // Without DS_ABSALIGN the position counts from the top left of the owner's client area. With no
  // owner to measure from, it stays a screen position.
  if (!(tmpl.style & DS_ABSALIGN) && window->owner && window->owner->client) {
    at += window->owner->client->mapToGlobal(QPoint(0, 0));
  }
  frame->move(at);
  // Qt holds back the resize event of a hidden widget until it is shown, so the client area is
  // laid out here by hand.
  frame->Relayout();
  return at;
}

// The focus goes to the first enabled item with WS_TABSTOP.
void FocusFirstItem(WindowObject* window) {
  for (HWND child : window->children) {
    if ((child->style & WS_TABSTOP) && child->widget && child->widget->isEnabled()) {
      child->widget->setFocus(Qt::OtherFocusReason);
      return;
    }
  }
}

HWND CreateFromTemplate(HINSTANCE instance, const char* templateName, HWND owner,
                        DialogProcedure dialogProcedure, LPARAM param, bool modal) {
  const DialogTemplate* found = FindDialog(instance, templateName);
  if (found == nullptr) return nullptr;
  const DialogTemplate& tmpl = *found;
  WNDCLASS classDescription{};
  HWND window = NewDialog(tmpl, instance, owner, dialogProcedure, modal, &classDescription);
  if (window == nullptr) return nullptr;
  // NewDialog installs DialogManagerProcedure only when the template names no class, so the
  // procedure tells the two kinds apart.
  const bool ofClass = window->procedure != DialogManagerProcedure;
  const QPoint at = MakeDialogFrame(window, tmpl, ofClass, ofClass ? classDescription.lpszMenuName : nullptr);
  RegisterLive(window);

  if (ofClass) {
    // WM_CREATE goes only to dialogs of a class and is sent before the items exist, so its handler
    // cannot find them with GetDlgItem yet. An answer of -1 destroys the dialog and fails the
    // creation.
    CREATESTRUCT create{nullptr, instance, window->menu, owner, window->frame->height(), window->frame->width(),
                        at.y(), at.x(), tmpl.style, tmpl.caption, window->className.c_str()};
    if (SendMessage(window, WM_CREATE, 0, ToLParam(&create)) == -1) {
      DestroyWindow(window);
      return nullptr;
    }
  }
  const int baseX = window->dialog.baseX, baseY = window->dialog.baseY;
  for (const DialogItemTemplate& item : tmpl.items) {
    // As for any child window, the item's id travels in the menu argument.
    HWND control = CreateWindow(item.windowClass, item.text, item.style | WS_CHILD, Units(item.x, baseX, 4),
                                Units(item.y, baseY, 8), Units(item.cx, baseX, 4), Units(item.cy, baseY, 8),
                                window, reinterpret_cast<HMENU>(static_cast<std::intptr_t>(item.id)),
                                instance, nullptr);
    if (control) control->instance = instance;
  }
  if (dialogProcedure && Lookup(window)) {
    // A class's own procedure does not pass messages on to the dialog procedure, so for such a
    // dialog WM_INITDIALOG is handed over directly. Otherwise it goes through
    // DialogManagerProcedure, which returns the dialog procedure's answer unchanged.
    LRESULT focusDefault = ofClass ? dialogProcedure(window, WM_INITDIALOG, 0, param)
                                   : SendMessage(window, WM_INITDIALOG, 0, param);
    // FALSE leaves the focus wherever the procedure put it. The second Lookup is needed because
    // the procedure may have destroyed the dialog.
    if (focusDefault && Lookup(window)) FocusFirstItem(window);
  }
  if (!Lookup(window)) return nullptr;
  // A modal dialog is left hidden here even with WS_VISIBLE; DialogBoxParam shows it from its
  // loop.
  if ((tmpl.style & WS_VISIBLE) && !modal) ShowWindow(window, SW_SHOW);
  return window;
}

}  // namespace

void BaseUnits(const WindowObject* window, int* baseX, int* baseY) {
  // Controls carry no units of their own, so the walk climbs through the parents to the first
  // window that is not a control. A null window, or one whose baseX is not above 0, gets the
  // system font's units.
  const WindowObject* dialog = window;
  while (dialog && dialog->kind == WindowKind::Control) dialog = Lookup(dialog->parent);
  if (dialog && dialog->dialog.baseX > 0) {
    *baseX = dialog->dialog.baseX;
    *baseY = dialog->dialog.baseY;
    return;
  }
  BaseUnitsOfFont(SystemFont(), baseX, baseY);
}

void BaseUnitsOfFont(const QFont& font, int* baseX, int* baseY) {
  const QFontMetrics metrics(font);
  // baseX is the average width of the 52 letters, and adding 26, half of 52, rounds it to the
  // nearest pixel: a total of 340 gives 366 / 52 = 7, where plain division would give 6.
  const int letters =
      metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  *baseX = (letters + 26) / 52;
  *baseY = metrics.height();
}

bool HandleDialogKey(WindowObject* window, int qtKey) {
  // Only a modal dialog's loop handles the dialog keys, as the platform's
  // own modal loop does; the program's loop does not.
  if (!window->dialog.modal) return false;
  if (qtKey == Qt::Key_Escape) {
    SendMessage(window, WM_COMMAND, IDCANCEL, 0);
    return true;
  }
  if (qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter) {
    const int command = EnterCommand(window);
    // The key counts as handled even when there is no command to send, so the frame does not pass
    // it on to Qt.
    if (command != 0) SendMessage(window, WM_COMMAND, static_cast<WPARAM>(command), 0);
    return true;
  }
  return false;
}

}  // namespace window_layer

using namespace window_layer;

HWND CreateDialog(HINSTANCE instance, const char* templateName, HWND owner,
                  DialogProcedure dialogProcedure) {
  return CreateFromTemplate(instance, templateName, owner, dialogProcedure, 0, false);
}

int DialogBoxParam(HINSTANCE instance, const char* templateName, HWND owner,
                   DialogProcedure dialogProcedure, LPARAM param) {
  HWND ownerWindow = TopLevelOf(owner);
  HWND dialog = CreateFromTemplate(instance, templateName, ownerWindow, dialogProcedure, param, true);
  if (dialog == nullptr) return -1;
  WindowObject* record = dialog;  // kept after destruction, so its result stays readable
  // Remembered so that an owner that was already disabled, for example by another modal dialog, is
  // not enabled when this one closes.
  const bool ownerWasEnabled = ownerWindow && IsWindowEnabled(ownerWindow);
  // The owner is disabled only once the dialog exists, so the early return of -1 leaves it as it
  // was.
  if (ownerWindow) EnableWindow(ownerWindow, FALSE);
  // The loop is over when EndDialog has set the flag or when the dialog was destroyed without it.
  RunModalLoop([record] { return record->dialog.ended || !Lookup(record); },
               [record] {
                 ModalInfo info;
                 if (!Lookup(record)) return info;
                 // Shown once its first messages are handled, unless shown already.
                 if (!record->dialog.shownOnce) ShowWindow(record, SW_SHOW);
                 info.window = record;
                 info.widget = record->frame;
                 info.kind = "dialog";
                 info.title = TextOf(record);
                 return info;
               });
  // This also covers a dialog destroyed without EndDialog.
  if (!record->dialog.ended) record->dialog.result = -1;  // the program is quitting
  if (ownerWindow && Lookup(ownerWindow) && ownerWasEnabled) {
    EnableWindow(ownerWindow, TRUE);
    if (ownerWindow->frame) BringToFront(ownerWindow->frame);
  }
  DestroyWindow(dialog);
  return record->dialog.result;
}

void EndDialog(HWND dialog, int result) {
  WindowObject* record = Lookup(dialog);
  if (record == nullptr) return;
  record->dialog.result = result;
  // Only the flag is set, and the dialog stays alive: DialogBoxParam sees the flag, then destroys
  // the dialog and returns the result. A modeless dialog is merely hidden, and its owner must
  // still destroy it.
  record->dialog.ended = true;
  if (!record->dialog.modal) ShowWindow(dialog, SW_HIDE);
}

HWND GetDlgItem(HWND dialog, int id) {
  WindowObject* record = Lookup(dialog);
  if (record == nullptr) return nullptr;
  // Only direct children are searched, and when ids repeat the first live one in the list wins.
  for (HWND child : record->children) {
    if (child->control.id == id && Lookup(child)) return child;
  }
  return nullptr;
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(dialog, id);
  // A missing item gives 0, which the caller cannot tell from an item that answered 0.
  return item ? SendMessage(item, message, wParam, lParam) : 0;
}

void SetDlgItemText(HWND dialog, int id, const char* text) { SetWindowText(GetDlgItem(dialog, id), text); }

int GetDlgItemText(HWND dialog, int id, char* buffer, int size) {
  return GetWindowText(GetDlgItem(dialog, id), buffer, size);
}

void SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  char text[16];
  // Signed values keep only their low 16 bits, so 65535 is written as "-1". Unsigned values are
  // written in full, though GetDlgItemInt refuses any above 65535.
  if (isSigned) std::snprintf(text, sizeof text, "%d", static_cast<int>(static_cast<std::int16_t>(value)));
  else std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(value));
  SetDlgItemText(dialog, id, text);
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  // Starts empty, so that if no text is copied in, the parse below finds no number.
  char text[64] = "";
  GetDlgItemText(dialog, id, text, sizeof text);
  const char* p = text;
  while (*p == ' ') ++p;
  char* end = nullptr;
  const long value = std::strtol(p, &end, 10);
  while (end && *end == ' ') ++end;
  // The whole text must be one number, apart from spaces around it, and must fit 16 bits: " 42 "
  // gives 42, while "12a", an empty text and a signed "40000" are refused. The test for '-' also
  // refuses an unsigned "-0", which the range check would let through.
  const bool number = end != p && end && *end == '\0' && (isSigned || *p != '-') &&
                      value >= (isSigned ? -32768 : 0) && value <= (isSigned ? 32767 : 65535);
  if (translated) *translated = number ? TRUE : FALSE;
  // A negative number comes back converted to UINT, so a signed caller must cast it to int. The 0
  // for a failure looks like a real 0 unless `translated` is given.
  return number ? static_cast<UINT>(value) : 0;
}

void CheckDlgButton(HWND dialog, int id, UINT check) { SendDlgItemMessage(dialog, id, BM_SETCHECK, check, 0); }

UINT IsDlgButtonChecked(HWND dialog, int id) {
  return static_cast<UINT>(SendDlgItemMessage(dialog, id, BM_GETCHECK, 0, 0));
}

void CheckRadioButton(HWND dialog, int first, int last, int check) {
  // Both ends are included: first 10, last 12 and check 11 clears 10, checks 11 and clears 12. A
  // `check` outside the range leaves all of them cleared.
  for (int id = first; id <= last; ++id) CheckDlgButton(dialog, id, id == check ? BST_CHECKED : BST_UNCHECKED);
}
