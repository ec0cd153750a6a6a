// The one message queue of the window layer: the queue calls, the messages
// of every area (each area's own are in its header), and the tokens by
// which lParam carries pointers.
#pragma once

#include "platform/window/window_types.h"

// Pointers in lParam. lParam is 32 bits wide, so a message that carries a
// pointer (LB_ADDSTRING, LB_GETTEXT, LB_SETTABSTOPS, WM_SETTEXT,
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

// A menu item chosen (wParam: its id, lParam 0) or a control's notification
// (wParam: the control's id, lParam: MAKELONG(id, code)).
inline constexpr UINT WM_COMMAND = 0x0111;
// Ends the program's loop: GetMessage returns FALSE.
inline constexpr UINT WM_QUIT = 0x0012;
// A key pressed in a top-level window that is no dialog, when no control of
// it has the focus (wParam: the virtual key; the layer sends the keys
// below). DefWindowProc does nothing with it.
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr int VK_PRIOR = 0x21;  // Page Up
inline constexpr int VK_NEXT = 0x22;   // Page Down
// The mouse wheel turned over a window's client area (wParam: the turn as a
// signed 16-bit value, 120 a notch, positive away from the user).
// DefWindowProc scrolls a window that shows its own vertical scroll bar:
// WM_VSCROLL SB_LINEUP or SB_LINEDOWN three times a notch.
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;
inline constexpr int kWheelNotch = 120;
// The controls' own messages count from here.
inline constexpr UINT WM_USER = 0x0400;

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
