// The tape list window: its message and command handlers, the list of
// tapes, and the Data Information box.
#include "catalogue_windows/tape_list_window.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "catalogue/tables.h"
#include "catalogue/thousands.h"
#include "catalogue_files/file_prompts.h"
#include "catalogue_files/program_state.h"
#include "catalogue_files/show_message.h"
#include "catalogue_windows/file_list_table.h"
#include "catalogue_windows/operation_dialog.h"
#include "catalogue_windows/resources/resource_ids.h"
#include "catalogue_search/catalogue_search.h"
#include "catalogue_windows/search_dialog.h"
#include "catalogue_windows/volume_list_dialog.h"

namespace {

// Tab stops of the list, in dialog units.
constexpr int kTapeListTabStops[] = {2, 14, 100, 212, 270};
constexpr char kNoTape[] = "No Tape/File Selected";

// The most records of 118, 93 and 17 bytes that fit in 65,535 bytes: the
// "Max" column of the Data Information box.
constexpr unsigned kMaxTapeRecords = 555;
// 704 records of 93 bytes take 65,472 bytes; one more would make 65,565 and pass the limit.
constexpr unsigned kMaxVolumeRecords = 704;
// 3,855 records of 17 bytes fill the 65,535 bytes exactly.
constexpr unsigned kMaxEntryRecords = 3855;
// Counted as a fixed block whenever the search array exists, however many rows the search found.
constexpr std::uint64_t kSearchArrayBytes = 64000;

bool SearchArrayExists() { return searchArray != nullptr; }

// Decimal text of `value` with thousands separators.
void ThousandsOf(std::uint64_t value, char (&text)[32]) {
  // The largest 64-bit value has 20 digits and takes 6 separators, so 26 characters and the
  // terminator fit in the 32 bytes that InsertThousands works in.
  std::snprintf(text, sizeof text, "%" PRIu64, value);
  InsertThousands(text);
}

// The selected line of the list, which is the selected tape; -1 for none.
int Selection(HWND window) {
  return static_cast<int>(SendDlgItemMessage(window, IDC_TAPE_LIST, LB_GETCURSEL, 0, 0));
}

// The guard the commands on a selected tape share. An empty selection arrives as -1 and fails the
// lower bound, so callers need no separate test for it.
bool HasTape(int index) { return tapeTable != nullptr && index >= 0 && index < tapeCount; }

// The note of a tape as a terminated text, whatever the record holds.
void ShowNote(HWND window, int index) {
  // sizeof does not evaluate its operand, so this reads nothing through tapeTable.
  char note[sizeof tapeTable->note];
  std::memcpy(note, tapeTable[index].note, sizeof note);
  // A note that fills its whole field gives up its last byte to the terminator in this copy; the
  // record itself is unchanged.
  note[sizeof note - 1] = '\0';
  SetDlgItemText(window, IDC_TAPE_NOTE, note);
}

// The list is refilled whatever the dialog's outcome, because even an Open that fails or is
// cancelled can have emptied the catalogue.
void RunOperation(HWND window, int operation, int mode) {
  RunOperationDialog(window, operation, mode);
  FillTapeList(window);
}

// --- commands ---------------------------------------------------------------

void ExitProgram(HWND window) { PostMessage(window, WM_DESTROY, 0, 0); }

// Swaps the selected tape with its neighbour `step` away (whole records:
// the volume tables go with them).
void MoveTape(HWND window, int step) {
  const int selection = Selection(window);
  const int other = selection + step;
  // Both ends need the test. Moving the top tape up gives other = -1 and does nothing; with no
  // selection, a move down gives other = 0, a valid tape, and only the test of the selection stops
  // it.
  if (!HasTape(selection) || !HasTape(other)) return;
  // Must come before the swap, while what the open views point to is still in place.
  CloseCatalogueViews();
  SwapTapes(selection, other);
  FillTapeList(window);
}

void SaveNote(HWND window) {
  const int selection = Selection(window);
  if (!HasTape(selection)) return;
  // Zeroed and as long as the record's field, so the bytes after a short note are zero.
  // GetDlgItemText cuts a longer text to leave room for the terminator.
  char note[sizeof tapeTable->note] = {};
  GetDlgItemText(window, IDC_TAPE_NOTE, note, sizeof note);
  SetTapeNote(selection, note);
}

// Reached from the command and from a double click in the list. The tape's index travels to the
// dialog procedure as its creation parameter.
void SelectTape(HWND window) {
  const int selection = Selection(window);
  if (!HasTape(selection)) return;
  DialogBoxParam(program.appInstance, "Volume_List_Dlg", window, VOLUME_LIST_DLG_PROC, selection);
}

void EraseTape(HWND window) {
  const int selection = Selection(window);
  if (!HasTape(selection)) return;
  // Only OK goes on to the deletion; Cancel, or a box that could not be shown, leaves the
  // catalogue as it is.
  if (ShowMessage(IDS_ERASE_WARNING, "", nullptr, nullptr, nullptr, MB_OKCANCEL | MB_ICONHAND) !=
      IDOK) {
    return;
  }
  DeleteTape(selection);
  FillTapeList(window);
}

// The notification code is in the high word of lParam. Anything but a double click is taken as a
// possible change of selection and shows the note again; with no tape selected, the note field
// keeps its text.
void ListNotification(HWND window, LPARAM lParam) {
  if (HIWORD(static_cast<DWORD>(lParam)) == LBN_DBLCLK) {
    SelectTape(window);
    return;
  }
  const int selection = Selection(window);
  if (HasTape(selection)) ShowNote(window, selection);
}

void SaveAsListing(HWND window) {
  const int selection = Selection(window);
  if (!HasTape(selection)) return;
  // RunOperation carries only an operation and a mode, so the tape to export is passed through
  // this shared variable, which must be set first.
  selectedTape = selection;
  RunOperation(window, kOperationSaveAs, kAsciiDataFile);
}

void ShowDataInformation(HWND window) {
  char* block = AllocStringBlock(kStringBlockSize);
  FormatDataInformation(block, kStringBlockSize, GetFreeSpace(0));
  MessageBox(window, block, "Data Information", MB_ICONINFORMATION);
  // MessageBox returns only after the user has closed it, so the text is no longer in use here.
  FreeStringBlock(block);
}

void ShowAbout(HWND window) {
  DialogBoxParam(program.appInstance, "About", window, GENERAL_DLG_PROC, kAboutBoxParameter);
}

// Compares the whole wParam with the command numbers, so it counts on the window layer to put the
// bare number there. Returns 1 for a command it knows and 0 for others.
LRESULT OnCommand(HWND window, WPARAM command, LPARAM lParam) {
  switch (command) {
    case CMD_EXIT:
    case CMD_EXIT_PROGRAM: ExitProgram(window); break;
    case CMD_MOVE_UP: MoveTape(window, -1); break;
    case CMD_MOVE_DOWN: MoveTape(window, +1); break;
    case CMD_SEARCH:
    case CMD_SEARCH_MENU: RunSearchDialog(window, kSearchAllTapes); break;
    case CMD_SAVE_NOTE: SaveNote(window); break;
    case CMD_SELECT_TAPE: SelectTape(window); break;
    case CMD_ERASE_TAPE:
    case CMD_ERASE: EraseTape(window); break;
    case IDC_TAPE_LIST: ListNotification(window, lParam); break;
    case CMD_OPEN_TAPE_FILE: RunOperation(window, kOperationOpen, kTapeDataFile); break;
    case CMD_OPEN_LISTING: RunOperation(window, kOperationOpen, kAsciiDataFile); break;
    case CMD_MERGE_TAPE_FILE: RunOperation(window, kOperationMerge, kTapeDataFile); break;
    case CMD_MERGE_LISTING: RunOperation(window, kOperationMerge, kAsciiDataFile); break;
    case CMD_SAVE: RunOperation(window, kOperationSave, kTapeDataFile); break;
    case CMD_SAVE_AS_TAPE_FILE: RunOperation(window, kOperationSaveAs, kTapeDataFile); break;
    case CMD_SAVE_AS_LISTING: SaveAsListing(window); break;
    case CMD_HELP_INDEX: WinHelp(window, "Tape.Hlp", HELP_INDEX, 0); break;
    case CMD_DATA_INFORMATION: ShowDataInformation(window); break;
    case CMD_ABOUT: ShowAbout(window); break;
    default: return 0;
  }
  return 1;
}

// --- messages ---------------------------------------------------------------

// The initial work waits for a posted message, so that it runs once the
// window is complete.
LRESULT OnCreate(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  PostMessage(window, WM_INITDIALOG, 0, 0);
  return DefWindowProc(window, message, wParam, lParam);
}

LRESULT OnInitDialog(HWND window) {
  // A path shorter than three characters counts as no file given. Both branches end with a filled
  // list, since RunOperation fills it as well.
  if (std::strlen(program.tapeFilePath) >= 3) {
    RunOperation(window, kOperationCommandLineOpen, kTapeDataFile);
  } else {
    FillTapeList(window);
  }
  return 0;
}

// Frees the catalogue first, then sends SC_CLOSE to this same window, which reaches OnSysCommand
// and ends the message loop.
LRESULT OnDestroy(HWND window) {
  DeleteAllTapes();
  SendMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  return 1;
}

LRESULT OnSysCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // SC_CLOSE does not go on to DefWindowProc, which would answer it with WM_CLOSE; the quit
  // message alone ends the program. Other system commands keep their default handling.
  if (wParam == SC_CLOSE) {
    PostQuitMessage(0);
    return 1;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

}  // namespace

LRESULT WNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: return OnCreate(window, message, wParam, lParam);
    case WM_INITDIALOG: return OnInitDialog(window);
    case WM_COMMAND: return OnCommand(window, wParam, lParam);
    case WM_DESTROY: return OnDestroy(window);
    case WM_SYSCOMMAND: return OnSysCommand(window, message, wParam, lParam);
    default: return DefWindowProc(window, message, wParam, lParam);
  }
}

