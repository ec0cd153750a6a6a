// Window classes and the windows made of them: registering a class,
// creating, showing and destroying windows, their extra words, focus,
// geometry, and the default window procedure.
#pragma once

#include <cstdint>

#include "platform/window/window_types.h"

using LONG = std::int32_t;
using ATOM = WORD;

// A window procedure (the name WNDPROC belongs to the program's own one).
using WindowProcedure = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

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

// Class styles the program gives; a window repaints whenever Qt asks.
inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;
// The extra window bytes a dialog of a class of its own must reserve.
inline constexpr int DLGWINDOWEXTRA = 30;

// Registers a class (names compared without regard to case); 0 when the
// name is taken or the description is incomplete.
ATOM RegisterClass(const WNDCLASS* windowClass);
// FALSE when there is no such class or a window of it is still open.
BOOL UnregisterClass(const char* className, HINSTANCE instance);

// The frame of a top-level window: without WS_CAPTION it has none.
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
inline constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
// Any window: a child (a control), shown and enabled at its start, framed,
// with a vertical scroll bar.
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;

// ShowWindow
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;

// The procedure's first message, sent before CreateWindow returns, and its
// last, sent by DestroyWindow.
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;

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

// Destroys the windows it owns, then sends WM_DESTROY to the window and to
// its children, and frees them. FALSE when `window` is not a window.
BOOL DestroyWindow(HWND window);
// SW_HIDE, SW_SHOWNORMAL or SW_SHOW; a top-level window comes to the front.
// Returns whether the window was visible before.
BOOL ShowWindow(HWND window, int command);
BOOL IsWindow(HWND window);
BOOL IsWindowVisible(HWND window);
BOOL IsWindowEnabled(HWND window);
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
// Close on the system menu: WM_SYSCOMMAND SC_CLOSE, then WM_CLOSE.
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr WPARAM SC_CLOSE = 0xF060;

// The default behaviour: WM_CLOSE and SC_CLOSE destroy the window,
// WM_SETTEXT and WM_GETTEXTLENGTH set and measure its text; anything else
// returns 0.
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
