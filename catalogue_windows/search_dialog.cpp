// The search dialog: its date stepping, Reset, Start Search and Close, and
// the search that the operation dialog runs for it.
#include "catalogue_windows/search_dialog.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "catalogue/tables.h"
#include "catalogue_files/file_commands.h"
#include "catalogue_files/program_state.h"
#include "catalogue_files/show_message.h"
#include "catalogue_windows/operation_dialog.h"
#include "catalogue_windows/resources/resource_ids.h"
#include "catalogue_search/catalogue_search.h"
#include "catalogue_windows/search_results_layout.h"

// Lets the user set up a search, runs it and opens a window with the hits. The shared
// searchCriteria carries everything: Reset fills it, the arrows step its date, and ReadCriteria
// takes in the text and the check boxes when a search starts. StartSearch allocates searchArray
// before it runs the operation dialog, where SearchCatalogue does the work and leaves the counts
// that decide whether a results window opens. That window shows rows of the array, so Close keeps
// the array while the window is open.
const std::uint8_t daysInMonth[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

namespace {

// The years the date steps through: four digits, so that dateText fits.
constexpr int kFirstSearchYear = 1900;
constexpr int kLastSearchYear = 2099;

// Reset reads the scope from its low word; StartSearch passes the whole value to the operation
// dialog.
LPARAM dialogParameter = 0;  // the init parameter, handed on to the search

void FormatDateText() {
  SearchCriteria& c = searchCriteria;
  // Within the years the dialog steps through the text has 10 characters.
  char text[32];
  // Zero padding keeps the width fixed: month 3 and day 7 start the text as 03/07.
  std::snprintf(text, sizeof text, "%02i/%02i/%04i", c.month, c.day, c.year);
  std::snprintf(c.dateText, sizeof c.dateText, "%.10s", text);
}

void SetSearchAgainItem(UINT state) {
  if (program.searchResultsWindow == nullptr) return;
  EnableMenuItem(GetMenu(program.searchResultsWindow), CMD_SEARCH_AGAIN, MF_BYCOMMAND | state);
  // EnableMenuItem changes the item's state but does not repaint the menu bar, so the bar is
  // redrawn here.
  DrawMenuBar(program.searchResultsWindow);
}

BOOL OnInitDialog(HWND dialog, LPARAM parameter) {
  dialogParameter = parameter;
  searchDialogWindow = dialog;
  SetSearchAgainItem(MF_ENABLED);
  // Posted, not sent, so that Reset runs from the message loop once initialisation is over. It
  // also clears what the last search left in the criteria.
  PostMessage(dialog, WM_COMMAND, CMD_SEARCH_RESET, 0);
  return FALSE;  // the focus is set by the reset
}

// One arrow of a date scroll bar: the upper adds one, the lower takes one.
BOOL OnVerticalScroll(HWND dialog, WPARAM code, LPARAM lParam) {
  int delta = 0;
  if (code == SB_LINEUP) delta = 1;
  else if (code == SB_LINEDOWN) delta = -1;
  else return FALSE;
  SearchCriteria& c = searchCriteria;
  // The high word of lParam is matched against the control numbers, so one handler serves the
  // three scroll bars.
  switch (HIWORD(static_cast<DWORD>(lParam))) {
    // Day and month may leave their range by one here; NormaliseSearchDate below wraps them before
    // the date is shown.
    case IDC_SEARCH_DAY: c.day = static_cast<std::uint8_t>(c.day + delta); break;
    case IDC_SEARCH_MONTH: c.month = static_cast<std::uint8_t>(c.month + delta); break;
    case IDC_SEARCH_YEAR:
      // A step past the years whose text fits does nothing.
      if (c.year + delta >= kFirstSearchYear && c.year + delta <= kLastSearchYear) {
        c.year = static_cast<std::int16_t>(c.year + delta);
      }
      break;
    default: return FALSE;
  }
  SetDlgItemText(dialog, IDC_SEARCH_DATE, NormaliseSearchDate());
  return TRUE;
}

BOOL Reset(HWND dialog) {
  SetFocus(GetDlgItem(dialog, IDC_SEARCH_TEXT));
  // This clears the scope flag and the date too, so both are set again below, before the flags are
  // copied to the buttons.
  std::memset(&searchCriteria, 0, sizeof searchCriteria);
  // The scope is 1 for all tapes; with 3, for one tape, kAllTapes stays clear.
  if (LOWORD(static_cast<DWORD>(dialogParameter)) == kSearchAllTapes) {
    searchCriteria.flags |= kAllTapes;
  }
  searchCriteria.flags |= kDateBefore;
  SetDlgItemText(dialog, IDC_SEARCH_TEXT, "");
  SetDlgItemText(dialog, IDC_SEARCH_DATE, SetSearchDateToday());
  const std::uint8_t flags = searchCriteria.flags;
  CheckDlgButton(dialog, IDC_DATE_SEARCH, (flags & kDateSearch) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, IDC_DATE_BEFORE, (flags & kDateBefore) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, IDC_DATE_ON, (flags & kDateOn) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, IDC_DATE_AFTER, (flags & kDateAfter) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, IDC_INCLUDE_DIRS, (flags & kIncludeDirs) ? BST_CHECKED : BST_UNCHECKED);
  return TRUE;
}

// Rewrites the flags that the controls decide and leaves kAllTapes as Reset set it. The date is
// not read, because the arrows already keep it in searchCriteria.
void ReadCriteria(HWND dialog) {
  SearchCriteria& c = searchCriteria;
  GetDlgItemText(dialog, IDC_SEARCH_TEXT, c.text, sizeof c.text);
  FoldSearchText(c.text);
  auto set = [&c](std::uint8_t bit, bool on) {
    c.flags = static_cast<std::uint8_t>(on ? (c.flags | bit) : (c.flags & ~bit));
  };
  set(kNameSearch, c.text[0] != '\0');
  set(kIncludeDirs, IsDlgButtonChecked(dialog, IDC_INCLUDE_DIRS) != 0);
  set(kDateSearch, IsDlgButtonChecked(dialog, IDC_DATE_SEARCH) != 0);
  set(kDateBefore, IsDlgButtonChecked(dialog, IDC_DATE_BEFORE) != 0);
  set(kDateOn, IsDlgButtonChecked(dialog, IDC_DATE_ON) != 0);
  set(kDateAfter, IsDlgButtonChecked(dialog, IDC_DATE_AFTER) != 0);
}

void OpenResultsWindow() {
  // Set before CreateWindow, since a window's procedure gets messages before that call returns; it
  // is taken back below if creation fails.
  program.searchResultsOpen = true;
  NormaliseSearchDate();
  const std::string title = SearchResultsTitle(searchCriteria, searchHitCount);
  RECT main{};
  GetWindowRect(program.mainWindow, &main);
  program.searchResultsWindow =
      CreateWindow("Search_File", title.c_str(), WS_OVERLAPPEDWINDOW | WS_VSCROLL, main.left,
                   main.bottom, kListWindowWidth, kListWindowHeight, nullptr, nullptr, program.appInstance,
                   nullptr);
  if (program.searchResultsWindow == nullptr) {
    program.searchResultsOpen = false;
    return;
  }
  ShowWindow(program.searchResultsWindow, SW_SHOW);
  // Scroll positions are row indices: 40 rows give the range 0 to 39.
  SetScrollRange(program.searchResultsWindow, SB_VERT, 0, searchRowCount - 1, TRUE);
}

BOOL StartSearch(HWND dialog) {
  // Nothing to search for: the results of the last search stay as they are.
  ReadCriteria(dialog);
  // Without a text or a date search the dialog simply stays open.
  if (!(searchCriteria.flags & (kNameSearch | kDateSearch))) return TRUE;
  // SendMessage returns only after the old window has handled the command, so this happens before
  // the rows it shows are freed.
  if (program.searchResultsOpen) SendMessage(program.searchResultsWindow, WM_COMMAND, CMD_EXIT, 0);
  if (!program.searchResultsOpen) FreeSearchArray();  // left by a search that found nothing
  if (!AllocSearchArray()) {
    ShowMessage(IDS_SEARCH_ARRAY, "", nullptr, nullptr, nullptr, MB_OK);
    searchDialogWindow = nullptr;
    EndDialog(dialog, 0);
    return TRUE;
  }

  // The call is modal: when it returns, the operation dialog has closed and the counts can be
  // read.
  DialogBoxParam(program.appInstance, "General_Dlg", dialog, GENERAL_DLG_PROC, dialogParameter);
  if (searchRowCount == 0) return TRUE;
  OpenResultsWindow();
  // A full array stops the search early: say so, rather than let the
  // window pass for every hit there is.
  if (program.searchResultsOpen && searchArrayFull) {
    const std::string count = std::to_string(searchHitCount);
    ShowMessage(IDS_SEARCH_FULL, count.c_str(), " hits, because the search array is full.",
                nullptr, program.appName, MB_OK | MB_ICONINFORMATION);
  }
  return TRUE;
}

// Search Again is greyed here and enabled in OnInitDialog, so it is offered only while this dialog
// is open.
BOOL Close(HWND dialog) {
  SetSearchAgainItem(MF_GRAYED);
  searchDialogWindow = nullptr;
  if (!program.searchResultsOpen) FreeSearchArray();
  EndDialog(dialog, 0);
  return TRUE;
}

BOOL OnCommand(HWND dialog, WPARAM command) {
  switch (command) {
    case CMD_START_SEARCH: return StartSearch(dialog);
    case CMD_EXIT:
    case CMD_CLOSE_SEARCH: return Close(dialog);
    case CMD_SEARCH_RESET: return Reset(dialog);
    default: return FALSE;
  }
}

}  // namespace

BOOL SEARCH_DLG_PROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: return OnInitDialog(dialog, lParam);
    case WM_VSCROLL: return OnVerticalScroll(dialog, wParam, lParam);
    case WM_COMMAND: return OnCommand(dialog, wParam);
    default: return FALSE;
  }
}

