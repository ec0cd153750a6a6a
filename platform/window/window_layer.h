// The window layer: the window classes, dialogs, messages, controls, menus,
// message boxes, resources, painting, scroll bars, file prompt and help calls
// that Zendril is written against, carried out by Qt 6 Widgets.
//
// One thread, one message queue. Window procedures receive a 16-bit wParam
// and a 32-bit lParam; names and argument orders are the usual ones of the
// desktop interface these programs were written for.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/window/window_types.h"

using LONG = std::int32_t;
using ATOM = WORD;
using COLORREF = DWORD;

// ---------------------------------------------------------------------------
// Procedures

// A window procedure (the name WNDPROC belongs to the program's own one).
using WindowProcedure = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// A dialog procedure: TRUE when it handled the message.
using DialogProcedure = BOOL (*)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The hook of the file dialog; accepted and ignored.
using FileDialogHook = UINT (*)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Pointers in lParam. lParam is 32 bits wide, so a message that carries a
// pointer (LB_ADDSTRING, LB_GETTEXT, LB_SETTABSTOPS, WM_SETTEXT, WM_GETTEXT,
// WM_CREATE...) carries a token for it: ToLParam registers the pointer and
// returns its token (0 for null; the same pointer always gets the same
// token), and the layer and window procedures turn it back with
// FromLParam. A token is never reused, so it stays valid for posted messages.
LPARAM ToLParam(const void* pointer);
void* FromLParam(LPARAM token);  // null for 0 or a value that is no token
template <typename T>
T* FromLParamAs(LPARAM token) {
  return static_cast<T*>(FromLParam(token));
}

// Resource names may also be small numbers in a pointer, as the platform does.
inline const char* MAKEINTRESOURCE(WORD id) {
  return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(id));
}

// ---------------------------------------------------------------------------
// Messages

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_HSCROLL = 0x0114;
inline constexpr UINT WM_VSCROLL = 0x0115;
inline constexpr UINT WM_USER = 0x0400;

// WM_SYSCOMMAND codes.
inline constexpr WPARAM SC_SIZE = 0xF000;
inline constexpr WPARAM SC_MOVE = 0xF010;
inline constexpr WPARAM SC_MINIMIZE = 0xF020;
inline constexpr WPARAM SC_MAXIMIZE = 0xF030;
inline constexpr WPARAM SC_CLOSE = 0xF060;
inline constexpr WPARAM SC_RESTORE = 0xF120;

// WM_SIZE kinds.
inline constexpr WPARAM SIZE_RESTORED = 0;
inline constexpr WPARAM SIZE_MINIMIZED = 1;
inline constexpr WPARAM SIZE_MAXIMIZED = 2;

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};

// PeekMessage
inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;

// Fetches the next message for `window` (null: any) in the range
// [first, last] (0, 0: any); waits for Qt input while the queue is empty.
// FALSE when the message is WM_QUIT.
BOOL GetMessage(MSG* message, HWND window, UINT first, UINT last);
// As GetMessage without waiting: FALSE when nothing is queued.
BOOL PeekMessage(MSG* message, HWND window, UINT first, UINT last, UINT remove);
// Character messages already come from Qt's key events; nothing to do.
BOOL TranslateMessage(const MSG* message);
// Calls the procedure of message->hwnd; a message to no window is dropped.
LRESULT DispatchMessage(const MSG* message);
// Queues the message; FALSE when `window` is not a window (null is allowed:
// the message goes to the queue with no window).
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Calls the window's procedure at once and returns its result.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Queues WM_QUIT with the exit code in wParam.
void PostQuitMessage(int exitCode);

// ---------------------------------------------------------------------------
// Window classes

inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;
inline constexpr UINT CS_DBLCLKS = 0x0008;
inline constexpr UINT CS_OWNDC = 0x0020;
inline constexpr UINT CS_CLASSDC = 0x0040;
inline constexpr UINT CS_PARENTDC = 0x0080;
inline constexpr UINT CS_NOCLOSE = 0x0200;
inline constexpr UINT CS_SAVEBITS = 0x0800;
inline constexpr UINT CS_BYTEALIGNCLIENT = 0x1000;
inline constexpr UINT CS_BYTEALIGNWINDOW = 0x2000;
inline constexpr UINT CS_GLOBALCLASS = 0x4000;

