// Menus: built from menu resources, shown as a Qt menu bar with its pop-ups;
// choosing an item posts WM_COMMAND with its id to the window.
#include <QAbstractButton>
#include <QMenu>
#include <QMenuBar>

#include "platform/window/window_internal.h"

namespace window_layer {
namespace {

std::unordered_set<MenuObject*>& Menus() {
  static auto* menus = new std::unordered_set<MenuObject*>;
  return *menus;
}

bool Unavailable(UINT flags) { return (flags & (MF_GRAYED | MF_DISABLED)) != 0; }

void AddItems(QWidget* menu, MenuObject* model, HWND window);

void AddItem(QWidget* menu, MenuItem& item, HWND window) {
  auto* bar = qobject_cast<QMenuBar*>(menu);
  auto* popup = qobject_cast<QMenu*>(menu);
  if (item.flags & MF_SEPARATOR) {
    item.action = bar ? bar->addSeparator() : popup->addSeparator();
    return;
  }
  const QString text = MenuText(item.text.c_str());
  if (item.popup) {
    QMenu* sub = bar ? bar->addMenu(text) : popup->addMenu(text);
    AddItems(sub, item.popup, window);
    item.action = sub->menuAction();
  } else {
    QAction* action = bar ? bar->addAction(text) : popup->addAction(text);
    const int id = item.id;
    QObject::connect(action, &QAction::triggered, [window, id] {
      PostMessage(window, WM_COMMAND, static_cast<WPARAM>(id), 0);
    });
    action->setCheckable((item.flags & MF_CHECKED) != 0);
    action->setChecked((item.flags & MF_CHECKED) != 0);
    item.action = action;
  }
  item.action->setEnabled(!Unavailable(item.flags));
}

void AddItems(QWidget* menu, MenuObject* model, HWND window) {
  for (MenuItem& item : model->items) AddItem(menu, item, window);
}

// The item of `menu` (or its pop-ups) with command `id`, or at `position`.
MenuItem* FindItem(MenuObject* menu, UINT item, UINT flags) {
  if (menu == nullptr) return nullptr;
  if (flags & MF_BYPOSITION) {
    return item < menu->items.size() ? &menu->items[item] : nullptr;
  }
  for (MenuItem& entry : menu->items) {
    if (entry.popup) {
      if (MenuItem* found = FindItem(entry.popup, item, flags)) return found;
    } else if (!(entry.flags & MF_SEPARATOR) && entry.id == static_cast<int>(item)) {
      return &entry;
    }
  }
  return nullptr;
}

// The Alt+letters of the window's menu bar that its buttons leave to it:
// none in a modal dialog, whose loop leaves the controls their own.
QList<QKeySequence> MenuBarLetters(const WindowObject* window) {
  QList<QKeySequence> letters;
  if (window == nullptr || window->modal || window->frame == nullptr) return letters;
  for (QMenuBar* bar : {window->frame->menuBar, window->frame->helpMenuBar}) {
    if (bar == nullptr) continue;
    for (QAction* action : bar->actions()) {
      const QKeySequence letter = QKeySequence::mnemonic(action->text());
      if (!letter.isEmpty()) letters.append(letter);
    }
  }
  return letters;
}

void SettleLetter(WindowObject* control, const QList<QKeySequence>& barLetters) {
  auto* button = qobject_cast<QAbstractButton*>(control->widget.data());
  if (button == nullptr) return;
  const QKeySequence own = QKeySequence::mnemonic(button->text());
  button->setShortcut(barLetters.contains(own) ? QKeySequence() : own);
}

}  // namespace

void SettleButtonLetter(WindowObject* control) {
  SettleLetter(control, MenuBarLetters(Lookup(TopLevelOf(control))));
}

void SettleButtonLetters(WindowObject* window) {
  const QList<QKeySequence> barLetters = MenuBarLetters(window);
  for (HWND child : window->children) SettleLetter(child, barLetters);
}

bool IsMenu(HMENU menu) { return menu != nullptr && Menus().count(menu) != 0; }

HMENU BuildMenu(const std::vector<MenuItemTemplate>& items) {
  auto* menu = new MenuObject;
  Menus().insert(menu);
  for (const MenuItemTemplate& source : items) {
    MenuItem item;
    item.text = source.text ? source.text : "";
    item.id = source.id;
    item.flags = source.flags;
    if (source.text == nullptr) item.flags |= MF_SEPARATOR;
    if (!source.popup.empty()) {
      item.popup = BuildMenu(source.popup);
      item.flags |= MF_POPUP;
    }
    menu->items.push_back(std::move(item));
  }
  return menu;
}

void FreeMenu(HMENU menu) {
  if (!IsMenu(menu)) return;
  for (MenuItem& item : menu->items) FreeMenu(item.popup);
  if (WindowObject* window = Lookup(menu->window); window && window->menu == menu) {
    window->menu = nullptr;
    ShowMenuBar(window);
  }
  Menus().erase(menu);
  delete menu;
}

void ShowMenuBar(WindowObject* window) {
  FrameWidget* frame = window->frame;
  if (frame == nullptr) return;
  if (frame->menuBar) {
    frame->menuBar->hide();
    frame->menuBar->deleteLater();
    frame->menuBar = nullptr;
    frame->helpMenuBar = nullptr;
  }
  if (IsMenu(window->menu)) {
    auto* bar = new QMenuBar(frame);
    bar->setNativeMenuBar(false);
    QMenuBar* target = bar;
    for (MenuItem& item : window->menu->items) {
      if ((item.flags & MF_HELP) && target == bar) {
        // This item and the ones after it sit at the right end of the bar.
        frame->helpMenuBar = new QMenuBar(bar);
        frame->helpMenuBar->setNativeMenuBar(false);
        bar->setCornerWidget(frame->helpMenuBar, Qt::TopRightCorner);
        target = frame->helpMenuBar;
      }
      AddItem(target, item, window);
    }
    frame->menuBar = bar;
    bar->show();
  }
  frame->Relayout();
  SettleButtonLetters(window);
}

}  // namespace window_layer