void RunSearchDialog(HWND owner, int scope) {
  // The scope goes into the low word and the operation, 6, into the high word: all tapes gives
  // 0x60001.
  DialogBoxParam(program.appInstance, "Search_Dlg", owner, SEARCH_DLG_PROC,
                 MAKELONG(static_cast<WORD>(scope), static_cast<WORD>(kOperationSearch)));
}

const char* SetSearchDateToday() {
  const std::time_t now = std::time(nullptr);
  // Zeroed in case localtime fails: the date is then year 1900, month 1, day 0, and the next
  // NormaliseSearchDate makes the day 31.
  std::tm today{};
  if (const std::tm* local = std::localtime(&now)) today = *local;
  searchCriteria.year = static_cast<std::int16_t>(1900 + today.tm_year);
  searchCriteria.month = static_cast<std::uint8_t>(today.tm_mon + 1);
  searchCriteria.day = static_cast<std::uint8_t>(today.tm_mday);
  FormatDateText();
  return searchCriteria.dateText;
}

// Wraps each part on its own without carrying: month 13 becomes 1 in the same year, and day 0
// becomes the last day of the same month. One subtraction is enough because the arrows move by
// one.
const char* NormaliseSearchDate() {
  SearchCriteria& c = searchCriteria;
  const bool leap = c.year % 4 == 0;
  if (c.month > 12) c.month = static_cast<std::uint8_t>(c.month - 12);
  else if (c.month == 0) c.month = 12;
  // The month has to be in range by now, as it indexes the table. Stepping from month 3, day 31 to
  // month 2 gives 31 - 28 = day 3, or day 2 in a leap year.
  const int length = (c.month == 2 && leap) ? 29 : daysInMonth[c.month];
  if (c.day > length) c.day = static_cast<std::uint8_t>(c.day - length);
  else if (c.day == 0) c.day = static_cast<std::uint8_t>(length);
  FormatDateText();
  return c.dateText;
}

void SearchCatalogue(HWND operationDialog) {
  // The results are cleared before the checks, so a search that cannot run leaves 0 rows and
  // StartSearch opens no window.
  searchRowCount = 0;
  searchHitCount = 0;
  searchArrayFull = false;
  if (tapeTable == nullptr || tapeCount <= 0 || searchArray == nullptr) return;
  // The operation dialog's template is hidden, so it is shown here, once there is something to
  // search.
  ShowWindow(operationDialog, SW_SHOW);
  DialogProgress progress(operationDialog);
  const SearchOutcome outcome =
      SearchTables(searchCriteria, selectedTape, searchArray, kSearchArrayRows, progress);
  searchRowCount = static_cast<std::int16_t>(outcome.rowCount);
  searchHitCount = static_cast<std::int16_t>(outcome.hitCount);
  searchArrayFull = outcome.arrayFull;
}