// The extra window bytes a dialog of a class of its own must reserve.
inline constexpr int DLGWINDOWEXTRA = 30;

struct WNDCLASS {
  UINT style;
  WindowProcedure lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  const char* lpszMenuName;
  const char* lpszClassName;
};

// Registers a class (names compared without regard to case); 0 when the
// name is taken or the description is incomplete.
ATOM RegisterClass(const WNDCLASS* windowClass);
BOOL UnregisterClass(const char* className, HINSTANCE instance);

// ---------------------------------------------------------------------------
// Windows

inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_MINIMIZE = 0x20000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
inline constexpr DWORD WS_MAXIMIZE = 0x01000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_DLGFRAME = 0x00400000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
inline constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
inline constexpr DWORD WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU;
inline constexpr DWORD WS_CHILDWINDOW = WS_CHILD;

// Dialog template styles.
inline constexpr DWORD DS_ABSALIGN = 0x0001;
inline constexpr DWORD DS_SYSMODAL = 0x0002;
inline constexpr DWORD DS_LOCALEDIT = 0x0020;
inline constexpr DWORD DS_SETFONT = 0x0040;
inline constexpr DWORD DS_MODALFRAME = 0x0080;
inline constexpr DWORD DS_NOIDLEMSG = 0x0100;

// Position or size left to the layer.
inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// ShowWindow
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_NORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_MAXIMIZE = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWMINNOACTIVE = 7;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;

// Creates a window of a registered class or of a control class ("BUTTON",
// "EDIT", "LISTBOX", "STATIC", "SCROLLBAR"). A top-level window (no WS_CHILD)
// with a parent is owned by it: it stays above it and is destroyed with it.
// `menu` is the control id for a child, otherwise a menu (null: the class's
// menu). The procedure receives WM_CREATE (lParam: a token for a
// CREATESTRUCT, whose lpCreateParams is `param`) before this returns; a
// WM_CREATE result of -1 destroys the window and returns null.
HWND CreateWindow(const char* className, const char* title, DWORD style, int x, int y, int width,
                  int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
struct CREATESTRUCT {
  void* lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy, cx, y, x;
  DWORD style;
  const char* lpszName;
  const char* lpszClass;
};

// Sends WM_DESTROY to the window and then to its owned windows and
// children, and frees them. FALSE when `window` is not a window.
BOOL DestroyWindow(HWND window);
// Returns whether the window was visible before.
BOOL ShowWindow(HWND window, int command);
// Paints the window now if it has anything invalid.
void UpdateWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL IsWindowVisible(HWND window);
BOOL IsWindowEnabled(HWND window);
// The title of a window, the text of a control. A visible window shows the
// change at once, also while its program is busy inside one message (in a
// modal dialog Qt then gets a round of events without user input, in which
// other windows do not paint).
void SetWindowText(HWND window, const char* text);
// Copies at most size - 1 characters and a NUL; returns the count copied.
int GetWindowText(HWND window, char* buffer, int size);
int GetWindowTextLength(HWND window);
// Words and longs of the window's extra bytes (WNDCLASS::cbWndExtra), by
// byte offset; an offset outside them reads 0 and writes nothing.
WORD GetWindowWord(HWND window, int offset);
WORD SetWindowWord(HWND window, int offset, WORD value);  // returns the former value
LONG GetWindowLong(HWND window, int offset);
LONG SetWindowLong(HWND window, int offset, LONG value);  // returns the former value
HWND GetFocus();
HWND SetFocus(HWND window);  // returns the window that had the focus
HWND GetActiveWindow();
// Returns whether the window was disabled before.
BOOL EnableWindow(HWND window, BOOL enable);
// x, y: screen coordinates for top-level windows, the parent's client
// coordinates for children; width and height of the whole window.
void MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
// The client area: left and top 0 (without a scroll bar shown beside it).
void GetClientRect(HWND window, RECT* rect);
// The whole window, frame included, in screen coordinates.
void GetWindowRect(HWND window, RECT* rect);
// The screen, as a window whose rectangle is the available desktop.
HWND GetDesktopWindow();
// The parent of a child, the owner of a top-level window; null for none.
HWND GetParent(HWND window);
// The default behaviour: WM_CLOSE and SC_CLOSE destroy the window,
// WM_SETTEXT/WM_GETTEXT set and read its text, WM_PAINT validates it.
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// ---------------------------------------------------------------------------
// Dialogs

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// A modeless dialog from the template `templateName` of `instance`. A null
// `dialogProcedure` means the template's class procedure handles it (the
// template must name a class). Hidden until shown unless the template
// has WS_VISIBLE. A dialog procedure gets WM_INITDIALOG before this returns.
HWND CreateDialog(HINSTANCE instance, const char* templateName, HWND owner,
                  DialogProcedure dialogProcedure);
// A modal dialog: disables `owner`, shows the dialog, runs its own loop over
// the one queue until EndDialog, re-enables the owner, destroys the dialog
// and returns EndDialog's result (-1 when the template is missing).
// `param` is the lParam of WM_INITDIALOG.
int DialogBoxParam(HINSTANCE instance, const char* templateName, HWND owner,
                   DialogProcedure dialogProcedure, LPARAM param);
int DialogBox(HINSTANCE instance, const char* templateName, HWND owner,
              DialogProcedure dialogProcedure);
// Ends a modal dialog with `result` (its loop returns once the current
// message is handled); a modeless dialog is hidden.
void EndDialog(HWND dialog, int result);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND control);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
void SetDlgItemText(HWND dialog, int id, const char* text);
int GetDlgItemText(HWND dialog, int id, char* buffer, int size);
void SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
// The item's text as a number; *translated (if given) says whether it was one.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
void CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
// Checks `check` and clears every other button of first..last.
void CheckRadioButton(HWND dialog, int first, int last, int check);

