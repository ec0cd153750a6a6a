// The resource module: the program's dialog and menu templates, strings and
// icons, found by name, and the calls that load them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/window/window_types.h"

// Positions and sizes in dialog units. The control classes are "BUTTON",
// "EDIT", "LISTBOX", "STATIC", "SCROLLBAR"; an id of -1 means none.
struct DialogItemTemplate {
  const char* windowClass;
  const char* text;
  int id;
  DWORD style;
  int x, y, cx, cy;
};

struct DialogTemplate {
  const char* name;
  DWORD style;
  int x, y, cx, cy;
  const char* menu;         // null: none
  const char* windowClass;  // null: the layer's dialog class
  const char* caption;      // null: none
  int pointSize;
  const char* faceName;
  std::vector<DialogItemTemplate> items;
};

// A separator is an item with a null text (or the flag MF_SEPARATOR).
struct MenuItemTemplate {
  const char* text;
  int id;
  UINT flags;  // MF_GRAYED, MF_HELP
  std::vector<MenuItemTemplate> popup;  // not empty: a pop-up
};

struct MenuTemplate {
  const char* name;
  std::vector<MenuItemTemplate> items;
};

struct StringTemplate {
  UINT id;
  const char* text;
};

struct IconTemplate {
  const char* name;
  const char* const* xpm;     // 32 × 32 XPM data
  const char* svg = nullptr;  // or an SVG drawing, used at every size in place of the XPM
};

// Names are matched without regard to case.
struct ResourceModule {
  std::vector<DialogTemplate> dialogs;
  std::vector<MenuTemplate> menus;
  std::vector<StringTemplate> strings;
  std::vector<IconTemplate> icons;
};

// Copies string `id` of the instance's string table into `buffer`, at most
// size - 1 characters and a NUL; returns the count copied, 0 when none.
int LoadString(HINSTANCE instance, UINT id, char* buffer, int size);
// The icon of that name; null if none.
HICON LoadIcon(HINSTANCE instance, const char* iconName);
// The arrow, the one cursor there is.
HCURSOR LoadCursor(HINSTANCE instance, const char* cursorName);
inline const char* const IDC_ARROW = reinterpret_cast<const char*>(std::uintptr_t{32512});