// The caller must pass a valid index; neither it nor the table is checked here.
void FormatTapeLine(char* line, std::size_t size, int index) {
  const TapeRecord& tape = tapeTable[index];
  char total[32], free[32], used[32];
  ThousandsOf(tape.bytesTotal, total);
  ThousandsOf(tape.bytesFree, free);
  ThousandsOf(tape.bytesUsed, used);
  // The five tabs match the five stops in kTapeListTabStops, so a column added here needs a stop
  // there. The precision on the label keeps the read inside its field even when no terminator is
  // stored.
  std::snprintf(line, size, "\t%d\t%.*s\t%s bytes total,  in %d Vol\t%s Free\t%s Used", index + 1,
                static_cast<int>(sizeof tape.label - 1), tape.label, total,
                static_cast<int>(tape.volumeCount), free, used);
}

void FillTapeList(HWND window) {
  // Emptied before the test for tapes, so lines of an earlier catalogue do not stay behind when
  // none is left.
  SendDlgItemMessage(window, IDC_TAPE_LIST, LB_RESETCONTENT, 0, 0);
  if (tapeTable == nullptr || tapeCount <= 0) {
    SetDlgItemText(window, IDC_TAPE_NOTE, kNoTape);
    // An Open that read no file leaves none current: the title, as at
    // start, names none.
    if (program.tapeFileTitle[0] == '\0') SetWindowText(window, "");
    return;
  }
  SendDlgItemMessage(window, IDC_TAPE_LIST, LB_SETTABSTOPS, std::size(kTapeListTabStops),
                     ToLParam(kTapeListTabStops));
  char line[160];
  for (int i = 0; i < tapeCount; ++i) {
    FormatTapeLine(line, sizeof line, i);
    SendDlgItemMessage(window, IDC_TAPE_LIST, LB_ADDSTRING, 0, ToLParam(line));
  }
  SetTitle(window, IDS_TAPE_DATA, program.tapeFileTitle);
  SetFocus(GetDlgItem(window, IDC_TAPE_LIST));
  // LB_SETCURSEL sends no selection notification, so the note has to be shown by hand. Each refill
  // selects the first tape again, whichever was selected before.
  SendDlgItemMessage(window, IDC_TAPE_LIST, LB_SETCURSEL, 0, 0);
  ShowNote(window, 0);
}

