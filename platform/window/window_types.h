// Basic types of the window layer: handles, the message parameters and the
// small geometry records. Messages keep a 16-bit wParam and a 32-bit lParam.
#pragma once

#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint16_t;
using BOOL = int;
using WPARAM = std::uint16_t;
using LPARAM = std::int32_t;
using LRESULT = std::int32_t;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// Handles are opaque pointers to objects that only the layer defines.
struct WindowObject;
struct InstanceObject;
struct MenuObject;
struct DeviceContextObject;
struct GdiObject;
struct IconObject;
struct CursorObject;

using HWND = WindowObject*;
using HINSTANCE = InstanceObject*;
using HMENU = MenuObject*;
using HDC = DeviceContextObject*;
using HGDIOBJ = GdiObject*;
using HFONT = GdiObject*;
using HBRUSH = GdiObject*;
using HPEN = GdiObject*;
using HICON = IconObject*;
using HCURSOR = CursorObject*;

constexpr WORD LOWORD(DWORD value) { return static_cast<WORD>(value & 0xFFFF); }
constexpr WORD HIWORD(DWORD value) { return static_cast<WORD>((value >> 16) & 0xFFFF); }
constexpr LPARAM MAKELONG(WORD low, WORD high) {
  return static_cast<LPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}

struct POINT {
  int x;
  int y;
};

struct RECT {
  int left;
  int top;
  int right;
  int bottom;
};