// ---------------------------------------------------------------------------
// Controls

// Notification codes arrive in the high word of lParam of WM_COMMAND, the
// control's id in wParam; the low word of lParam holds the id too.

// "BUTTON"
inline constexpr DWORD BS_PUSHBUTTON = 0x00;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x01;
inline constexpr DWORD BS_CHECKBOX = 0x02;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x03;
inline constexpr DWORD BS_RADIOBUTTON = 0x04;
inline constexpr DWORD BS_3STATE = 0x05;
inline constexpr DWORD BS_AUTO3STATE = 0x06;
inline constexpr DWORD BS_GROUPBOX = 0x07;
inline constexpr DWORD BS_AUTORADIOBUTTON = 0x09;
inline constexpr DWORD BS_LEFTTEXT = 0x20;
inline constexpr UINT BM_GETCHECK = WM_USER + 0;
inline constexpr UINT BM_SETCHECK = WM_USER + 1;
inline constexpr UINT BST_UNCHECKED = 0;
inline constexpr UINT BST_CHECKED = 1;
inline constexpr WORD BN_CLICKED = 0;

// "EDIT"
inline constexpr DWORD ES_LEFT = 0x0000;
inline constexpr DWORD ES_CENTER = 0x0001;
inline constexpr DWORD ES_RIGHT = 0x0002;
inline constexpr DWORD ES_MULTILINE = 0x0004;
inline constexpr DWORD ES_UPPERCASE = 0x0008;
inline constexpr DWORD ES_LOWERCASE = 0x0010;
inline constexpr DWORD ES_PASSWORD = 0x0020;
inline constexpr DWORD ES_AUTOVSCROLL = 0x0040;
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080;
inline constexpr DWORD ES_READONLY = 0x0800;
inline constexpr UINT EM_GETSEL = WM_USER + 0;
inline constexpr UINT EM_SETSEL = WM_USER + 1;  // lParam: MAKELONG(start, end)
inline constexpr UINT EM_LIMITTEXT = WM_USER + 21;  // wParam: the most characters, 0 for no limit
inline constexpr WORD EN_SETFOCUS = 0x0100;
inline constexpr WORD EN_KILLFOCUS = 0x0200;
inline constexpr WORD EN_CHANGE = 0x0300;

