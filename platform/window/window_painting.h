// Painting: device contexts over a QPainter during a window's WM_PAINT,
// stock objects and fonts, text metrics, text and lines, invalidation.
#pragma once

#include "platform/window/window_types.h"

// Stock objects; never freed, DeleteObject on one does nothing.
inline constexpr int WHITE_BRUSH = 0;
inline constexpr int SYSTEM_FONT = 13;
HGDIOBJ GetStockObject(int object);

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

inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_BOLD = 700;
// Asked for by the program; Qt's font matching needs none of them.
inline constexpr BYTE OUT_TT_ONLY_PRECIS = 7;
inline constexpr BYTE CLIP_TT_ALWAYS = 0x20;
inline constexpr BYTE PROOF_QUALITY = 2;
inline constexpr BYTE VARIABLE_PITCH = 2;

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

// Sent when the window's client area is to be painted (its class's brush
// already filled in); the procedure paints between BeginPaint and EndPaint.
inline constexpr UINT WM_PAINT = 0x000F;

// Only during the window's WM_PAINT: a context that paints on the window,
// its font the system font, black text on white, a black pen. Outside a
// paint it returns a context that draws nothing but can still measure.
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
// ("Arial" is Liberation Sans; none: Liberation Sans). Null on an empty
// description pointer.
HFONT CreateFontIndirect(const LOGFONT* font);
// Selects a font into the context; returns the one it replaces (null for
// anything that is not a font).
HGDIOBJ SelectObject(HDC context, HGDIOBJ object);
// FALSE while the object is selected into a context.
BOOL DeleteObject(HGDIOBJ object);
// Draws `length` bytes of text (code page 437 → Unicode) in black on a
// white cell whose top-left is (x, y).
BOOL TextOut(HDC context, int x, int y, const char* text, int length);
// Moves the current position; returns the former one (x low word, y high word).
DWORD MoveTo(HDC context, int x, int y);
// Draws a black line from the current position to (x, y), which becomes
// the current position; the end point itself is not drawn.
BOOL LineTo(HDC context, int x, int y);
// Marks the rectangle (null: the whole client area) for repainting; the
// paint comes with the next round of events.
void InvalidateRect(HWND window, const RECT* rect, BOOL erase);
