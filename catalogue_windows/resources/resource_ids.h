// Numbers of Zendril's controls, commands and string-table texts, shared by
// the resources and the windows that use them.
#pragma once

#include "catalogue/progress.h"
#include "catalogue_files/string_ids.h"

// Controls of the tape list window.
inline constexpr int IDC_TAPE_LIST = 101;
inline constexpr int IDC_TAPE_NOTE = 200;

// Controls of the operation dialog: its four progress lines are the ones
// catalogue/progress.h names (kProgressWhat to kProgressCount).

// Controls of the volume list dialog.
inline constexpr int IDC_VOLUME_LIST = 102;

// Controls of the search dialog.
inline constexpr int IDC_INCLUDE_DIRS = 104;
inline constexpr int IDC_SEARCH_TEXT = 200;
inline constexpr int IDC_SEARCH_DATE = 201;
inline constexpr int IDC_SEARCH_DAY = 301;
inline constexpr int IDC_SEARCH_MONTH = 302;
inline constexpr int IDC_SEARCH_YEAR = 303;
inline constexpr int IDC_DATE_SEARCH = 304;
inline constexpr int IDC_DATE_BEFORE = 305;
inline constexpr int IDC_DATE_ON = 306;
inline constexpr int IDC_DATE_AFTER = 307;

// Commands: buttons and menu items. Several are reused across windows
// (CMD_EXIT closes, CMD_SAVE_AS_LISTING writes a listing or a dump,
// CMD_EXIT_PROGRAM exits or closes), named again below for what they do.
inline constexpr int CMD_OK = 1;
inline constexpr int CMD_EXIT = 2;
inline constexpr int CMD_CLEAR_LISTINGS = 3;
inline constexpr int CMD_MOVE_UP = 9;
inline constexpr int CMD_MOVE_DOWN = 10;
inline constexpr int CMD_SEARCH = 11;
inline constexpr int CMD_SAVE_NOTE = 14;
inline constexpr int CMD_SELECT_TAPE = 16;
inline constexpr int CMD_ERASE_TAPE = 19;
inline constexpr int CMD_OPEN_TAPE_FILE = 401;
inline constexpr int CMD_OPEN_LISTING = 403;
inline constexpr int CMD_MERGE_TAPE_FILE = 404;
inline constexpr int CMD_MERGE_LISTING = 406;
inline constexpr int CMD_SAVE = 407;
inline constexpr int CMD_SAVE_AS_LISTING = 409;
inline constexpr int CMD_SAVE_AS_TAPE_FILE = 410;
inline constexpr int CMD_ERASE = 416;
inline constexpr int CMD_SEARCH_MENU = 420;
inline constexpr int CMD_EXIT_PROGRAM = 422;
inline constexpr int CMD_HELP_INDEX = 431;
inline constexpr int CMD_DATA_INFORMATION = 436;
inline constexpr int CMD_ABOUT = 437;
// The same numbers under the names of what they do in the volume list dialog
// and the file list windows.
inline constexpr int CMD_VIEW_VOLUME = CMD_SELECT_TAPE;
inline constexpr int CMD_CLOSE_WINDOW = CMD_EXIT_PROGRAM;
inline constexpr int CMD_VOLUME_DUMP = CMD_SAVE_AS_LISTING;
// ... and in the search dialog and the search results window.
inline constexpr int CMD_START_SEARCH = CMD_OK;
inline constexpr int CMD_SEARCH_RESET = CMD_SEARCH_MENU;
inline constexpr int CMD_SEARCH_AGAIN = CMD_SEARCH_MENU;
inline constexpr int CMD_SEARCH_DUMP = CMD_SAVE_AS_LISTING;
inline constexpr int CMD_CLOSE_SEARCH = CMD_EXIT_PROGRAM;

// String-table texts besides those of the file commands (string_ids.h) and
// the catalogue's limit messages (fatal_messages.h).
inline constexpr int IDS_FILE_DISPLAY = 131;
inline constexpr int IDS_PATH_TOO_LONG = 140;
inline constexpr int IDS_SEARCH_ARRAY = 161;
inline constexpr int IDS_SEARCH_FULL = 163;
inline constexpr int IDS_ERASE_WARNING = 200;
inline constexpr int IDS_DISPLAY_LIMIT = 201;
