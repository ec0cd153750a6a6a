// The volume list dialog: one line per volume of the selected tape, and the
// commands that open file list windows on them and close them all.
#include "catalogue_windows/volume_list_dialog.h"

#include <cstdint>
#include <string>

#include "catalogue/records.h"
#include "catalogue/tables.h"
#include "catalogue/thousands.h"
#include "catalogue_files/file_commands.h"
#include "catalogue_files/program_state.h"
#include "catalogue_windows/file_list_layout.h"
#include "catalogue_windows/file_list_table.h"
#include "catalogue_windows/windows_state.h"
#include "catalogue_windows/resources/resource_ids.h"
#include "catalogue_windows/search_dialog.h"
#include "platform/window/window_layer.h"

namespace {

// Runs the dialog for one tape: initialisation stores the tape index in selectedTape, checks it,
// then writes the title and one list line per volume. From then on commands find their tape
// through SelectedTape(), which does no range check and relies on the one in OnInitDialog. Opening
// a volume claims a slot in the shared fileListTable and creates a window owned by the main
// window, so the listing can outlive the dialog.
const TapeRecord& SelectedTape() { return tapeTable[selectedTape]; }

std::string DialogTitle(const TapeRecord& tape) {
  return "Tape # " + std::to_string(selectedTape) + ",  " + FieldText(tape.label) + ",  " +
         ThousandsText(tape.bytesTotal) + " bytes total,  in " + std::to_string(tape.volumeCount) +
         " Volumes";
}

// Tabs separate the columns; date, time and version share one. Volume numbers are stored from 0
// and shown from 1, so number 0 gives "1\tFull backup\t12-31-99,  10:15 PM,  5.0\t1,234,567".
std::string VolumeLine(const VolumeRecord& volume) {
  return std::to_string(volume.number + 1) + "\t" + FieldText(volume.title) + "\t" +
         FieldText(volume.createdDate) + ",  " + FieldText(volume.createdTime) + ",  " +
         FieldText(volume.version) + "\t" + ThousandsText(volume.size);
}

void FillVolumeList(HWND dialog, const TapeRecord& tape) {
  static const int kTabStops[] = {12, 175, 280, 400};
  SendDlgItemMessage(dialog, IDC_VOLUME_LIST, LB_RESETCONTENT, 0, 0);
  SendDlgItemMessage(dialog, IDC_VOLUME_LIST, LB_SETTABSTOPS, 4, ToLParam(kTabStops));
  const VolumeRecord* volumes = tape.volumes;
  // Lines are added in table order, and OpenSelectedVolume uses the line index as the volume
  // index. A sorted list box would open the wrong volumes.
  for (int i = 0; i < tape.volumeCount; ++i) {
    const std::string line = VolumeLine(volumes[i]);
    SendDlgItemMessage(dialog, IDC_VOLUME_LIST, LB_ADDSTRING, 0, ToLParam(line.c_str()));
  }
  if (tape.volumeCount > 0) {
    SetFocus(GetDlgItem(dialog, IDC_VOLUME_LIST));
    SendDlgItemMessage(dialog, IDC_VOLUME_LIST, LB_SETCURSEL, 0, 0);
  }
}

BOOL OnInitDialog(HWND dialog, LPARAM tapeIndex) {
  // Stored before anything else, since both the title and SelectedTape() read it.
  selectedTape = tapeIndex;
  // The tape list window passes its selection; anything else has no tape.
  if (tapeIndex < 0 || tapeIndex >= tapeCount || tapeTable == nullptr) {
    EndDialog(dialog, 0);
    return FALSE;
  }
  SetWindowText(dialog, DialogTitle(SelectedTape()).c_str());
  FillVolumeList(dialog, SelectedTape());
  return FALSE;  // the focus is set by the fill
}

// Frees a slot that was taken for a window that could not be made.
void ReleaseSlot(FileListSlot& slot) {
  slot.volume = nullptr;
  slot.window = nullptr;
  slot.lineCount = 0;
}

// Opens a window on the selected line, or does nothing when no line is selected or the volume has
// no entries. The slot is looked for first, so with all slots taken even an empty volume brings
// the limit warning.
void OpenSelectedVolume(HWND dialog) {
  const LRESULT line = SendDlgItemMessage(dialog, IDC_VOLUME_LIST, LB_GETCURSEL, 0, 0);
  if (line == LB_ERR || line < 0 || line >= SelectedTape().volumeCount) return;

  const int n = FindFreeFileListSlot();
  if (n < 0) {
    MessageBox(dialog, LoadText(IDS_DISPLAY_LIMIT).c_str(), LoadText(IDS_FILE_DISPLAY).c_str(),
               MB_ICONHAND | MB_OK);
    return;
  }
  VolumeRecord* volume = SelectedTape().volumes + line;
  if (volume->entryCount == 0) return;

  FileListSlot& slot = fileListTable[n];
  // The slot is filled before CreateWindow because the window procedure already receives messages
  // during that call. The slot only points into the tape's volumes and does not own them.
  slot.volume = volume;
  slot.lineCount = static_cast<int16_t>(volume->entryCount);

  RECT mainRect{};
  RECT desktop{};
  GetWindowRect(program.mainWindow, &mainRect);
  GetWindowRect(GetDesktopWindow(), &desktop);
  const CascadePoint at =
      FileListCascadePosition(mainRect.left, mainRect.bottom, desktop.bottom, n, program.searchResultsOpen);

  // While CreateWindow runs, the new window's own slot word is not set yet, so the number is left
  // on the owner first; the window gets its own copy afterwards.
  SetWindowWord(program.mainWindow, kSlotWord, static_cast<WORD>(n));
  HWND window = CreateWindow("Dir_File", "", WS_OVERLAPPEDWINDOW | WS_VSCROLL, at.x, at.y,
                             kListWindowWidth, kListWindowHeight, program.mainWindow, nullptr, program.appInstance,
                             nullptr);
  if (window == nullptr) {
    ReleaseSlot(slot);
    MessageBox(dialog, "The Dir / File display could not be opened.",
               LoadText(IDS_FILE_DISPLAY).c_str(), MB_ICONHAND | MB_OK);
    return;
  }
  slot.window = window;
  SetWindowWord(window, kSlotWord, static_cast<WORD>(n));
  // The window is created without WS_VISIBLE and would stay hidden without this call.
  ShowWindow(window, SW_SHOW);
  // Scroll positions are line indexes: 3 lines give the range 0 to 2. Volumes without entries were
  // turned away above, so the upper end is not negative here.
  SetScrollRange(window, SB_VERT, 0, slot.lineCount - 1, TRUE);
}

// The command number arrives alone in wParam, and a control's notification code in the high word
// of lParam. TRUE means handled.
BOOL OnCommand(HWND dialog, WPARAM command, LPARAM lParam) {
  switch (command) {
    case CMD_VIEW_VOLUME:
      OpenSelectedVolume(dialog);
      return TRUE;
    case IDC_VOLUME_LIST:
      // Other notifications from the list, such as a changed selection, are accepted without any
      // action.
      if (HIWORD(static_cast<DWORD>(lParam)) == LBN_DBLCLK) OpenSelectedVolume(dialog);
      return TRUE;
    case CMD_SEARCH:
      RunSearchDialog(dialog, kSearchOneTape);
      return TRUE;
    case CMD_CLEAR_LISTINGS:
      DestroyAllFileListWindows();
      return TRUE;
    case CMD_EXIT:
      EndDialog(dialog, 0);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

BOOL VOLUME_LIST_DLG_PROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog(dialog, lParam);
    case WM_COMMAND:
      return OnCommand(dialog, wParam, lParam);
    default:
      return FALSE;
  }
}
