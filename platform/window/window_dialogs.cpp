// Dialogs from templates in dialog units, modeless and modal, and the
// resource module: finding templates, menus, strings and icons by name.
#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>

#include <cstring>

#include "platform/window/window_internal.h"

namespace window_layer {

namespace {

InstanceObject*& TheInstance() {
  static InstanceObject* instance = nullptr;
  return instance;
}

const ResourceModule* ModuleOf(HINSTANCE instance) {
  if (instance == nullptr) instance = TheInstance();
  return instance ? &instance->resources : nullptr;
}

// The default procedure of dialogs that have a dialog procedure: it asks
// that procedure first, then does what the platform's dialog manager does.
LRESULT DialogManagerProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowObject* record = Lookup(dialog);
  if (record == nullptr) return 0;
  if (record->dialogProcedure) {
    const BOOL handled = record->dialogProcedure(dialog, message, wParam, lParam);
    if (message == WM_INITDIALOG || handled) return handled;
  }
  switch (message) {
    case WM_CLOSE:
      // Close from the system menu is Cancel to a dialog.
      SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
      return 0;
    case WM_PAINT: return 0;  // Qt paints the dialog's face
    default: return DefWindowProc(dialog, message, wParam, lParam);
  }
}

int Units(int value, int base, int per) { return value * base / per; }

HWND CreateFromTemplate(HINSTANCE instance, const char* templateName, HWND owner,
                        DialogProcedure dialogProcedure, LPARAM param, bool modal) {
  const DialogTemplate* found = FindDialog(instance, templateName);
  if (found == nullptr) return nullptr;
  const DialogTemplate& tmpl = *found;
  WNDCLASS classDescription{};
  bool ofClass = false;
  if (tmpl.windowClass != nullptr && tmpl.windowClass[0] != '\0') {
    // The class's procedure handles the dialog, with the class's extra bytes.
    if (!ClassDescription(tmpl.windowClass, &classDescription)) return nullptr;
    ofClass = true;
  } else if (dialogProcedure == nullptr) {
    return nullptr;
  }

  HWND window = NewWindowRecord();
  window->kind = WindowKind::Dialog;
  window->instance = instance;
  window->style = tmpl.style;
  window->owner = TopLevelOf(owner);
  window->modal = modal;
  window->dialogProcedure = dialogProcedure;
  window->text = tmpl.caption ? tmpl.caption : "";
  if (ofClass) {
    window->className = classDescription.lpszClassName;
    window->procedure = classDescription.lpfnWndProc;
    window->extra.assign(std::max(0, classDescription.cbWndExtra), 0);
    window->background = classDescription.hbrBackground;
  } else {
    window->className = "#dialog";
    window->procedure = DialogManagerProcedure;
    window->extra.assign(DLGWINDOWEXTRA, 0);
  }
  window->font = (tmpl.pointSize > 0 || tmpl.faceName) ? TemplateFont(tmpl.pointSize, tmpl.faceName)
                                                       : SystemFont();
  BaseUnitsOfFont(window->font, &window->baseX, &window->baseY);

  FrameWidget* frame = MakeFrame(window, tmpl.caption);
  frame->setFont(window->font);
  if (!ofClass) frame->client->setAutoFillBackground(true);
  const char* menuName = tmpl.menu ? tmpl.menu : (ofClass ? classDescription.lpszMenuName : nullptr);
  window->menu = menuName ? LoadMenu(instance, menuName) : nullptr;
  if (window->menu) window->menu->window = window;
  ShowMenuBar(window);

  const QSize client(Units(tmpl.cx, window->baseX, 4), Units(tmpl.cy, window->baseY, 8));
  frame->resize(frame->SizeForClient(client));
  QPoint at(Units(tmpl.x, window->baseX, 4), Units(tmpl.y, window->baseY, 8));
  if (!(tmpl.style & DS_ABSALIGN) && window->owner && window->owner->client) {
    at += window->owner->client->mapToGlobal(QPoint(0, 0));
  }
  frame->move(at);
  frame->Relayout();
  RegisterLive(window);

  if (ofClass) {
    CREATESTRUCT create{nullptr, instance, window->menu, owner, frame->height(), frame->width(),
                        at.y(), at.x(), tmpl.style, tmpl.caption, window->className.c_str()};
    if (SendMessage(window, WM_CREATE, 0, ToLParam(&create)) == -1) {
      DestroyWindow(window);
      return nullptr;
    }
  }
  for (const DialogItemTemplate& item : tmpl.items) {
    HWND control = CreateWindow(item.windowClass, item.text, item.style | WS_CHILD,
                                Units(item.x, window->baseX, 4), Units(item.y, window->baseY, 8),
                                Units(item.cx, window->baseX, 4), Units(item.cy, window->baseY, 8),
                                window, reinterpret_cast<HMENU>(static_cast<std::intptr_t>(item.id)),
                                instance, nullptr);
    if (control) control->instance = instance;
  }
  if (dialogProcedure && Lookup(window)) {
    LRESULT focusDefault = ofClass ? dialogProcedure(window, WM_INITDIALOG, 0, param)
                                   : SendMessage(window, WM_INITDIALOG, 0, param);
    if (focusDefault && Lookup(window)) {
      for (HWND child : window->children) {
        if ((child->style & WS_TABSTOP) && child->widget && child->widget->isEnabled()) {
          child->widget->setFocus(Qt::OtherFocusReason);
          break;
        }
      }
    }
  }
  if (!Lookup(window)) return nullptr;
  if ((tmpl.style & WS_VISIBLE) && !modal) ShowWindow(window, SW_SHOW);
  return window;
}

}  // namespace