// "LISTBOX"
inline constexpr DWORD LBS_NOTIFY = 0x0001;
inline constexpr DWORD LBS_SORT = 0x0002;
inline constexpr DWORD LBS_NOREDRAW = 0x0004;
inline constexpr DWORD LBS_USETABSTOPS = 0x0080;
inline constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x0100;
inline constexpr DWORD LBS_STANDARD = LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER;
inline constexpr UINT LB_ADDSTRING = WM_USER + 1;     // lParam: const char*; returns the index
inline constexpr UINT LB_INSERTSTRING = WM_USER + 2;  // wParam: index (-1 at the end)
inline constexpr UINT LB_DELETESTRING = WM_USER + 3;
inline constexpr UINT LB_RESETCONTENT = WM_USER + 5;
inline constexpr UINT LB_SETCURSEL = WM_USER + 7;     // wParam: index, 0xFFFF for none
inline constexpr UINT LB_GETCURSEL = WM_USER + 9;     // LB_ERR when none
inline constexpr UINT LB_GETTEXT = WM_USER + 10;      // wParam: index, lParam: char* buffer
inline constexpr UINT LB_GETTEXTLEN = WM_USER + 11;
inline constexpr UINT LB_GETCOUNT = WM_USER + 12;
inline constexpr UINT LB_GETTOPINDEX = WM_USER + 15;
inline constexpr UINT LB_SETTABSTOPS = WM_USER + 19;  // wParam: count, lParam: const int* in dialog units
inline constexpr UINT LB_SETTOPINDEX = WM_USER + 24;
inline constexpr LRESULT LB_OKAY = 0;
inline constexpr LRESULT LB_ERR = -1;
inline constexpr LRESULT LB_ERRSPACE = -2;
inline constexpr WORD LBN_SELCHANGE = 1;
inline constexpr WORD LBN_DBLCLK = 2;

// "STATIC"
inline constexpr DWORD SS_LEFT = 0x00;
inline constexpr DWORD SS_CENTER = 0x01;
inline constexpr DWORD SS_RIGHT = 0x02;
inline constexpr DWORD SS_ICON = 0x03;  // the text names the icon resource
inline constexpr DWORD SS_NOPREFIX = 0x80;

// "SCROLLBAR"; the parent receives WM_HSCROLL / WM_VSCROLL with the code in
// wParam, the position in lParam's low word and the control's id in its high
// word (a handle does not fit there).
inline constexpr DWORD SBS_HORZ = 0x0000;
inline constexpr DWORD SBS_VERT = 0x0001;

// ---------------------------------------------------------------------------
// Scroll bars of windows (WS_VSCROLL / WS_HSCROLL) and scroll bar controls

inline constexpr int SB_HORZ = 0;
inline constexpr int SB_VERT = 1;
inline constexpr int SB_CTL = 2;
inline constexpr int SB_BOTH = 3;

// Codes in wParam of WM_VSCROLL / WM_HSCROLL; lParam's low word holds the
// thumb position for SB_THUMBPOSITION (sent on release) and SB_THUMBTRACK.
inline constexpr WPARAM SB_LINEUP = 0;
inline constexpr WPARAM SB_LINELEFT = 0;
inline constexpr WPARAM SB_LINEDOWN = 1;
inline constexpr WPARAM SB_LINERIGHT = 1;
inline constexpr WPARAM SB_PAGEUP = 2;
inline constexpr WPARAM SB_PAGELEFT = 2;
inline constexpr WPARAM SB_PAGEDOWN = 3;
inline constexpr WPARAM SB_PAGERIGHT = 3;
inline constexpr WPARAM SB_THUMBPOSITION = 4;
inline constexpr WPARAM SB_THUMBTRACK = 5;
inline constexpr WPARAM SB_TOP = 6;
inline constexpr WPARAM SB_LEFT = 6;
inline constexpr WPARAM SB_BOTTOM = 7;
inline constexpr WPARAM SB_RIGHT = 7;
inline constexpr WPARAM SB_ENDSCROLL = 8;

// `bar` is SB_VERT or SB_HORZ for the window's own bar, SB_CTL when
// `window` is a scroll bar control. Returns the former position.
int SetScrollPos(HWND window, int bar, int position, BOOL redraw);
int GetScrollPos(HWND window, int bar);
void SetScrollRange(HWND window, int bar, int minimum, int maximum, BOOL redraw);
void GetScrollRange(HWND window, int bar, int* minimum, int* maximum);
void ShowScrollBar(HWND window, int bar, BOOL show);

// ---------------------------------------------------------------------------
// Menus

inline constexpr UINT MF_INSERT = 0x0000;
inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_UNCHECKED = 0x0000;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_MENUBARBREAK = 0x0020;
inline constexpr UINT MF_MENUBREAK = 0x0040;
inline constexpr UINT MF_SEPARATOR = 0x0800;
inline constexpr UINT MF_HELP = 0x4000;  // on the menu bar: this item and the next ones at the right end

