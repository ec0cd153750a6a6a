// Zendril's resource module: the dialog templates of the tape list window,
// the operation dialog, the About box, the volume list dialog and the search
// dialog; the menus of the tape list window, the file list windows and the
// search results window; the string table; the three icons.
#include "catalogue_windows/resources/resources.h"

#include "catalogue/fatal_messages.h"
#include "catalogue_files/file_command_strings.h"
#include "catalogue_files/file_prompts.h"
#include "catalogue_windows/resources/icons.h"
#include "catalogue_windows/resources/resource_ids.h"

namespace {

// Describes the program's user interface as plain data and creates no window itself. A small
// function builds each dialog and menu by value, StringTable gathers the texts, and BuildModule
// puts them together with the icons into one module that ZendrilResources keeps and hands out. The
// control and command numbers are the link between a template and the procedure that serves its
// window, so a number changed on one side has to change on the other. Names link them too: the
// search dialog is opened as "Search_Dlg" but named "SEARCH_DLG" here, so the lookup has to ignore
// case.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// WS_TABSTOP puts the push buttons into the Tab order; the static styles below leave it out,
// because a label takes no input.
constexpr DWORD kButton = kChild | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kCentred = kChild | SS_CENTER;
constexpr DWORD kLeft = kChild | SS_LEFT;

// The seven buttons fill one row, a unit apart: the first covers 2 to 50, the next starts at 51,
// and the last ends at 286 + 47 = 333, level with the right edge of the list (2 + 331). Widening
// one means moving those after it.
DialogTemplate TapeListDialog() {
  // WS_VISIBLE is not among the styles, so the window stays hidden until code shows it.
  return {"TAPE_LIST_DLG",
          WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX |
              DS_ABSALIGN,
          10, 31, 335, 100, "Zendril", "Zendril", "", 9, "Arial",
          {
              {"LISTBOX", "", IDC_TAPE_LIST,
               kChild | WS_TABSTOP | LBS_NOTIFY | LBS_USETABSTOPS | WS_VSCROLL | WS_BORDER, 2, 1,
               331, 77},
              {"EDIT", "", IDC_TAPE_NOTE, kChild | WS_TABSTOP | WS_BORDER | ES_LEFT | ES_AUTOHSCROLL,
               2, 74, 331, 12},
              {"BUTTON", "&Str Search", CMD_SEARCH, kButton, 2, 87, 48, 12},
              {"BUTTON", "&Erase Tape", CMD_ERASE_TAPE, kButton, 51, 87, 48, 12},
              {"BUTTON", "Save &Note", CMD_SAVE_NOTE, kButton, 100, 87, 47, 12},
              {"BUTTON", "Move &Up", CMD_MOVE_UP, kButton, 148, 87, 44, 12},
              {"BUTTON", "Move &Dn", CMD_MOVE_DOWN, kButton, 193, 87, 44, 12},
              {"BUTTON", "Select &Tape", CMD_SELECT_TAPE, kButton, 238, 87, 47, 12},
              {"BUTTON", "E&xit Prog", CMD_EXIT, kButton, 286, 87, 47, 12},
          }};
}

// Shown hidden: each operation shows it once it is past its file-name prompt.
DialogTemplate OperationDialog() {
  // The four lines start empty and are filled through their kProgress numbers while an operation
  // runs. There is no button and no system menu, so the template itself offers the user no control
  // for closing the dialog.
  return {"GENERAL_DLG", WS_POPUP | WS_CAPTION | WS_THICKFRAME, 42, 55, 198, 64, nullptr,
          nullptr, "", 9, "Arial",
          {
              {"STATIC", "", kProgressWhat, kCentred, 3, 6, 190, 10},
              {"STATIC", "", kProgressTape, kCentred, 3, 20, 193, 10},
              {"STATIC", "", kProgressVolume, kCentred, 5, 34, 188, 10},
              {"STATIC", "", kProgressCount, kCentred, 4, 48, 189, 10},
          }};
}

// Unlike the operation dialog, which the same procedure serves, this one has WS_VISIBLE and
// appears at once. Its texts are fixed, so they all carry -1 as their number: no code needs to
// address them.
DialogTemplate AboutBox() {
  // In the two SS_ICON controls the text is the name of an icon in the module, not a caption.
  // "Zendril" there must match the icon's name in BuildModule.
  return {"ABOUT", WS_POPUP | WS_VISIBLE | WS_BORDER | WS_THICKFRAME, 20, 45, 180, 128, nullptr,
          nullptr, nullptr, 10, "Arial",
          {
              {"STATIC", "Zendril", -1, kChild | SS_ICON, 8, 6, 18, 20},
              {"STATIC", "Zendril", -1, kChild | SS_ICON, 154, 7, 18, 20},
              {"STATIC", "Zendril", -1, kCentred, 30, 8, 120, 10},
              {"STATIC", "Tape Catalogue", -1, kCentred, 30, 20, 120, 10},
              {"STATIC", "Version 1.0", -1, kCentred, 30, 34, 120, 10},
              {"STATIC", "Keeps the tapes, volumes, directories", -1, kCentred, 10, 52, 160, 10},
              {"STATIC", "and files of your backup tapes,", -1, kCentred, 10, 63, 160, 10},
              {"STATIC", "read from Keldorin tape listings.", -1, kCentred, 10, 74, 160, 10},
              {"STATIC", "Help - Index on the Help/Info menu", -1, kCentred, 10, 92, 160, 10},
              {"BUTTON", "OK", CMD_OK, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 58, 113, 60, 12},
          }};
}

// The four labels at the end head the columns of the list below them. LBS_USETABSTOPS makes the
// list expand tab characters in its rows, so the x positions 3, 16, 172 and 276 have to agree with
// the tab stops the list is given.
DialogTemplate VolumeListDialog() {
  // View sends CMD_VIEW_VOLUME, which is the same number 16 as Select Tape in the tape list
  // window; the window that receives it decides what it means.
  return {"VOLUME_LIST_DLG", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_ABSALIGN, 10,
          22, 335, 104, nullptr, nullptr, "", 9, "Arial",
          {
              {"LISTBOX", "", IDC_VOLUME_LIST,
               kChild | WS_TABSTOP | LBS_NOTIFY | LBS_USETABSTOPS | WS_VSCROLL | WS_BORDER, 2, 10,
               331, 91},
              {"BUTTON", "&View Selected Volume", CMD_VIEW_VOLUME, kButton, 1, 91, 83, 12},
              {"BUTTON", "&Search for File", CMD_SEARCH, kButton, 85, 91, 82, 12},
              {"BUTTON", "Clear All &Listings", CMD_CLEAR_LISTINGS, kButton, 168, 91, 82, 12},
              {"BUTTON", "&Exit Volume Listing", CMD_EXIT, kButton, 252, 91, 82, 12},
              {"STATIC", "ID", -1, kLeft, 3, 1, 9, 8},
              {"STATIC", "Volume Title", -1, kLeft, 16, 1, 43, 8},
              {"STATIC", "Created Date and Time,  Ver", -1, kLeft, 172, 1, 93, 8},
              {"STATIC", "Volume Size", -1, kLeft, 276, 1, 42, 8},
          }};
}

// The date box is disabled and serves for display only: the date itself is kept in searchCriteria,
// the arrows change it, and the search dialog writes the new text back here.
DialogTemplate SearchDialog() {
  // BS_LEFTTEXT puts the label to the left of the box, and the automatic style lets the box toggle
  // itself, so the dialog procedure only reads its state when a search starts.
  constexpr DWORD kCheckLeft = kChild | WS_TABSTOP | BS_AUTOCHECKBOX | BS_LEFTTEXT;
  // Automatic radio buttons clear the others of their group. The group runs from Before, which has
  // WS_GROUP, up to the next control with WS_GROUP, the month arrows; without that second flag it
  // would not end there.
  constexpr DWORD kRadio = kChild | BS_AUTORADIOBUTTON;
  constexpr DWORD kArrows = kChild | SBS_VERT;
  // The date box holds a date of ten characters (a four-digit year), its
  // arrows stand under its month, day and year, and the column to its right
  // holds the whole "Include <DIR> :".
  return {"SEARCH_DLG", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 18, 20, 172, 53,
          nullptr, nullptr, "Search", 9, "Arial",
          {
              {"STATIC", "Search String :", -1, kLeft, 4, 4, 50, 8},
              {"EDIT", "", IDC_SEARCH_TEXT,
               kChild | WS_TABSTOP | WS_BORDER | ES_LEFT | ES_AUTOHSCROLL, 54, 2, 83, 12},
              {"BUTTON", "&Date Search :", IDC_DATE_SEARCH, kCheckLeft, 3, 18, 55, 8},
              {"EDIT", "", IDC_SEARCH_DATE, kChild | WS_BORDER | ES_LEFT | WS_DISABLED, 60, 16, 42,
               12},
              {"BUTTON", "&Before", IDC_DATE_BEFORE, kRadio | WS_GROUP | WS_TABSTOP, 23, 27, 35, 8},
              {"BUTTON", "&Match", IDC_DATE_ON, kRadio, 23, 35, 35, 8},
              {"BUTTON", "&After", IDC_DATE_AFTER, kRadio, 23, 43, 35, 8},
              {"SCROLLBAR", "", IDC_SEARCH_MONTH, kArrows | WS_GROUP, 60, 29, 10, 22},
              {"SCROLLBAR", "", IDC_SEARCH_DAY, kArrows, 72, 29, 10, 22},
              {"SCROLLBAR", "", IDC_SEARCH_YEAR, kArrows, 88, 29, 10, 22},
              {"BUTTON", "&Include <DIR> :", IDC_INCLUDE_DIRS, kCheckLeft, 106, 16, 62, 8},
              {"BUTTON", "&Start Search", CMD_START_SEARCH, kButton, 106, 26, 62, 12},
              {"BUTTON", "Done / E&xit", CMD_EXIT, kButton, 106, 39, 62, 12},
          }};
}

// A separator has no text and command 0, so it has nothing to send.
MenuItemTemplate Separator() { return {nullptr, 0, MF_SEPARATOR, {}}; }

// Entries with MF_POPUP carry 0 and only open their children; the leaves carry the commands. Save
// Note, Move Up and Move Dn send the same numbers as the buttons of the tape list window, but
// Erase, Search and Exit do not: Search is 420 here and 11 on the button. The window has to handle
// both numbers.
MenuTemplate TapeListMenu() {
  return {"ZENDRIL",
          {
              {"&File",
               0,
               MF_POPUP,
               {
                   {"&Open...",
                    0,
                    MF_POPUP,
                    {{"&Tape Data File", CMD_OPEN_TAPE_FILE, MF_STRING, {}},
                     {"&ASCII Data File", CMD_OPEN_LISTING, MF_STRING, {}}}},
                   {"&Merge...",
                    0,
                    MF_POPUP,
                    {{"Tape Data File", CMD_MERGE_TAPE_FILE, MF_STRING, {}},
                     {"&ASCII Data File", CMD_MERGE_LISTING, MF_STRING, {}}}},
                   {"&Save", CMD_SAVE, MF_STRING, {}},
                   {"&Save as...",
                    0,
                    MF_POPUP,
                    {{"&Tape Data File", CMD_SAVE_AS_TAPE_FILE, MF_STRING, {}},
                     {"&ASCII Data File", CMD_SAVE_AS_LISTING, MF_STRING, {}}}},
                   Separator(),
                   {"E&xit", CMD_EXIT_PROGRAM, MF_STRING, {}},
               }},
              {"&Erase", CMD_ERASE, MF_STRING, {}},
              {"&Search", CMD_SEARCH_MENU, MF_STRING, {}},
              {"Save &Note", CMD_SAVE_NOTE, MF_STRING, {}},
              {"Move &Up", CMD_MOVE_UP, MF_STRING, {}},
              {"Move &Dn", CMD_MOVE_DOWN, MF_STRING, {}},
              {"E&xit Prog", CMD_EXIT_PROGRAM, MF_STRING, {}},
              {"&Help/Info",
               0,
               MF_POPUP | MF_HELP,
               {
                   {"&Help - Index", CMD_HELP_INDEX, MF_STRING, {}},
                   Separator(),
                   {"&Data Information", CMD_DATA_INFORMATION, MF_STRING, {}},
                   Separator(),
                   {"&About Program", CMD_ABOUT, MF_STRING, {}},
               }},
          }};
}

// Both commands are second names for numbers of the main menu: Close Window is 422, which leaves
// the program when the tape list menu sends it, and the volume dump is 409. A handler for one kind
// of window must not be reused for another without checking this.
MenuTemplate FileListMenu() {
  return {"DIR_FILE",
          {
              {"Close &Window", CMD_CLOSE_WINDOW, MF_STRING, {}},
              {"&ASCII Volume File", CMD_VOLUME_DUMP, MF_STRING, {}},
          }};
}

// The search dialog enables and greys Search Again through its command number, CMD_SEARCH_AGAIN,
// so the item has to keep that number wherever it stands in the menu.
MenuTemplate SearchResultsMenu() {
  return {"SEARCH_FILE",
          {
              {"Searc&h Again", CMD_SEARCH_AGAIN, MF_STRING, {}},
              {"&ASCII Search File", CMD_SEARCH_DUMP, MF_STRING, {}},
              {"Close &Window", CMD_CLOSE_WINDOW, MF_STRING, {}},
          }};
}

// Three sources go into one table: the file commands' texts, the window texts written here, and
// the catalogue's messages. They share one range of numbers, so a new text needs a number that
// none of the three uses.
std::vector<StringTemplate> StringTable() {
  // The file commands' texts, from the one place they are written.
  std::vector<StringTemplate> strings = FileCommandStrings();
  // The text for IDS_SEARCH_FULL ends in a space because it is only the start of a sentence:
  // StartSearch supplies the number of hits and the rest.
  strings.insert(strings.end(), {
      {IDS_FILE_DISPLAY, "Dir / File Display"},
      {IDS_PATH_TOO_LONG,
       "The file name on the command line is longer than the file system takes,\n"
       "so no Tape Data File was opened:\n"},
      {IDS_SEARCH_ARRAY, "Error Creating Search Array\nExiting Search"},
      {IDS_SEARCH_FULL, "The search stopped after "},
      {IDS_ERASE_WARNING, "Warning\n  Delete Tape Listing from Memory"},
      {IDS_DISPLAY_LIMIT, "Warning\n  Dir / File displays are limited to 16"},
  });
  // The catalogue's limit and allocation messages, from the one place they
  // are written.
  for (int id = kMsgTooManyTapes; id <= kMsgStringBlock; ++id) {
    // The loop tries each number from the first message to the last, both included. A number
    // without a text gives null and is left out, so gaps in the range do no harm.
    if (const char* text = FatalMessageText(id)) strings.push_back({static_cast<UINT>(id), text});
  }
  return strings;
}

// The braces follow the member order of ResourceModule: dialogs, menus, strings, icons. The order
// within a list is free as far as lookup by name goes, but the names must stay as the windows ask
// for them.
ResourceModule BuildModule() {
  return {
      {TapeListDialog(), OperationDialog(), AboutBox(), VolumeListDialog(), SearchDialog()},
      {TapeListMenu(), FileListMenu(), SearchResultsMenu()},
      StringTable(),
      {{"Zendril", nullptr, kZendrilIcon}, {"Dir_File", nullptr, kDirFileIcon}, {"Search", nullptr, kSearchIcon}},
  };
}

}  // namespace

// The module is built on the first call, and later calls return the same object. The reference
// stays valid until the program ends, so callers may keep it and must not free it.
const ResourceModule& ZendrilResources() {
  static const ResourceModule module = BuildModule();
  return module;
}
