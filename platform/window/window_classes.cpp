// Window classes, and the windows made of them and of the control classes:
// registering, creating and destroying, and the default window procedure.
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <list>
#include <string>

#include "platform/window/window_classes_internal.h"
#include "platform/window/window_controls.h"
#include "platform/window/window_controls_internal.h"
#include "platform/window/window_dialogs_internal.h"
#include "platform/window/window_menus.h"
#include "platform/window/window_menus_internal.h"
#include "platform/window/window_messages.h"
#include "platform/window/window_painting_internal.h"
#include "platform/window/window_text.h"
#include "platform/window/window_text_internal.h"

namespace window_layer {
namespace {

// Keeps the list of registered classes and takes windows from creation to destruction.
// CreateWindow makes a control when WS_CHILD is set; otherwise it needs a class registered
// earlier, builds record, frame and menu from it, and then sends WM_CREATE. DestroyWindow takes
// the same structure apart in a fixed order, and DefWindowProc leads there from a close request.
// Window procedures run in the middle of these calls and may destroy windows themselves, so
// handles are looked up again afterwards.
struct ClassRecord {
  std::string name;
  std::string menuName;
  WNDCLASS description{};
};

// The descriptions point into the records: they must not move.
std::list<ClassRecord>& Classes() {
  // Allocated once and not deleted, so the list can still be used while static objects are
  // destroyed at exit.
  static auto* classes = new std::list<ClassRecord>;
  return *classes;
}

ClassRecord* FindClass(const char* name) {
  for (ClassRecord& record : Classes()) {
    if (SameName(record.name.c_str(), name)) return &record;
  }
  return nullptr;
}

// Control class names are matched in upper case, so "Button" is looked up as "BUTTON".
std::string Upper(const char* name) { return QString::fromLatin1(name).toUpper().toStdString(); }

// Fills the record, links it to its parent and makes it live before the widget is built, so code
// that runs while the widget is made can already find the window.
HWND CreateControl(const std::string& className, ControlKind kind, const char* title, DWORD style,
                   int x, int y, int width, int height, WindowObject* parent, HMENU id,
                   HINSTANCE instance) {
  HWND window = NewWindowRecord();
  window->kind = WindowKind::Control;
  window->className = className;
  window->procedure = ControlProcedure(kind);
  window->style = style;
  window->instance = instance;
  window->parent = parent;
  window->text = title ? title : "";
  window->control.kind = kind;
  // For a child the menu argument carries a number, not a menu: a handle value of 9 becomes id 9.
  window->control.id = static_cast<int>(reinterpret_cast<std::uintptr_t>(id));
  parent->children.push_back(window);
  RegisterLive(window);
  // Controls in a dialog take the dialog's font; for other parents a null font is passed on.
  const QFont* font = parent->kind == WindowKind::Dialog ? &parent->dialog.font : nullptr;
  CreateControlWidget(window, parent, x, y, width, height, font);
  return window;
}

}  // namespace

// The copy's name pointers still lead into the class record, so they hold only until the class is
// unregistered.
bool ClassDescription(const char* name, WNDCLASS* description) {
  ClassRecord* record = FindClass(name);
  if (record == nullptr) return false;
  *description = record->description;
  return true;
}

}  // namespace window_layer

using namespace window_layer;

ATOM RegisterClass(const WNDCLASS* windowClass) {
  if (windowClass == nullptr || windowClass->lpfnWndProc == nullptr ||
      windowClass->lpszClassName == nullptr || windowClass->lpszClassName[0] == '\0') {
    return 0;
  }
  if (FindClass(windowClass->lpszClassName) != nullptr) return 0;
  // Names of control classes are reserved in any letter case, so a registered class cannot hide a
  // control.
  if (ControlKindOf(Upper(windowClass->lpszClassName)) != ControlKind::None) return 0;
  ClassRecord record;
  record.name = windowClass->lpszClassName;
  record.description = *windowClass;
  if (windowClass->lpszMenuName != nullptr) record.menuName = windowClass->lpszMenuName;
  Classes().push_back(std::move(record));
  ClassRecord& stored = Classes().back();
  // Set only after the record is in the list: moving a short string can move its characters, so
  // pointers taken earlier could dangle. From here on the caller's own strings are no longer
  // needed.
  stored.description.lpszClassName = stored.name.c_str();
  stored.description.lpszMenuName = stored.menuName.empty() ? nullptr : stored.menuName.c_str();
  // The size already includes the new class, so the first one gets 0xC001; 0 is left to mean
  // failure.
  return static_cast<ATOM>(0xC000 + Classes().size());
}

BOOL UnregisterClass(const char* className, HINSTANCE) {
  auto& classes = Classes();
  for (auto it = classes.begin(); it != classes.end(); ++it) {
    if (SameName(it->name.c_str(), className)) {
      // Looking at top-level windows is enough, since CreateWindow refuses a child of a registered
      // class.
      for (HWND window : LiveTopLevels()) {
        if (SameName(window->className.c_str(), className)) return FALSE;  // still in use
      }
      // Invalidates the iterator, hence the return straight after it.
      classes.erase(it);
      return TRUE;
    }
  }
  return FALSE;
}