// A fresh menu from a menu resource; null when there is none of that name.
HMENU LoadMenu(HINSTANCE instance, const char* menuName);
HMENU GetMenu(HWND window);
// Gives the window its menu bar (null removes it); the former menu stays
// valid for the caller.
BOOL SetMenu(HWND window, HMENU menu);
// The pop-up at `position` of `menu`; null when that item is a command.
HMENU GetSubMenu(HMENU menu, int position);
// MF_BYCOMMAND searches the pop-ups too. Returns the former state
// (MF_ENABLED, MF_GRAYED, MF_DISABLED) or -1 when there is no such item.
int EnableMenuItem(HMENU menu, UINT item, UINT flags);
// Returns the former check state or -1 when there is no such item.
int CheckMenuItem(HMENU menu, UINT item, UINT flags);
void DrawMenuBar(HWND window);
BOOL DestroyMenu(HMENU menu);

// ---------------------------------------------------------------------------
// Message boxes

inline constexpr UINT MB_OK = 0x0000;
inline constexpr UINT MB_OKCANCEL = 0x0001;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x0002;
inline constexpr UINT MB_YESNOCANCEL = 0x0003;
inline constexpr UINT MB_YESNO = 0x0004;
inline constexpr UINT MB_RETRYCANCEL = 0x0005;
inline constexpr UINT MB_ICONHAND = 0x0010;
inline constexpr UINT MB_ICONSTOP = MB_ICONHAND;
inline constexpr UINT MB_ICONERROR = MB_ICONHAND;
inline constexpr UINT MB_ICONQUESTION = 0x0020;
inline constexpr UINT MB_ICONEXCLAMATION = 0x0030;
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr UINT MB_ICONASTERISK = 0x0040;
inline constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr UINT MB_DEFBUTTON1 = 0x0000;
inline constexpr UINT MB_DEFBUTTON2 = 0x0100;
inline constexpr UINT MB_DEFBUTTON3 = 0x0200;
inline constexpr UINT MB_APPLMODAL = 0x0000;
inline constexpr UINT MB_SYSTEMMODAL = 0x1000;
inline constexpr UINT MB_TASKMODAL = 0x2000;

// A modal message box over `owner` (null: none). "\n" breaks lines, "\t"
// moves to the next tab column (every 8 average character widths). A null
// caption shows "Error". Returns IDOK, IDCANCEL, IDYES, IDNO...; Esc or
// closing it answers Cancel where there is a Cancel button, or the only
// answer. Other windows keep getting their messages meanwhile, except under
// MB_SYSTEMMODAL (the fatal exit's box).
int MessageBox(HWND owner, const char* text, const char* caption, UINT style);
// A beep, where the platform has one.
void MessageBeep(UINT style);

// ---------------------------------------------------------------------------
// Resources

// Copies string `id` of the instance's string table into `buffer`, at most
// size - 1 characters and a NUL; returns the count copied, 0 when none.
int LoadString(HINSTANCE instance, UINT id, char* buffer, int size);
// The icon of that name (IDI_APPLICATION with a null instance); null if none.
HICON LoadIcon(HINSTANCE instance, const char* iconName);
// The stock cursor (IDC_ARROW, IDC_WAIT with a null instance).
HCURSOR LoadCursor(HINSTANCE instance, const char* cursorName);
inline const char* const IDC_ARROW = MAKEINTRESOURCE(32512);
inline const char* const IDC_IBEAM = MAKEINTRESOURCE(32513);
inline const char* const IDC_WAIT = MAKEINTRESOURCE(32514);
inline const char* const IDI_APPLICATION = MAKEINTRESOURCE(32512);

// Stock objects.
inline constexpr int WHITE_BRUSH = 0;
inline constexpr int LTGRAY_BRUSH = 1;
inline constexpr int GRAY_BRUSH = 2;
inline constexpr int DKGRAY_BRUSH = 3;
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;
inline constexpr int HOLLOW_BRUSH = NULL_BRUSH;
inline constexpr int WHITE_PEN = 6;
inline constexpr int BLACK_PEN = 7;
inline constexpr int NULL_PEN = 8;
inline constexpr int OEM_FIXED_FONT = 10;
inline constexpr int ANSI_FIXED_FONT = 11;
inline constexpr int ANSI_VAR_FONT = 12;
inline constexpr int SYSTEM_FONT = 13;
inline constexpr int DEVICE_DEFAULT_FONT = 14;
inline constexpr int SYSTEM_FIXED_FONT = 16;
// Stock objects are never freed; DeleteObject on one does nothing.
HGDIOBJ GetStockObject(int object);

