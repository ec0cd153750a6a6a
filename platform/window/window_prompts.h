// The prompts of the layer: message boxes (with line breaks and tab columns)
// and the file dialog over Qt's own QFileDialog. Both are modal.
#pragma once

#include "platform/window/window_dialogs.h"
#include "platform/window/window_types.h"

inline constexpr UINT MB_OK = 0x0000;
inline constexpr UINT MB_OKCANCEL = 0x0001;
inline constexpr UINT MB_YESNOCANCEL = 0x0003;
inline constexpr UINT MB_YESNO = 0x0004;
inline constexpr UINT MB_ICONHAND = 0x0010;
inline constexpr UINT MB_ICONERROR = MB_ICONHAND;
inline constexpr UINT MB_ICONQUESTION = 0x0020;
inline constexpr UINT MB_ICONEXCLAMATION = 0x0030;
inline constexpr UINT MB_ICONASTERISK = 0x0040;
inline constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr UINT MB_DEFBUTTON2 = 0x0100;
inline constexpr UINT MB_SYSTEMMODAL = 0x1000;

// A modal message box over `owner` (null: none), its first button the
// default (the second with MB_DEFBUTTON2). "\n" breaks lines, "\t" moves to the next tab column (every 8
// average character widths). A null caption shows "Error". Returns IDOK,
// IDCANCEL, IDYES or IDNO; Esc or closing it answers Cancel where there is
// a Cancel button, or the only answer. Other windows keep getting their
// messages meanwhile, except under MB_SYSTEMMODAL (the fatal exit's box).
int MessageBox(HWND owner, const char* text, const char* caption, UINT style);

inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;  // there is no read-only box to hide
inline constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;

// The hook of the file dialog; accepted and ignored.
using FileDialogHook = UINT (*)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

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
// only with OFN_FILEMUSTEXIST. A missing directory or file, and a name too
// long for the buffers, are said in a message box and the dialog stays
// open. TRUE when a name was chosen; Cancel returns FALSE with the buffers
// untouched. Without OFN_NOCHANGEDIR the chosen directory becomes the
// current directory, where the next prompt opens.
BOOL GetOpenFileName(OPENFILENAME* dialog);