HWND CreateWindow(const char* className, const char* title, DWORD style, int x, int y, int width,
                  int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
  if (className == nullptr) return nullptr;
  const std::string upper = Upper(className);
  const ControlKind controlKind = ControlKindOf(upper);
  if (style & WS_CHILD) {
    // Only the control classes are made as children.
    WindowObject* parentRecord = Lookup(parent);
    if (controlKind == ControlKind::None || parentRecord == nullptr) return nullptr;
    // The menu argument goes on as the control's id.
    return CreateControl(upper, controlKind, title, style, x, y, width, height, parentRecord, menu, instance);
  }

  ClassRecord* record = FindClass(className);
  if (record == nullptr) return nullptr;
  HWND window = NewWindowRecord();
  window->kind = WindowKind::Window;
  window->className = record->name;
  window->procedure = record->description.lpfnWndProc;
  window->style = style;
  window->instance = instance;
  // A control given as parent is replaced by its top-level window, which becomes the owner.
  window->owner = TopLevelOf(parent);
  // The extra bytes start as zeros; a negative count is taken as none.
  window->extra.assign(std::max(0, record->description.cbWndExtra), 0);
  window->text = title ? title : "";
  window->dialog.font = SystemFont();
  BaseUnitsOfFont(window->dialog.font, &window->dialog.baseX, &window->dialog.baseY);
  window->painting.background = record->description.hbrBackground;
  FrameWidget* frame = MakeFrame(window, title);
  window->menu = menu ? menu : LoadMenu(instance, record->description.lpszMenuName);
  if (window->menu) window->menu->window = window;
  ShowMenuBar(window);
  PlaceFrame(frame, x, y, width, height);
  // Must come before WM_CREATE: the procedure may already use the handle, and DestroyWindow
  // ignores a window that is not live.
  RegisterLive(window);

  // The members run cy, cx, y, x, so height comes before width and y before x. The structure lives
  // on this stack frame and is valid only while WM_CREATE is handled.
  CREATESTRUCT create{param, instance, window->menu, parent, height, width, y, x, style, title, className};
  if (SendMessage(window, WM_CREATE, 0, ToLParam(&create)) == -1) {
    DestroyWindow(window);
    return nullptr;
  }
  // The procedure may have destroyed the window during WM_CREATE without returning -1; it is then
  // not shown, and the caller gets null.
  if (Lookup(window) && (style & WS_VISIBLE)) ShowWindow(window, SW_SHOW);
  return Lookup(window);
}

BOOL DestroyWindow(HWND window) {
  WindowObject* record = Lookup(window);
  if (record == nullptr) return FALSE;
  // A procedure that calls DestroyWindow again from its WM_DESTROY ends here, so the message is
  // not sent twice.
  if (record->destroying) return TRUE;
  record->destroying = true;

  // Owned windows go first, as the platform does.
  const std::vector<HWND> topLevels = LiveTopLevels();
  // Walks a copy, as each nested call changes the live list. Lookup skips windows that an earlier
  // step of the loop has already destroyed.
  for (HWND other : topLevels) {
    if (other != window && Lookup(other) && other->owner == window) DestroyWindow(other);
  }
  if (QWidget* widget = WidgetOf(window)) widget->hide();
  // Sent while the window is live and its controls exist, so the procedure can still read them.
  SendMessage(window, WM_DESTROY, 0, 0);
  // Copied because each child removes itself from the parent's list as it goes.
  const std::vector<HWND> children = record->children;
  for (HWND child : children) DestroyWindow(child);

  if (WindowObject* parent = Lookup(record->parent)) {
    auto& siblings = parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
  }
  if (record->dialog.modal) record->dialog.ended = true;  // its loop ends
  // A window's menu is freed with it, including one passed to CreateWindow, so the caller must not
  // use that menu afterwards.
  if (record->menu && record->kind != WindowKind::Control) {
    FreeMenu(record->menu);
    record->menu = nullptr;
  }
  // From here Lookup returns null for the handle. It comes after the children are gone, because
  // they find their parent through Lookup.
  UnregisterLive(window);
  // Deleted once control is back in an event loop: the widget may be in
  // the middle of its own event handler now.
  if (record->frame) record->frame->deleteLater();
  else if (record->widget) record->widget->deleteLater();
  return TRUE;
}

LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowObject* record = Lookup(window);
  if (record == nullptr) return 0;
  switch (message) {
    case WM_SYSCOMMAND:
      // The low four bits are masked off, so 0xF063 also counts as SC_CLOSE. Sending WM_CLOSE
      // instead of destroying at once lets the window's own procedure decide first.
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessage(window, WM_CLOSE, 0, 0);
      return 0;
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_SETTEXT: {
      const char* text = FromLParamAs<const char>(lParam);
      SetTextDirect(record, text ? text : "");
      return TRUE;
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(TextOf(record).size());
    case WM_MOUSEWHEEL: {
      // A window that shows its own vertical bar scrolls three lines a notch.
      const QScrollBar* bar = record->frame ? record->frame->verticalBar : nullptr;
      if (bar == nullptr || bar->isHidden()) return 0;
      // The turn is signed, so the low word is read as 16 bits with a sign; positive scrolls up.
      // Multiplying before dividing keeps part turns: half a notch gives one line, a whole notch
      // three.
      const int lines = 3 * static_cast<std::int16_t>(wParam) / kWheelNotch;
      for (int i = 0; i < std::abs(lines); ++i) SendMessage(window, WM_VSCROLL, lines > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
      return 0;
    }
    default: return 0;
  }
}