// ---------------------------------------------------------------------------
// Painting

inline constexpr int LF_FACESIZE = 32;

struct LOGFONT {
  int lfHeight;  // > 0: cell height, < 0: character height (cell less internal leading), 0: default
  int lfWidth;
  int lfEscapement;
  int lfOrientation;
  int lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  char lfFaceName[LF_FACESIZE];
};

inline constexpr int FW_DONTCARE = 0;
inline constexpr int FW_THIN = 100;
inline constexpr int FW_LIGHT = 300;
inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_MEDIUM = 500;
inline constexpr int FW_SEMIBOLD = 600;
inline constexpr int FW_BOLD = 700;
inline constexpr int FW_HEAVY = 900;
inline constexpr BYTE ANSI_CHARSET = 0;
inline constexpr BYTE DEFAULT_CHARSET = 1;
inline constexpr BYTE OEM_CHARSET = 255;
inline constexpr BYTE OUT_DEFAULT_PRECIS = 0;
inline constexpr BYTE OUT_TT_PRECIS = 4;
inline constexpr BYTE OUT_TT_ONLY_PRECIS = 7;
inline constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
inline constexpr BYTE CLIP_TT_ALWAYS = 0x20;
inline constexpr BYTE DEFAULT_QUALITY = 0;
inline constexpr BYTE DRAFT_QUALITY = 1;
inline constexpr BYTE PROOF_QUALITY = 2;
inline constexpr BYTE DEFAULT_PITCH = 0;
inline constexpr BYTE FIXED_PITCH = 1;
inline constexpr BYTE VARIABLE_PITCH = 2;
inline constexpr BYTE FF_DONTCARE = 0x00;
inline constexpr BYTE FF_ROMAN = 0x10;
inline constexpr BYTE FF_SWISS = 0x20;
inline constexpr BYTE FF_MODERN = 0x30;

struct TEXTMETRIC {
  int tmHeight;
  int tmAscent;
  int tmDescent;
  int tmInternalLeading;
  int tmExternalLeading;
  int tmAveCharWidth;
  int tmMaxCharWidth;
  int tmWeight;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmFirstChar;
  BYTE tmLastChar;
  BYTE tmDefaultChar;
  BYTE tmBreakChar;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
  int tmOverhang;
  int tmDigitizedAspectX;
  int tmDigitizedAspectY;
};

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[16];
};

