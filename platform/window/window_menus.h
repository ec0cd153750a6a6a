// Menus: built from menu resources and shown as a window's menu bar with its
// pop-ups; choosing an item posts WM_COMMAND with its id to the window.
#pragma once

#include "platform/window/window_types.h"

inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_SEPARATOR = 0x0800;
inline constexpr UINT MF_HELP = 0x4000;  // on the menu bar: this item and the next ones at the right end

// A fresh menu from a menu resource; null when there is none of that name.
HMENU LoadMenu(HINSTANCE instance, const char* menuName);
HMENU GetMenu(HWND window);
// The pop-up at `position` of `menu`; null when that item is a command.
HMENU GetSubMenu(HMENU menu, int position);
// MF_BYCOMMAND (the pop-ups are searched too) with MF_ENABLED or MF_GRAYED.
// Returns the former state or -1 when there is no such item.
int EnableMenuItem(HMENU menu, UINT item, UINT flags);
void DrawMenuBar(HWND window);
