// Menus: built from menu resources, shown as a Qt menu bar with its pop-ups;
// choosing an item posts WM_COMMAND with its id to the window. Buttons give
// up the Alt+letters that their window's menu bar has.
#include <QAbstractButton>
#include <QMenu>
#include <QMenuBar>

#include <unordered_set>

#include "platform/window/window_menus.h"
#include "platform/window/window_menus_internal.h"
#include "platform/window/window_messages.h"
#include "platform/window/window_resources_internal.h"
#include "platform/window/window_text_internal.h"

namespace window_layer {
namespace {

// Keeps menus as trees of MenuObject records and shows them through Qt. BuildMenu makes a tree
// from a resource, ShowMenuBar turns it into bars and actions, and a chosen action posts its
// command to the window. The records hold the lasting state and the Qt actions only mirror it, so
// a bar can be thrown away and rebuilt at any time. This set holds every live menu, pop-ups
// included, and handles are checked against it; it is never deleted, so it stays usable while the
// process shuts down.
std::unordered_set<MenuObject*>& Menus() {
  static auto* menus = new std::unordered_set<MenuObject*>;
  return *menus;
}

bool Unavailable(UINT flags) { return (flags & MF_GRAYED) != 0; }

void AddItems(QWidget* menu, MenuObject* model, HWND window);

// `menu` is either a bar or a pop-up, so one of the two casts gives null and the other is used
// throughout. The action made is noted in the item, which lets EnableMenuItem reach it later.
void AddItem(QWidget* menu, MenuItem& item, HWND window) {
  auto* bar = qobject_cast<QMenuBar*>(menu);
  auto* popup = qobject_cast<QMenu*>(menu);
  if (item.flags & MF_SEPARATOR) {
    item.action = bar ? bar->addSeparator() : popup->addSeparator();
    return;
  }
  const QString text = FromProgramText(item.text.c_str());
  if (item.popup) {
    QMenu* sub = bar ? bar->addMenu(text) : popup->addMenu(text);
    AddItems(sub, item.popup, window);
    item.action = sub->menuAction();
  } else {
    QAction* action = bar ? bar->addAction(text) : popup->addAction(text);
    const int id = item.id;
    QObject::connect(action, &QAction::triggered, [window, id] {
      // Posted, not sent, so the program's handler runs from the message queue after Qt has
      // finished with the click, and may change or free the menu. The id is a copy for the same
      // reason: the item may be gone.
      PostMessage(window, WM_COMMAND, static_cast<WPARAM>(id), 0);
    });
    item.action = action;
  }
  item.action->setEnabled(!Unavailable(item.flags));
}

void AddItems(QWidget* menu, MenuObject* model, HWND window) {
  for (MenuItem& item : model->items) AddItem(menu, item, window);
}

// The item of `menu` (or its pop-ups) with the command `item`.
MenuItem* FindItem(MenuObject* menu, UINT item) {
  if (menu == nullptr) return nullptr;
  // Goes depth first in menu order, so of two items with the same id the earlier is found. An item
  // that opens a pop-up is searched but never matched itself.
  for (MenuItem& entry : menu->items) {
    if (entry.popup) {
      if (MenuItem* found = FindItem(entry.popup, item)) return found;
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
  if (window == nullptr || window->dialog.modal || window->frame == nullptr) return letters;
  // Items at the right end sit in a bar of their own, so both must be asked. Only the top-level
  // titles count, as letters inside pop-ups are not Alt+letters of the window.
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
  // The letter is worked out from the button's text each time, so a button gets it back once the
  // bar no longer has it. With "&File" on the bar, a button "&Find" loses Alt+F while "&Next"
  // keeps Alt+N.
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

// Compares the pointer without following it, so the handle of a menu already freed can be passed.
bool IsMenu(HMENU menu) { return menu != nullptr && Menus().count(menu) != 0; }

HMENU BuildMenu(const std::vector<MenuItemTemplate>& items) {
  auto* menu = new MenuObject;
  Menus().insert(menu);
  for (const MenuItemTemplate& source : items) {
    MenuItem item;
    item.text = source.text ? source.text : "";
    item.id = source.id;
    item.flags = source.flags;
    // A null text marks a separator; an empty text is still an ordinary item.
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
  // Pop-ups go first, as their menu owns them. An item without one passes null, which the check
  // above turns away.
  for (MenuItem& item : menu->items) FreeMenu(item.popup);
  if (WindowObject* window = Lookup(menu->window); window && window->menu == menu) {
    // Must be cleared before ShowMenuBar, which then only takes the bar down; otherwise it would
    // rebuild the bar from items whose pop-ups have just been deleted.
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
    // Deleted later because the call may come from within one of the bar's own events. The help
    // bar is its child and goes with it, so only the pointer needs clearing.
    frame->menuBar->deleteLater();
    frame->menuBar = nullptr;
    frame->helpMenuBar = nullptr;
  }
  if (IsMenu(window->menu)) {
    auto* bar = new QMenuBar(frame);
    bar->setNativeMenuBar(false);
    QMenuBar* target = bar;
    for (MenuItem& item : window->menu->items) {
      // Only the first item with MF_HELP switches bars: with File, Edit, Help (MF_HELP) and About,
      // the last two go to the right end.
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
  // Comes last because it reads the frame's two bar pointers; it also runs when the bar was
  // removed, giving the buttons their letters back.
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

// Positions count from 0 and include separators. An item without a pop-up gives null.
HMENU GetSubMenu(HMENU menu, int position) {
  if (!IsMenu(menu) || position < 0 || position >= static_cast<int>(menu->items.size())) return nullptr;
  return menu->items[position].popup;
}

// Finds the item by command id, in pop-ups too, and returns its former MF_GRAYED bit, 0 if it was
// enabled, or -1 if there is no such item. The flag is stored even while no bar shows the menu, so
// the next ShowMenuBar applies it.
int EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  MenuItem* entry = IsMenu(menu) ? FindItem(menu, item) : nullptr;
  if (entry == nullptr) return -1;
  const int former = static_cast<int>(entry->flags & MF_GRAYED);
  entry->flags = static_cast<UINT>((entry->flags & ~MF_GRAYED) | (flags & MF_GRAYED));
  if (entry->action) entry->action->setEnabled(!Unavailable(entry->flags));
  return former;
}

void DrawMenuBar(HWND window) {
  WindowObject* record = Lookup(window);
  if (record && record->frame && record->frame->menuBar) record->frame->menuBar->update();
}
