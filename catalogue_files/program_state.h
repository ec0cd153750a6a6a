// The program-wide state that the windows and the file commands share:
// the instance, the main window, the current Tape Data File, the last
// listing file chosen and the search results window. One record, so that
// what the program keeps between commands is seen in one place and a test
// fixture can put all of it back at once. The catalogue and the search keep
// their own records (CatalogueState in catalogue/tables.h, SearchState in
// catalogue_search/catalogue_search.h), each written through its owner's
// operations and put back by its own reset; ProgramState names them.
#pragma once

#include <cstdint>

#include "catalogue/tables.h"
#include "catalogue_search/catalogue_search.h"
#include "platform/files/file_stamp.h"
#include "platform/window/window_types.h"

// The longest file name and whole path that the file system takes (255 and
// 4,095 bytes), each with its NUL.
inline constexpr int kFileNameSize = 256;
inline constexpr int kFilePathSize = 4096;

struct ProgramState {
  HINSTANCE appInstance = nullptr;
  HWND mainWindow = nullptr;  // the tape list window
  char appName[20] = "";
  char tapeFileTitle[kFileNameSize] = "";  // the current Tape Data File
  char tapeFilePath[kFilePathSize] = "";
  char listFileTitle[kFileNameSize] = "";  // the last listing file chosen
  char listFilePath[kFilePathSize] = "";
  bool tapeFileNamed = false;  // Save writes tapeFilePath without asking
  FileStamp tapeFileStamp;     // tapeFilePath when last read or written
  bool searchResultsOpen = false;
  HWND searchResultsWindow = nullptr;

  // The layers' own records below the file commands.
  static inline CatalogueState& catalogue = catalogueState;
  static inline SearchState& search = searchState;
};

extern ProgramState program;

// Puts the program back as it starts, for the test fixtures: an empty
// record, and the catalogue and the search put back by their own resets
// (ResetCatalogue, ResetSearch). Windows are the caller's to destroy first;
// the catalogue's hooks stay as they were.
void ResetProgramState();