// Only during the window's WM_PAINT: a context that paints on the window,
// its font the system font, black text on a transparent background, a black
// pen. Outside a paint it returns a context that draws nothing but can still
// measure.
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
void EndPaint(HWND window, const PAINTSTRUCT* paint);
// A context for measuring (GetTextMetrics) outside a paint; drawing on it
// is not shown. Release it with ReleaseDC.
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC context);
// The metrics of the context's selected font, in pixels.
BOOL GetTextMetrics(HDC context, TEXTMETRIC* metrics);
// Width (low word) and height (high word) of the text in the selected font.
DWORD GetTextExtent(HDC context, const char* text, int length);
// A font from its description; the face name goes through fontconfig
// ("Arial" is Liberation Sans). Null on an empty description pointer.
HFONT CreateFontIndirect(const LOGFONT* font);
// Selects a font, pen or brush into the context; returns the one it replaces.
HGDIOBJ SelectObject(HDC context, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
// Draws `length` bytes of text (code page 437 → Unicode) with (x, y) the
// top-left of the text cell, in the context's text colour.
BOOL TextOut(HDC context, int x, int y, const char* text, int length);
// Moves the current position; returns the former one (x low word, y high word).
DWORD MoveTo(HDC context, int x, int y);
// Draws with the selected pen from the current position to (x, y), which
// becomes the current position; the end point itself is not drawn.
BOOL LineTo(HDC context, int x, int y);
COLORREF SetTextColor(HDC context, COLORREF colour);
COLORREF SetBkColor(HDC context, COLORREF colour);
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;
int SetBkMode(HDC context, int mode);
constexpr COLORREF RGB(BYTE red, BYTE green, BYTE blue) {
  return static_cast<COLORREF>(red) | (static_cast<COLORREF>(green) << 8) |
         (static_cast<COLORREF>(blue) << 16);
}
// Marks the rectangle (null: the whole client area) for repainting; the
// paint comes with the next round of events.
void InvalidateRect(HWND window, const RECT* rect, BOOL erase);
void ValidateRect(HWND window, const RECT* rect);

// ---------------------------------------------------------------------------
// Keys (wParam of WM_KEYDOWN; also for window_testing::PressKey)

inline constexpr int VK_BACK = 0x08;
inline constexpr int VK_TAB = 0x09;
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
inline constexpr int VK_MENU = 0x12;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_SPACE = 0x20;
inline constexpr int VK_PRIOR = 0x21;
inline constexpr int VK_NEXT = 0x22;
inline constexpr int VK_END = 0x23;
inline constexpr int VK_HOME = 0x24;
inline constexpr int VK_LEFT = 0x25;
inline constexpr int VK_UP = 0x26;
inline constexpr int VK_RIGHT = 0x27;
inline constexpr int VK_DOWN = 0x28;
inline constexpr int VK_DELETE = 0x2E;
inline constexpr int VK_F1 = 0x70;

// ---------------------------------------------------------------------------
// The file prompt

inline constexpr DWORD OFN_READONLY = 0x00000001;
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
inline constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
inline constexpr DWORD OFN_NOVALIDATE = 0x00000100;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
inline constexpr DWORD OFN_CREATEPROMPT = 0x00002000;

struct OPENFILENAME {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  const char* lpstrFilter;  // pairs (shown name, patterns) separated by NULs, ended by two NULs
  char* lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;  // 1-based; 0 takes the first pair
  char* lpstrFile;     // in: the initial name; out: the full path
  DWORD nMaxFile;
  char* lpstrFileTitle;  // out: the name without its directory
  DWORD nMaxFileTitle;
  const char* lpstrInitialDir;
  const char* lpstrTitle;
  DWORD Flags;
  UINT nFileOffset;     // out: where the name starts in lpstrFile
  UINT nFileExtension;  // out: where the extension starts (after the dot), or the end
  const char* lpstrDefExt;
  LPARAM lCustData;
  FileDialogHook lpfnHook;
  const char* lpTemplateName;
};

// Qt's own (non-native) file dialog, modal over hwndOwner. The name is used
// exactly as typed; the directory must exist (OFN_PATHMUSTEXIST), the file
// only with OFN_FILEMUSTEXIST. TRUE when a name was chosen and both results
// fit their buffers; a result that does not fit returns FALSE, as if
// cancelled, with the buffers untouched. Without OFN_NOCHANGEDIR the chosen
// directory becomes the current directory, where the next prompt opens.
BOOL GetOpenFileName(OPENFILENAME* dialog);

// ---------------------------------------------------------------------------
// Help, fatal exit, memory

inline constexpr UINT HELP_CONTEXT = 0x0001;
inline constexpr UINT HELP_QUIT = 0x0002;
inline constexpr UINT HELP_INDEX = 0x0003;
inline constexpr UINT HELP_CONTENTS = 0x0003;

// Shows the help file (HTML) in a help window, at its start for HELP_INDEX;
// a name without a directory is looked for beside the program, then in the
// current directory. A missing file is reported in a message box; FALSE.
BOOL WinHelp(HWND window, const char* helpFile, UINT command, DWORD data);
// Shows `text` in a message box, then ends the process with exit code 1.
// (Under test a handler may stand in; the call returns only if it returns.)
void FatalAppExit(UINT action, const char* text);
// The free memory the system reports (MemAvailable), at most 0xFFFFFFFF.
DWORD GetFreeSpace(UINT flags);

// ---------------------------------------------------------------------------
// The resource module and the entry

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
  UINT flags;  // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_HELP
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

using WinMainProcedure = int (*)(HINSTANCE instance, HINSTANCE previous, const char* commandLine,
                                 int showState);

// Creates the application, the instance for `resources`, calls winMain with
// the command line (the arguments after the program name joined by spaces)
// and returns its result. With no display to open it says how to reach the
// window through Qt's VNC platform and returns 1.
int RunWindowProgram(int argc, char** argv, const ResourceModule& resources,
                     WinMainProcedure winMain);
