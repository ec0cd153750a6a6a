// The search results window's procedure: the layout comes from
// search_results_layout and is handed to the window layer at every paint.
#include "catalogue_windows/search_results_window.h"

#include "catalogue_files/dump_commands.h"
#include "catalogue_files/program_state.h"
#include "catalogue_windows/file_list_window.h"
#include "catalogue_windows/resources/resource_ids.h"
#include "catalogue_search/catalogue_search.h"
#include "catalogue_windows/search_dialog.h"
#include "catalogue_windows/search_results_layout.h"

namespace {

// Draws and scrolls the rows of the last search from shared state: searchArray, searchRowCount,
// searchFirstRow and searchRowsPerPage. Each paint measures the list font, stores how many rows
// fit and lays out the rows from the first visible one. Scroll bar messages and page keys meet in
// one handler, which relies on the row count the last paint stored, moves the first row and asks
// for a new paint. Commands close the window or pass the request on to the search dialog by
// message. Destruction frees the array, unless another window is registered as the results window.
LRESULT OnDestroy(HWND window) {
  // Only the one results window owns the array.
  if (program.searchResultsWindow == window || program.searchResultsWindow == nullptr) {
    FreeSearchArray();
    program.searchResultsWindow = nullptr;
    program.searchResultsOpen = false;
  }
  return 1;
}

void PaintRows(HWND window, HDC context) {
  TEXTMETRIC systemFont{};
  GetTextMetrics(context, &systemFont);
  const LineMetrics metrics = MeasureFileListLines(systemFont);
  HFONT font = CreateFileListFont(systemFont);
  HGDIOBJ former = SelectObject(context, font);

  RECT client{};
  GetClientRect(window, &client);
  // Kept for OnVerticalScroll, so a resized window scrolls by its new page once it has been
  // painted.
  searchRowsPerPage = SearchRowsPerPage(client.bottom, metrics.lineHeight);
  ShowScrollBar(window, SB_VERT, SearchNeedsScrollBar(searchRowsPerPage, searchRowCount));
  PaintDrawList(context, LayoutSearchResults(searchArray, searchRowCount, searchFirstRow,
                                             client.bottom, metrics, SelectedFontWidth(context)));

  // A font must not be deleted while a device context holds it, so the former one goes back first.
  SelectObject(context, former);
  DeleteObject(font);
  SetScrollPos(window, SB_VERT, searchFirstRow, TRUE);
}

LRESULT OnPaint(HWND window) {
  PAINTSTRUCT paint{};
  HDC context = BeginPaint(window, &paint);
  // BeginPaint and EndPaint run even without an array: they validate the update region, and
  // without them WM_PAINT would keep coming.
  if (searchArray != nullptr) PaintRows(window, context);
  EndPaint(window, &paint);
  return 1;
}

void CloseResults(HWND window) {
  program.searchResultsOpen = false;
  // Cleared before DestroyWindow, so OnDestroy meets a null handle; the null half of its test is
  // what still frees the array on this path.
  program.searchResultsWindow = nullptr;
  DestroyWindow(window);
}

LRESULT OnCommand(HWND window, WPARAM command) {
  switch (command) {
    case CMD_EXIT: CloseResults(window); break;
    case CMD_CLOSE_WINDOW:
      if (searchDialogWindow != nullptr) {
        // Posted rather than sent, so the dialog acts on it after this command has finished and
        // the results window is gone.
        PostMessage(searchDialogWindow, WM_COMMAND, CMD_CLOSE_SEARCH, 0);
      }
      CloseResults(window);
      break;
    case CMD_SEARCH_AGAIN:
      if (searchDialogWindow != nullptr) {
        PostMessage(searchDialogWindow, WM_COMMAND, CMD_SEARCH_RESET, 0);
      }
      break;
    case CMD_SEARCH_DUMP: WriteSearchDump(window); break;
    default: break;
  }
  return 1;
}

LRESULT OnVerticalScroll(HWND window, WPARAM code, LPARAM position) {
  const ScrollOutcome outcome = ScrollSearchResults(searchFirstRow, searchRowCount,
                                                    searchRowsPerPage, code, LOWORD(position));
  searchFirstRow = outcome.firstLine;
  if (outcome.repaint) InvalidateRect(window, nullptr, TRUE);
  return 1;
}

}  // namespace

LRESULT SEARCH_LIST_DLG_PROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      // A row left over from a longer search could lie past the end of the new rows.
      searchFirstRow = 0;
      return 0;
    case WM_DESTROY: return OnDestroy(window);
    case WM_PAINT: return OnPaint(window);
    case WM_COMMAND: return OnCommand(window, wParam);
    case WM_VSCROLL: return OnVerticalScroll(window, wParam, lParam);
    case WM_KEYDOWN:
      // A negative code means the key does not scroll. A page key takes the same path as the
      // scroll bar, with 0 for the thumb position it lacks.
      if (const int code = PageKeyScrollCode(wParam); code >= 0) return OnVerticalScroll(window, static_cast<WPARAM>(code), 0);
      return DefWindowProc(window, message, wParam, lParam);
    default: return DefWindowProc(window, message, wParam, lParam);
  }
}
