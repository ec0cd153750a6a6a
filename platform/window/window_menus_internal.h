// What the layer's files share of menus: the menu records behind HMENU, a
// window's menu bar, and the Alt+letters it shares with buttons. Not for
// use outside platform/window.
#pragma once

#include <QPointer>

#include <string>
#include <vector>

#include "platform/window/window_classes_internal.h"
#include "platform/window/window_resources.h"

class QAction;

struct MenuItem {
  std::string text;
  int id = 0;
  UINT flags = 0;
  MenuObject* popup = nullptr;  // owned by this item's menu
  QPointer<QAction> action;     // while shown on a menu bar
};

struct MenuObject {
  std::vector<MenuItem> items;
  HWND window = nullptr;  // the window whose bar shows it (top-level menus)
};

namespace window_layer {

bool IsMenu(HMENU menu);
HMENU BuildMenu(const std::vector<MenuItemTemplate>& items);
void FreeMenu(HMENU menu);
void ShowMenuBar(WindowObject* window);  // builds the bar from window->menu
// Qt takes an Alt+letter that a window's menu bar and one of its buttons
// share as ambiguous: a press only moves the focus to the button, and the
// next runs a command. Where the letters are the menu bar's (any window but
// a modal dialog) a button lets go of such a letter; these keep that so when
// a button's text or the bar changes.
void SettleButtonLetter(WindowObject* control);
void SettleButtonLetters(WindowObject* window);

}  // namespace window_layer