using namespace window_layer;

HMENU LoadMenu(HINSTANCE instance, const char* menuName) {
  const MenuTemplate* found = menuName ? FindMenu(instance, menuName) : nullptr;
  return found ? BuildMenu(found->items) : nullptr;
}

HMENU GetMenu(HWND window) {
  WindowObject* record = Lookup(window);
  return record && IsMenu(record->menu) ? record->menu : nullptr;
}

BOOL SetMenu(HWND window, HMENU menu) {
  WindowObject* record = Lookup(window);
  if (record == nullptr || record->frame == nullptr || (menu && !IsMenu(menu))) return FALSE;
  if (IsMenu(record->menu) && record->menu->window == window) record->menu->window = nullptr;
  record->menu = menu;
  if (menu) menu->window = window;
  ShowMenuBar(record);
  return TRUE;
}

HMENU GetSubMenu(HMENU menu, int position) {
  if (!IsMenu(menu) || position < 0 || position >= static_cast<int>(menu->items.size())) return nullptr;
  return menu->items[position].popup;
}

int EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  MenuItem* entry = IsMenu(menu) ? FindItem(menu, item, flags) : nullptr;
  if (entry == nullptr) return -1;
  const int former = static_cast<int>(entry->flags & (MF_GRAYED | MF_DISABLED));
  entry->flags = static_cast<UINT>((entry->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED)));
  if (entry->action) entry->action->setEnabled(!Unavailable(entry->flags));
  return former;
}

int CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  MenuItem* entry = IsMenu(menu) ? FindItem(menu, item, flags) : nullptr;
  if (entry == nullptr) return -1;
  const int former = static_cast<int>(entry->flags & MF_CHECKED);
  entry->flags = static_cast<UINT>((entry->flags & ~MF_CHECKED) | (flags & MF_CHECKED));
  if (entry->action) {
    entry->action->setCheckable(true);
    entry->action->setChecked((flags & MF_CHECKED) != 0);
  }
  return former;
}

void DrawMenuBar(HWND window) {
  WindowObject* record = Lookup(window);
  if (record && record->frame && record->frame->menuBar) record->frame->menuBar->update();
}

BOOL DestroyMenu(HMENU menu) {
  if (!IsMenu(menu)) return FALSE;
  FreeMenu(menu);
  return TRUE;
}