const DialogTemplate* FindDialog(HINSTANCE instance, const char* name) {
  const ResourceModule* module = ModuleOf(instance);
  if (module == nullptr) return nullptr;
  for (const DialogTemplate& dialog : module->dialogs) {
    if (SameName(dialog.name, name)) return &dialog;
  }
  return nullptr;
}

const MenuTemplate* FindMenu(HINSTANCE instance, const char* name) {
  const ResourceModule* module = ModuleOf(instance);
  if (module == nullptr) return nullptr;
  for (const MenuTemplate& menu : module->menus) {
    if (SameName(menu.name, name)) return &menu;
  }
  return nullptr;
}

const IconTemplate* FindIcon(HINSTANCE instance, const char* name) {
  const ResourceModule* module = ModuleOf(instance);
  if (module == nullptr) return nullptr;
  for (const IconTemplate& icon : module->icons) {
    if (SameName(icon.name, name)) return &icon;
  }
  return nullptr;
}

QPixmap IconPixmap(HINSTANCE instance, const char* name, int size) {
  const IconTemplate* icon = FindIcon(instance, name);
  if (icon == nullptr) return QPixmap();
  if (icon->svg != nullptr) {
    QSvgRenderer drawing(QByteArray(icon->svg));
    if (!drawing.isValid()) return QPixmap();
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawing.render(&painter);
    painter.end();
    return QPixmap::fromImage(image);
  }
  if (icon->xpm == nullptr) return QPixmap();
  const QPixmap picture(icon->xpm);
  if (picture.isNull() || picture.width() == size) return picture;
  return picture.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

HINSTANCE CreateInstance(const ResourceModule& resources) {
  InstanceObject*& instance = TheInstance();
  if (instance == nullptr) instance = new InstanceObject;  // lives as long as the process
  instance->resources = resources;
  return instance;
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
  const bool ownerWasEnabled = ownerWindow && IsWindowEnabled(ownerWindow);
  if (ownerWindow) EnableWindow(ownerWindow, FALSE);
  RunModalLoop([record] { return record->ended || !Lookup(record); },
               [record] {
                 ModalInfo info;
                 if (!Lookup(record)) return info;
                 // Shown once its first messages are handled, unless shown already.
                 if (!record->shownOnce) ShowWindow(record, SW_SHOW);
                 info.window = record;
                 info.widget = record->frame;
                 info.kind = "dialog";
                 info.title = TextOf(record);
                 return info;
               });
  if (!record->ended) record->result = -1;  // the program is quitting
  if (ownerWindow && Lookup(ownerWindow) && ownerWasEnabled) {
    EnableWindow(ownerWindow, TRUE);
    if (ownerWindow->frame) BringToFront(ownerWindow->frame);
  }
  DestroyWindow(dialog);
  return record->result;
}

int DialogBox(HINSTANCE instance, const char* templateName, HWND owner, DialogProcedure dialogProcedure) {
  return DialogBoxParam(instance, templateName, owner, dialogProcedure, 0);
}

void EndDialog(HWND dialog, int result) {
  WindowObject* record = Lookup(dialog);
  if (record == nullptr) return;
  record->result = result;
  record->ended = true;
  if (!record->modal) ShowWindow(dialog, SW_HIDE);
}

int LoadString(HINSTANCE instance, UINT id, char* buffer, int size) {
  const ResourceModule* module = ModuleOf(instance);
  if (buffer == nullptr || size <= 0) return 0;
  buffer[0] = '\0';
  if (module == nullptr) return 0;
  for (const StringTemplate& entry : module->strings) {
    if (entry.id == id && entry.text) return CopyOut(entry.text, buffer, size);
  }
  return 0;
}

HICON LoadIcon(HINSTANCE instance, const char* iconName) {
  static std::vector<std::pair<std::string, std::unique_ptr<IconObject>>> loaded;
  if (instance == nullptr || reinterpret_cast<std::uintptr_t>(iconName) < 0x10000) {
    static IconObject standard;
    if (standard.pixmap.isNull()) standard.pixmap = QApplication::style()->standardPixmap(QStyle::SP_DesktopIcon);
    return &standard;
  }
  for (auto& [name, icon] : loaded) {
    if (SameName(name.c_str(), iconName)) return icon.get();
  }
  QPixmap pixmap = IconPixmap(instance, iconName);
  if (pixmap.isNull()) return nullptr;
  auto icon = std::make_unique<IconObject>();
  icon->pixmap = pixmap;
  for (int size : kIconSizes) icon->icon.addPixmap(IconPixmap(instance, iconName, size));
  loaded.emplace_back(iconName, std::move(icon));
  return loaded.back().second.get();
}

HCURSOR LoadCursor(HINSTANCE, const char* cursorName) {
  static CursorObject arrow{Qt::ArrowCursor};
  static CursorObject beam{Qt::IBeamCursor};
  static CursorObject wait{Qt::WaitCursor};
  if (cursorName == IDC_IBEAM) return &beam;
  if (cursorName == IDC_WAIT) return &wait;
  return &arrow;
}
