// The file list window (class "Dir_File"): one volume's directories and
// files, painted as a scrolling list, with its Close and dump commands.
#pragma once

#include "catalogue_windows/file_list_layout.h"
#include "platform/window/window_layer.h"

LRESULT DIR_FILE_LIST_DLG_PROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// What the file list font is made from: the system font's metrics of the
// paint's context.
LineMetrics MeasureFileListLines(const TEXTMETRIC& systemFont);

// The bold "Arial" font of the file list layout, made for one paint from the
// system font's metrics; the caller selects it and deletes it afterwards.
HFONT CreateFileListFont(const TEXTMETRIC& systemFont);

// Measures texts in the font selected into the context (GetTextExtent), for
// the layout's names; the context must outlive the paint's layout.
TextWidth SelectedFontWidth(HDC context);

// The scroll code that a key scrolls the list windows by: Page Up a page
// up, Page Down a page down, as their scroll bars do; -1 for other keys.
int PageKeyScrollCode(WPARAM key);

// Hands the texts and lines of a layout to the context.
void PaintDrawList(HDC context, const DrawList& draw);