void CloseCatalogueViews() {
  // Sent, not posted, so the results window is gone before the caller changes the tables. CMD_EXIT
  // closes that window alone, while CMD_CLOSE_WINDOW would also tell the search dialog to close.
  if (program.searchResultsOpen) SendMessage(program.searchResultsWindow, WM_COMMAND, CMD_EXIT, 0);
  DestroyAllFileListWindows();
}

void FormatDataInformation(char* block, std::size_t size, std::uint64_t freeSpace) {
  std::uint64_t volumes = 0;
  std::uint64_t entries = 0;
  // The null tests sit in the loop conditions, so a missing tape table or volume table simply adds
  // nothing to the totals.
  for (int t = 0; tapeTable != nullptr && t < tapeCount; ++t) {
    const TapeRecord& tape = tapeTable[t];
    volumes += tape.volumeCount;
    for (int v = 0; tape.volumes != nullptr && v < tape.volumeCount; ++v) {
      entries += tape.volumes[v].entryCount;
    }
  }
  // Tapes are counted by the capacity of their array, unused records included; volumes and entries
  // by the records the tapes hold. Widening before the multiplication keeps the product in 64
  // bits.
  const std::uint64_t tapeBytes = static_cast<std::uint64_t>(tapeCapacity) * kTapeRecordSize;
  const std::uint64_t volumeBytes = volumes * kVolumeRecordSize;
  const std::uint64_t entryBytes = entries * kDirFileRecordSize;
  const std::uint64_t searchBytes = SearchArrayExists() ? kSearchArrayBytes : 0;
  const std::uint64_t inUse = tapeBytes + volumeBytes + entryBytes + searchBytes;
  const std::uint64_t inSystem = freeSpace + inUse;
  // With 1,000 bytes in use and 3,000 free, the system holds 4,000 and the share is 25.00%. The
  // zero test avoids a division by zero when nothing is in use and nothing is free.
  const double share = inSystem == 0 ? 0.0 : 100.0 * static_cast<double>(inUse) /
                                                  static_cast<double>(inSystem);

  char tapeText[32], volumeText[32], entryText[32], searchText[32], inUseText[32],
      inSystemText[32];
  ThousandsOf(tapeBytes, tapeText);
  ThousandsOf(volumeBytes, volumeText);
  ThousandsOf(entryBytes, entryText);
  ThousandsOf(searchBytes, searchText);
  ThousandsOf(inUse, inUseText);
  ThousandsOf(inSystem, inSystemText);
  // The tape row shows the capacity, to agree with its size column. snprintf cuts the text at
  // `size`, so a smaller block loses the last rows but stays terminated.
  std::snprintf(block, size,
                "Memory Block\tNo\tMax\tSize\n"
                "Tape Array :\t%d\t%u\t%s\n"
                "Volumes :\t%" PRIu64 "\t%u\t%s\n"
                "Dir/Files :\t%" PRIu64 "\t%u\t%s\n"
                "Search Array\t\t\t%s\n"
                "Total Memory in use\t%1.2f%%\t%s\n"
                "Total Memory in System\t\t%s",
                static_cast<int>(tapeCapacity), kMaxTapeRecords, tapeText, volumes,
                kMaxVolumeRecords, volumeText, entries, kMaxEntryRecords, entryText, searchText,
                share, inUseText, inSystemText);
}
