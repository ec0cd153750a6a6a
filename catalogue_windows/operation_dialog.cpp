// The operation dialog: it turns its start parameter into a command posted
// to itself, so that the operation starts once the dialog exists, runs the
// operation inside that one command and closes when it returns.
#include "catalogue_windows/operation_dialog.h"

#include "catalogue/tables.h"
#include "catalogue_files/file_prompts.h"
#include "catalogue_files/listing_commands.h"
#include "catalogue_files/program_state.h"
#include "catalogue_files/tape_file_commands.h"
#include "catalogue_windows/resources/resource_ids.h"
#include "catalogue_windows/search_dialog.h"

namespace {

// What an operation and mode start: whether the catalogue is emptied first,
// and the command posted with its lParam.
struct OperationStart {
  int operation;
  int mode;  // -1: any
  bool emptyFirst;
  WPARAM command;
  LPARAM lParam;
};

// CMD_OPEN_TAPE_FILE carries the TapeFileReadKind, CMD_SAVE the operation.
constexpr OperationStart kStarts[] = {
    {kOperationOpen, kTapeDataFile, true, CMD_OPEN_TAPE_FILE, kReadOpen},
    {kOperationOpen, kAsciiDataFile, true, CMD_OPEN_LISTING, 0},
    {kOperationSave, kTapeDataFile, false, CMD_SAVE, kOperationSave},
    {kOperationSaveAs, kTapeDataFile, false, CMD_SAVE, kOperationSaveAs},
    {kOperationSaveAs, kAsciiDataFile, false, CMD_SAVE_AS_LISTING, 0},
    {kOperationMerge, kTapeDataFile, false, CMD_OPEN_TAPE_FILE, kReadMerge},
    {kOperationMerge, kAsciiDataFile, false, CMD_OPEN_LISTING, 0},
    {kOperationSearch, -1, false, CMD_SEARCH, 0},
    {kOperationCommandLineOpen, kTapeDataFile, true, CMD_OPEN_TAPE_FILE, kReadCommandLine},
};
constexpr int kLastOperation = kOperationCommandLineOpen;

BOOL OnInitDialog(HWND dialog, LPARAM parameter) {
  const int operation = HIWORD(static_cast<DWORD>(parameter));
  const int mode = LOWORD(static_cast<DWORD>(parameter));
  if (operation > kLastOperation) return FALSE;  // the About box
  for (const OperationStart& start : kStarts) {
    if (start.operation != operation || (start.mode != -1 && start.mode != mode)) continue;
    if (start.emptyFirst) DeleteAllTapes();
    if (operation == kOperationOpen) ForgetTapeFile();  // Open: only a file read becomes current
    PostMessage(dialog, WM_COMMAND, start.command, start.lParam);
    return FALSE;
  }
  // A combination that starts nothing would leave an invisible modal dialog
  // that nobody can close: close it at once.
  PostMessage(dialog, WM_COMMAND, CMD_EXIT, 0);
  return FALSE;
}

BOOL Finish(HWND dialog) {
  EndDialog(dialog, 0);
  return TRUE;
}

BOOL OnCommand(HWND dialog, WPARAM command, LPARAM lParam) {
  switch (command) {
    case IDOK:
    case IDCANCEL:
    case IDABORT: return Finish(dialog);
    case CMD_SEARCH:
      SearchCatalogue(dialog);
      return Finish(dialog);
    case CMD_OPEN_TAPE_FILE:
      ReadTapeFile(dialog, static_cast<TapeFileReadKind>(lParam));
      return Finish(dialog);
    case CMD_OPEN_LISTING:
      ReadAsciiListing(dialog);
      return Finish(dialog);
    case CMD_SAVE:
      WriteTapeFile(dialog, lParam == kOperationSaveAs || !program.tapeFileNamed);
      return Finish(dialog);
    case CMD_SAVE_AS_LISTING:
      WriteAsciiListing(dialog, selectedTape);
      return Finish(dialog);
    default: return FALSE;
  }
}

}  // namespace

BOOL GENERAL_DLG_PROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: return OnInitDialog(dialog, lParam);
    case WM_COMMAND: return OnCommand(dialog, wParam, lParam);
    default: return FALSE;
  }
}

void RunOperationDialog(HWND owner, int operation, int mode) {
  DialogBoxParam(program.appInstance, "General_Dlg", owner, GENERAL_DLG_PROC,
                 MAKELONG(static_cast<WORD>(mode), static_cast<WORD>(operation)));
}
