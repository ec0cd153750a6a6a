// Dialogs from templates in dialog units, modeless and modal, and the calls
// on a dialog's items.
#pragma once

#include "platform/window/window_types.h"

// A dialog procedure: TRUE when it handled the message.
using DialogProcedure = BOOL (*)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Commands of dialog buttons and answers of message boxes.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// A template style: the position is on the screen, not in the owner's
// client area.
inline constexpr DWORD DS_ABSALIGN = 0x0001;

// Sent to the dialog procedure before CreateDialog or DialogBoxParam shows
// the dialog (lParam: DialogBoxParam's `param`); TRUE puts the focus on the
// first item with WS_TABSTOP.
inline constexpr UINT WM_INITDIALOG = 0x0110;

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
// Ends a modal dialog with `result` (its loop returns once the current
// message is handled); a modeless dialog is hidden.
void EndDialog(HWND dialog, int result);

HWND GetDlgItem(HWND dialog, int id);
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
