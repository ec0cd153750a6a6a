// The control classes "BUTTON", "EDIT", "LISTBOX", "STATIC" and "SCROLLBAR":
// their styles, messages and notifications, and the scroll bar calls (for a
// window's own bar too).
#pragma once

#include "platform/window/window_messages.h"
#include "platform/window/window_types.h"

// Notification codes arrive in the high word of lParam of WM_COMMAND, the
// control's id in wParam; the low word of lParam holds the id too.

// Styles of a dialog's items: where a group of radio buttons starts, and an
// item the focus goes to first.
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;

// "BUTTON"
inline constexpr DWORD BS_PUSHBUTTON = 0x00;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x01;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x03;
inline constexpr DWORD BS_AUTORADIOBUTTON = 0x09;
inline constexpr DWORD BS_LEFTTEXT = 0x20;
inline constexpr UINT BM_GETCHECK = WM_USER + 0;
inline constexpr UINT BM_SETCHECK = WM_USER + 1;
inline constexpr UINT BST_UNCHECKED = 0;
inline constexpr UINT BST_CHECKED = 1;
inline constexpr WORD BN_CLICKED = 0;

// "EDIT"; the text scrolls in the field whatever the style.
inline constexpr DWORD ES_LEFT = 0x0000;
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080;
inline constexpr UINT EM_LIMITTEXT = WM_USER + 21;  // wParam: the most characters, 0 for no limit

// "LISTBOX"
inline constexpr DWORD LBS_NOTIFY = 0x0001;
inline constexpr DWORD LBS_USETABSTOPS = 0x0080;
inline constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x0100;
inline constexpr UINT LB_ADDSTRING = WM_USER + 1;  // lParam: const char*; returns the index
inline constexpr UINT LB_RESETCONTENT = WM_USER + 5;
inline constexpr UINT LB_SETCURSEL = WM_USER + 7;     // wParam: index, 0xFFFF for none
inline constexpr UINT LB_GETCURSEL = WM_USER + 9;     // LB_ERR when none
inline constexpr UINT LB_GETTEXT = WM_USER + 10;      // wParam: index, lParam: char* buffer
inline constexpr UINT LB_GETTEXTLEN = WM_USER + 11;
inline constexpr UINT LB_GETCOUNT = WM_USER + 12;
inline constexpr UINT LB_GETTOPINDEX = WM_USER + 15;  // the first item shown
inline constexpr UINT LB_SETTABSTOPS = WM_USER + 19;  // wParam: count, lParam: const int* in dialog units
inline constexpr LRESULT LB_ERR = -1;
inline constexpr WORD LBN_SELCHANGE = 1;
inline constexpr WORD LBN_DBLCLK = 2;

// "STATIC"
inline constexpr DWORD SS_LEFT = 0x00;
inline constexpr DWORD SS_CENTER = 0x01;
inline constexpr DWORD SS_ICON = 0x03;  // the text names the icon resource

// "SCROLLBAR"
inline constexpr DWORD SBS_VERT = 0x0001;

// Scroll bars: a window's own (WS_VSCROLL) or a scroll bar control. `bar`
// is SB_VERT for the window's own bar, SB_CTL when `window` is a scroll bar
// control.
inline constexpr int SB_VERT = 1;
inline constexpr int SB_CTL = 2;
// Returns the former position.
int SetScrollPos(HWND window, int bar, int position, BOOL redraw);
int GetScrollPos(HWND window, int bar);
// A window's own bar with an empty range is hidden, and shown with another.
void SetScrollRange(HWND window, int bar, int minimum, int maximum, BOOL redraw);
void GetScrollRange(HWND window, int bar, int* minimum, int* maximum);
void ShowScrollBar(HWND window, int bar, BOOL show);

// The user's actions on a scroll bar: its window (the control's parent)
// receives WM_VSCROLL (a control without SBS_VERT: WM_HSCROLL) with the code
// in wParam, the position in lParam's low word and the control's id (0 for
// a window's own bar) in its high word (a handle does not fit there).
inline constexpr UINT WM_HSCROLL = 0x0114;
inline constexpr UINT WM_VSCROLL = 0x0115;

// Codes in wParam of WM_VSCROLL / WM_HSCROLL; lParam's low word holds the
// thumb position for SB_THUMBPOSITION (sent on release) and SB_THUMBTRACK.
inline constexpr WPARAM SB_LINEUP = 0;
inline constexpr WPARAM SB_LINEDOWN = 1;
inline constexpr WPARAM SB_PAGEUP = 2;
inline constexpr WPARAM SB_PAGEDOWN = 3;
inline constexpr WPARAM SB_THUMBPOSITION = 4;
inline constexpr WPARAM SB_THUMBTRACK = 5;
inline constexpr WPARAM SB_TOP = 6;
inline constexpr WPARAM SB_BOTTOM = 7;
inline constexpr WPARAM SB_ENDSCROLL = 8;
