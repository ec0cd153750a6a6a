// The window procedure of the file list windows: the slot is found through
// the window word kSlotWord, the layout comes from file_list_layout and is handed to the
// window layer at every paint.
#include "catalogue_windows/file_list_window.h"

#include <cstdio>
#include <string>

#include "catalogue/records.h"
#include "catalogue_files/dump_commands.h"
#include "catalogue_files/program_state.h"
#include "catalogue_windows/file_list_table.h"
#include "catalogue_windows/windows_state.h"
#include "catalogue_windows/resources/resource_ids.h"

namespace {

// The slot of a file list window, or null for a word that names none.
FileListSlot* SlotOf(HWND window, int* slotNumber = nullptr) {
  const WORD n = GetWindowWord(window, kSlotWord);
  if (n >= kFileListSlotCount) return nullptr;
  if (slotNumber != nullptr) *slotNumber = n;
  return &fileListTable[n];
}

LRESULT OnCreate(HWND window) {
  // The volume list dialog leaves the slot number in the tape list window's
  // word kSlotWord; the new window's own word is set by the dialog after creation,
  // and here as well so that the window knows its slot from the start.
  const WORD n = GetWindowWord(program.mainWindow, kSlotWord);
  if (n >= kFileListSlotCount) return 0;
  SetWindowWord(window, kSlotWord, n);
  fileListTable[n].firstLine = 0;
  return 0;
}

LRESULT OnDestroy(HWND window) {
  FileListSlot* slot = SlotOf(window);
  // Free the slot only if it is this window's (or its window is not yet
  // recorded, as during creation), never another window's.
  if (slot != nullptr && (slot->window == window || slot->window == nullptr)) {
    slot->volume = nullptr;
    slot->window = nullptr;
  }
  return 1;
}

void PaintEntries(HWND window, HDC context, FileListSlot& slot) {
  TEXTMETRIC systemFont{};
  GetTextMetrics(context, &systemFont);
  const LineMetrics metrics = MeasureFileListLines(systemFont);

  HFONT font = CreateFileListFont(systemFont);
  HGDIOBJ former = SelectObject(context, font);

  RECT client{};
  GetClientRect(window, &client);
  slot.linesPerPage = FileListLinesPerPage(client.bottom - client.top, metrics.lineHeight);
  ShowScrollBar(window, SB_VERT, FileListNeedsScrollBar(slot.linesPerPage, slot.lineCount));

  PaintDrawList(context, LayoutFileList(*slot.volume, slot.firstLine, client.bottom, metrics, SelectedFontWidth(context)));

  SelectObject(context, former);
  DeleteObject(font);
  SetScrollPos(window, SB_VERT, slot.firstLine, TRUE);
}

LRESULT OnPaint(HWND window) {
  int n = 0;
  FileListSlot* slot = SlotOf(window, &n);
  const bool shown = slot != nullptr && slot->volume != nullptr;
  if (shown) SetWindowText(window, FileListTitle(n, *slot->volume).c_str());

  PAINTSTRUCT paint{};
  HDC context = BeginPaint(window, &paint);
  if (shown && slot->volume->entries != nullptr) PaintEntries(window, context, *slot);
  EndPaint(window, &paint);
  return 1;
}

LRESULT OnCommand(HWND window, WPARAM command) {
  switch (command) {
    case CMD_CLOSE_WINDOW:
    case CMD_EXIT:
      DestroyWindow(window);
      break;
    case CMD_VOLUME_DUMP:
      if (FileListSlot* slot = SlotOf(window); slot != nullptr && slot->volume != nullptr) {
        WriteVolumeDump(window, slot->volume);
      }
      break;
    default:
      break;
  }
  return 1;
}

LRESULT OnVerticalScroll(HWND window, WPARAM code, LPARAM position) {
  FileListSlot* slot = SlotOf(window);
  if (slot == nullptr || slot->volume == nullptr) return 1;
  const ScrollOutcome outcome =
      ScrollFileList(slot->firstLine, slot->lineCount, slot->linesPerPage, code, LOWORD(position));
  slot->firstLine = outcome.firstLine;
  if (outcome.repaint) InvalidateRect(window, nullptr, TRUE);
  return 1;
}

}  // namespace

LineMetrics MeasureFileListLines(const TEXTMETRIC& systemFont) {
  return {systemFont.tmHeight + systemFont.tmExternalLeading, systemFont.tmAveCharWidth};
}

HFONT CreateFileListFont(const TEXTMETRIC& systemFont) {
  LOGFONT description{};
  description.lfHeight = static_cast<int>(systemFont.tmHeight * 0.95);
  description.lfWeight = FW_BOLD;
  description.lfOutPrecision = OUT_TT_ONLY_PRECIS;
  description.lfClipPrecision = CLIP_TT_ALWAYS;
  description.lfQuality = PROOF_QUALITY;
  description.lfPitchAndFamily = VARIABLE_PITCH;
  std::snprintf(description.lfFaceName, sizeof description.lfFaceName, "Arial");
  return CreateFontIndirect(&description);
}

TextWidth SelectedFontWidth(HDC context) {
  return [context](std::string_view text) {
    return static_cast<int>(LOWORD(GetTextExtent(context, text.data(), static_cast<int>(text.size()))));
  };
}

int PageKeyScrollCode(WPARAM key) {
  if (key == VK_PRIOR) return SB_PAGEUP;
  if (key == VK_NEXT) return SB_PAGEDOWN;
  return -1;
}

void PaintDrawList(HDC context, const DrawList& draw) {
  for (const TextDraw& text : draw.texts) {
    TextOut(context, text.x, text.y, text.text.data(), static_cast<int>(text.text.size()));
  }
  for (const LineDraw& line : draw.lines) {
    MoveTo(context, line.x1, line.y1);
    LineTo(context, line.x2, line.y2);
  }
}

LRESULT DIR_FILE_LIST_DLG_PROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      return OnCreate(window);
    case WM_DESTROY:
      return OnDestroy(window);
    case WM_PAINT:
      return OnPaint(window);
    case WM_COMMAND:
      return OnCommand(window, wParam);
    case WM_VSCROLL:
      return OnVerticalScroll(window, wParam, lParam);
    case WM_KEYDOWN:
      if (const int code = PageKeyScrollCode(wParam); code >= 0) return OnVerticalScroll(window, static_cast<WPARAM>(code), 0);
      return DefWindowProc(window, message, wParam, lParam);
    default:
      return DefWindowProc(window, message, wParam, lParam);
  }
}
