// Tests of start-up and the tape list window, run on the real window layer:
// the list lines and their columns, Move Up and Move Dn, Erase, Save Note,
// Data Information, the command-line word and Exit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/tables.h"
#include "catalogue/tests/catalogue_builder.h"
#include "catalogue_files/program_state.h"
#include "catalogue_formats/tape_data_file.h"
#include "catalogue_windows/file_list_table.h"
#include "catalogue_windows/windows_state.h"
#include "catalogue_windows/resources/resource_ids.h"
#include "catalogue_windows/resources/resources.h"
#include "catalogue_windows/tape_list_window.h"
#include "catalogue_windows/winmain.h"
#include "platform/window/window_layer.h"
#include "platform/window/window_testing.h"

namespace {

namespace wt = window_testing;
namespace fs = std::filesystem;

// The order here is total, free, used, and the tests fill it by position: {"MONDAY 1", "weekly",
// 1234567, 4294967295u, 999, {3, 0}} is a tape of 1,234,567 bytes with 999 used. An empty
// volumeEntries makes a tape without volumes.
struct TapeValues {
  const char* label;
  const char* note;
  std::uint32_t total, free, used;
  std::vector<int> volumeEntries;  // entry count of each volume
};

// Appends a tape of the given totals; its volumes, titled "<label> volume
// <v>" and otherwise blank, hold the given counts of zero entries.
void AddTape(const TapeValues& values) {
  // The number v is the count of volumes made so far, so it starts at 0: {3, 0} under the label
  // "MONDAY 1" gives "MONDAY 1 volume 0" with three entries and "MONDAY 1 volume 1" with none.
  std::vector<testing_catalogue::VolumeShape> volumes;
  for (const int count : values.volumeEntries) {
    const int v = static_cast<int>(volumes.size());
    volumes.push_back({std::string(values.label) + " volume " + std::to_string(v), 0, {}, v, "", "", "",
                       std::vector<DirFileRecord>(static_cast<std::size_t>(count))});
  }
  // The builder takes free, used, total, while TapeValues holds total, free, used. All three are
  // numbers of one type, so a swap here would still compile and show up as wrong list lines.
  testing_catalogue::AddTape(values.label, values.note, volumes, values.free, values.used, values.total);
}

// Reads the tape table itself, where Lines() reads the list box, so a test can tell a change of
// the catalogue from a change of the display. With tapeCount 0 the table is not touched, which
// matters because it is null after the last tape is erased.
std::vector<std::string> Labels() {
  std::vector<std::string> labels;
  for (int i = 0; i < tapeCount; ++i) labels.emplace_back(tapeTable[i].label);
  return labels;
}

// The index counts from 0; with nothing selected the list box answers LB_ERR, which is -1.
int Selection() {
  return static_cast<int>(SendDlgItemMessage(program.mainWindow, IDC_TAPE_LIST, LB_GETCURSEL, 0, 0));
}

// Takes a WM_QUIT left in the queue, if any; true when there was one.
bool TakeQuit() {
  // The filter runs from WM_QUIT to WM_QUIT, so other messages stay queued. PM_REMOVE takes the
  // message out, so a second call answers false until something quits again.
  MSG message{};
  return PeekMessage(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
}

// A Tape Data File of one tape without volumes.
void WriteOneTapeFile(const fs::path& path, const char* label) {
  // The count goes first and must match the number of tapes written after it. The record starts
  // zeroed, so no stray bytes reach the file, and snprintf cuts a label that is too long and still
  // ends it with a null. The stream closes on return, so the file is complete when the caller
  // opens it.
  std::ofstream out(path, std::ios::binary);
  TapeRecord tape{};
  std::snprintf(tape.label, sizeof tape.label, "%s", label);
  NoProgress quiet;
  WriteTapeCount(out, 1);
  WriteTape(out, tape, quiet);
}

// Stands in for the search results window: records the commands it gets.
std::vector<WPARAM> searchResultsCommands;
// Being a plain function, the window procedure has no test object to write to, hence the vector at
// namespace scope; SetUp empties it for each test. The whole wParam is kept, so a comparison with
// a bare command number also requires a high word of 0.
LRESULT RecordingResultsProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) searchResultsCommands.push_back(wParam);
  return DefWindowProc(window, message, wParam, lParam);
}

// Window classes are registered once for the suite, while the program state, the hooks and a
// scratch directory are made anew for each test. A test first adds its tapes or sets the
// command-line path, then calls OpenWindow, because the window's initial work reads both.
class TapeListWindowTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    instance = wt::StartInstance(ZendrilResources());
    program.appInstance = instance;
    // Other tests of this program may have registered "Dir_File" already;
    // "Zendril" is registered first, and that is the class needed here.
    RegisterZendrilClasses(instance);
    // A class of its own lets a test put a recording window in program.searchResultsWindow. It is
    // zeroed first, so the fields not set here are null or 0.
    WNDCLASS results{};
    results.lpfnWndProc = RecordingResultsProcedure;
    results.hInstance = instance;
    results.lpszClassName = "Recording_Results";
    RegisterClass(&results);
  }

  void SetUp() override {
    // The reset comes before the assignments below, which would otherwise be at its mercy. The
    // title set here is the one the tests expect in the caption, "Tape Data : TAPES.TP".
    ResetProgramState();
    program.appInstance = wt::StartInstance(ZendrilResources());
    InstallCatalogueHooks();
    std::strcpy(program.tapeFileTitle, "TAPES.TP");
    searchResultsCommands.clear();
    // The test's own name is part of the path, so two tests do not share a directory, and removing
    // it first drops files left by a run that was cut short.
    directory = fs::temp_directory_path() /
                ("tape_list_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(directory);
    fs::create_directories(directory);
  }

  void TearDown() override {
    // Handlers go first: many capture locals of the test body by reference, and those are gone by
    // now, so a late message box must not reach them. The window is destroyed while
    // program.mainWindow still names it, and the queue is drained, quit message included, before
    // the state is reset for the next test.
    wt::AnswerMessageBoxes(nullptr);
    wt::AnswerFileDialogs(nullptr);
    if (program.mainWindow != nullptr) DestroyWindow(program.mainWindow);
    wt::Pump();
    TakeQuit();
    SetCatalogueHooks(nullptr, nullptr);
    ResetProgramState();
    fs::remove_all(directory);
  }

  // Creates the tape list window as start-up does and lets its posted
  // initial work run.
  void OpenWindow() {
    // The Pump at the end matters: the list is filled, and a command-line file opened, by work
    // that creation only posts. A failed ASSERT here leaves this helper but not the test that
    // called it.
    program.mainWindow = CreateDialog(program.appInstance, "Tape_List_Dlg", nullptr, nullptr);
    ASSERT_NE(program.mainWindow, nullptr);
    ShowWindow(program.mainWindow, SW_SHOW);
    wt::Pump();
  }

  // Appends to whatever is there, so tests that loop over cases call DeleteAllTapes first. Each
  // note and number differs, which shows at once when a value comes from the wrong tape.
  void ThreeTapes() {
    AddTape({"ALPHA", "first note", 1, 2, 3, {}});
    AddTape({"BRAVO", "second note", 4, 5, 6, {}});
    AddTape({"CHARLIE", "third note", 7, 8, 9, {}});
  }

  std::vector<std::string> Lines() const { return wt::ListItems(program.mainWindow, IDC_TAPE_LIST); }

  static HINSTANCE instance;
  fs::path directory;
};

HINSTANCE TapeListWindowTest::instance = nullptr;

// Tape numbers on the lines start at 1, and an empty volume still counts, so {3, 0} reads "2 Vol".
// At most two commas are put in, before the last six and the last three digits: the largest 32-bit
// value reads 4294,967,295.
TEST_F(TapeListWindowTest, ListsOneLinePerTapeWithSeparatedCounts) {
  AddTape({"MONDAY 1", "weekly", 1234567, 4294967295u, 999, {3, 0}});
  AddTape({"TUESDAY", "", 0, 1000, 123456, {}});
  OpenWindow();

  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "\t1\tMONDAY 1\t1,234,567 bytes total,  in 2 Vol\t4294,967,295 Free\t999 Used",
                         "\t2\tTUESDAY\t0 bytes total,  in 0 Vol\t1,000 Free\t123,456 Used",
                     }));
  EXPECT_EQ(wt::Text(program.mainWindow), "Tape Data : TAPES.TP");
  EXPECT_EQ(Selection(), 0);
  EXPECT_EQ(wt::ItemText(program.mainWindow, IDC_TAPE_NOTE), "weekly");
}

// The columns of a line start at the tab stops 2, 14, 100, 212 and 270
// dialog units: ink begins just after each stop and not before it.
TEST_F(TapeListWindowTest, LineColumnsStartAtTheTabStops) {
  // Two tapes are needed because the first line is selected on opening; the columns are measured
  // on the second, which is drawn without the highlight.
  AddTape({"A", "", 1, 2, 3, {}});
  AddTape({"B", "", 1, 2, 3, {}});
  OpenWindow();
  HWND list = GetDlgItem(program.mainWindow, IDC_TAPE_LIST);
  const wt::Picture picture = wt::GrabClient(list);
  ASSERT_GT(picture.width, 0);
  // 331 dialog units across, so pixels per dialog unit:
  const RECT listRect = wt::ScreenRect(list);
  // Taken from the real width, so the test holds at other font sizes: a list 662 pixels wide gives
  // 2.0 pixels per unit, which puts the stop at 100 units at x = 200.
  const double unit = static_cast<double>(listRect.right - listRect.left) / 331.0;

  // The second line is not highlighted: find it as the last band of rows
  // that hold dark pixels inside the list's one-pixel frame.
  auto dark = [&](int x, int y) {
    // Keeps two pixels clear on each side, so the frame does not count as ink. A pixel is dark
    // when red, green and blue are each below 110, which takes in the darker part of smoothed
    // letter edges.
    if (x < 2 || y < 2 || x > picture.width - 3 || y > picture.height - 3) return false;
    const std::uint32_t p = picture.At(x, y);
    return ((p >> 16) & 0xFF) < 110 && ((p >> 8) & 0xFF) < 110 && (p & 0xFF) < 110;
  };
  // Each row with ink is entered once, from top to bottom, so the last entry is the lowest inked
  // row. With none, back() would be undefined, hence the ASSERT below.
  std::vector<int> inkRows;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      if (dark(x, y)) {
        inkRows.push_back(y);
        break;
      }
    }
  }
  ASSERT_FALSE(inkRows.empty());
  // Rows of the last band with ink (the unselected second line).
  const int bandBottom = inkRows.back();
  // Climbs as long as the row above has ink too; the blank gap between the lines stops it. With
  // ink in rows 5 to 7 and 12 to 14, the band is 12 to 14.
  int bandTop = bandBottom;
  while (std::find(inkRows.begin(), inkRows.end(), bandTop - 1) != inkRows.end()) --bandTop;
  // Both ends are included, and the range is cut to the picture, since the first stop lies so near
  // the left edge that four pixels before it can fall outside.
  auto inkInColumns = [&](int from, int to) {
    for (int x = std::max(from, 0); x <= to && x < picture.width; ++x) {
      for (int y = bandTop; y <= bandBottom; ++y) {
        if (dark(x, y)) return true;
      }
    }
    return false;
  };
  for (int stop : {2, 14, 100, 212, 270}) {
    SCOPED_TRACE("tab stop " + std::to_string(stop));
    // At 2.0 pixels per unit, the stop at 14 gives x = 28: columns 24 to 27 must be blank and ink
    // must appear somewhere in 28 to 36. The width of that second range allows for the blank space
    // to the left of a letter.
    const int x = static_cast<int>(stop * unit);
    EXPECT_FALSE(inkInColumns(x - 4, x - 1));
    EXPECT_TRUE(inkInColumns(x, x + static_cast<int>(3 * unit) + 2));
  }
}

TEST_F(TapeListWindowTest, EmptyCatalogueShowsNoTapeAndKeepsTheTitle) {
  OpenWindow();
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(wt::ItemText(program.mainWindow, IDC_TAPE_NOTE), "No Tape/File Selected");
  EXPECT_EQ(tapeCount, 0);
}

TEST_F(TapeListWindowTest, MoveUpAndDownSwapNeighboursAndSelectTheFirstTape) {
  struct Case {
    const char* name;
    int selection;
    int command;
    bool byMenu;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {"up from the first changes nothing", 0, CMD_MOVE_UP, false, {"ALPHA", "BRAVO", "CHARLIE"}},
      {"up from the second", 1, CMD_MOVE_UP, false, {"BRAVO", "ALPHA", "CHARLIE"}},
      {"up from the last, by the menu", 2, CMD_MOVE_UP, true, {"ALPHA", "CHARLIE", "BRAVO"}},
      {"down from the last changes nothing", 2, CMD_MOVE_DOWN, false, {"ALPHA", "BRAVO", "CHARLIE"}},
      {"down from the first", 0, CMD_MOVE_DOWN, false, {"BRAVO", "ALPHA", "CHARLIE"}},
      {"down from the second, by the menu", 1, CMD_MOVE_DOWN, true, {"ALPHA", "CHARLIE", "BRAVO"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The window stays open from case to case, so the tapes are put back in their first order and
    // the list is refilled by hand; otherwise a case would start from the result of the one
    // before.
    DeleteAllTapes();
    ThreeTapes();
    if (program.mainWindow == nullptr) OpenWindow();
    FillTapeList(program.mainWindow);
    wt::SelectListItem(program.mainWindow, IDC_TAPE_LIST, c.selection);
    wt::Pump();
    if (c.byMenu) {
      wt::ChooseMenuItem(program.mainWindow, c.command);
    } else {
      wt::ClickControl(program.mainWindow, c.command);
    }
    wt::Pump();
    EXPECT_EQ(Labels(), c.labels);
    EXPECT_EQ(Lines().size(), 3u);
    // A move refills the list with the first tape selected; no move, no refill.
    const bool moved = c.labels != std::vector<std::string>{"ALPHA", "BRAVO", "CHARLIE"};
    EXPECT_EQ(Selection(), moved ? 0 : c.selection);
    // tapeTable[0] is read after the move: once BRAVO has gone up from the second place, the note
    // field must show "second note", not the note of the tape that used to be first.
    if (moved) {
      EXPECT_EQ(wt::ItemText(program.mainWindow, IDC_TAPE_NOTE), tapeTable[0].note);
    }
  }
}

// The views hold references into the tables, so moving and erasing tapes
// close them first: every file list window and the search results window.
TEST_F(TapeListWindowTest, MoveAndEraseCloseTheViews) {
  for (int command : {CMD_MOVE_UP, CMD_ERASE_TAPE}) {
    SCOPED_TRACE("command " + std::to_string(command));
    DeleteAllTapes();
    AddTape({"ALPHA", "", 1, 1, 1, {2}});
    AddTape({"BRAVO", "", 1, 1, 1, {3}});
    if (program.mainWindow == nullptr) OpenWindow();
    FillTapeList(program.mainWindow);

    for (int slot = 0; slot < 2; ++slot) {
      // This is the reference that would go stale: it points into the tape table, which a move
      // reorders and an erase shrinks.
      fileListTable[slot].volume = &tapeTable[slot].volumes[0];
      fileListTable[slot].lineCount = static_cast<std::int16_t>(tapeTable[slot].volumes[0].entryCount);
      // A window's own word can be set only after CreateWindow has returned, but its creation
      // messages run before that. Meanwhile the slot number stands in the main window's word, and
      // it is copied to the new window below.
      SetWindowWord(program.mainWindow, kSlotWord, static_cast<WORD>(slot));
      fileListTable[slot].window = CreateWindow("Dir_File", "", WS_OVERLAPPEDWINDOW | WS_VSCROLL, 0, 0,
                                                550, 242, program.mainWindow, nullptr, program.appInstance, nullptr);
      ASSERT_NE(fileListTable[slot].window, nullptr);
      SetWindowWord(fileListTable[slot].window, kSlotWord, static_cast<WORD>(slot));
    }
    program.searchResultsWindow = CreateWindow("Recording_Results", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                       nullptr, nullptr, program.appInstance, nullptr);
    program.searchResultsOpen = true;
    // Emptied after the window is made, so the list holds just what the command under test sends.
    searchResultsCommands.clear();

    wt::SelectListItem(program.mainWindow, IDC_TAPE_LIST, 1);
    wt::AnswerMessageBoxes([](const std::string&, const std::string&, UINT) { return IDOK; });
    wt::ClickControl(program.mainWindow, command);
    wt::Pump();
    wt::AnswerMessageBoxes(nullptr);

    EXPECT_TRUE(wt::TopLevelWindows("Dir_File").empty());
    for (const FileListSlot& slot : fileListTable) EXPECT_EQ(slot.volume, nullptr);
    EXPECT_EQ(searchResultsCommands, std::vector<WPARAM>{CMD_EXIT});
    program.searchResultsOpen = false;
    DestroyWindow(program.searchResultsWindow);
    program.searchResultsWindow = nullptr;
  }
}

TEST_F(TapeListWindowTest, SelectTapeAndADoubleClickOpenTheVolumeListOfTheSelection) {
  ThreeTapes();
  OpenWindow();
  for (bool doubleClick : {false, true}) {
    SCOPED_TRACE(doubleClick ? "double click" : "Select Tape");
    std::string title;
    // The handler must be in place before the click, because a modal window runs inside the call
    // that opens it; closing it with CMD_EXIT is what lets the click return.
    wt::WhenModal([&](const wt::Modal& modal) {
      title = modal.title;
      wt::ClickControl(modal.window, CMD_EXIT);
    });
    if (doubleClick) {
      wt::DoubleClickListItem(program.mainWindow, IDC_TAPE_LIST, 2);
    } else {
      wt::SelectListItem(program.mainWindow, IDC_TAPE_LIST, 1);
      wt::ClickControl(program.mainWindow, CMD_SELECT_TAPE);
    }
    wt::Pump();
    // The title counts from 0, unlike the list lines: index 1 gives "Tape # 1,  BRAVO", though its
    // line in the list is numbered 2. Just the start of the title is compared.
    const int tape = doubleClick ? 2 : 1;
    EXPECT_EQ(selectedTape, tape);
    EXPECT_EQ(title.rfind("Tape # " + std::to_string(tape) + ",  " + tapeTable[tape].label, 0), 0u) << title;
  }
}

TEST_F(TapeListWindowTest, EraseAsksAndDeletesOnlyOnOk) {
  struct Case {
    const char* button;
    std::vector<std::string> labels;
  };
  for (const Case& c : {Case{"OK", {"ALPHA", "CHARLIE"}}, Case{"Cancel", {"ALPHA", "BRAVO", "CHARLIE"}}}) {
    SCOPED_TRACE(c.button);
    DeleteAllTapes();
    ThreeTapes();
    if (program.mainWindow == nullptr) OpenWindow();
    FillTapeList(program.mainWindow);
    wt::SelectListItem(program.mainWindow, IDC_TAPE_LIST, 1);
    wt::Modal seen;
    // The box is answered by pressing its real button, not by a ready-made return value, so the
    // button's text and the path from it to the deletion are both exercised.
    wt::WhenModal([&](const wt::Modal& modal) {
      seen = modal;
      wt::ClickButtonByText(modal, c.button);
    });
    wt::ClickControl(program.mainWindow, CMD_ERASE_TAPE);
    wt::Pump();
    EXPECT_EQ(seen.kind, "message");
    EXPECT_EQ(seen.text, "Warning\n  Delete Tape Listing from Memory");
    EXPECT_EQ(Labels(), c.labels);
    EXPECT_EQ(Lines().size(), c.labels.size());
  }
}

TEST_F(TapeListWindowTest, ErasingTheOnlyTapeByTheMenuLeavesAnEmptyList) {
  AddTape({"ONLY", "its note", 1, 1, 1, {1}});
  OpenWindow();
  wt::AnswerMessageBoxes([](const std::string&, const std::string&, UINT style) {
    EXPECT_EQ(style, MB_OKCANCEL | MB_ICONHAND);
    return IDOK;
  });
  // The menu sends CMD_ERASE and the button CMD_ERASE_TAPE, two command numbers for one action, so
  // this covers the number the other erase tests do not send.
  wt::ChooseMenuItem(program.mainWindow, CMD_ERASE);
  wt::Pump();
  EXPECT_EQ(tapeTable, nullptr);
  EXPECT_EQ(tapeCount, 0);
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(wt::ItemText(program.mainWindow, IDC_TAPE_NOTE), "No Tape/File Selected");
  EXPECT_EQ(wt::Text(program.mainWindow), "Tape Data : TAPES.TP");
}

TEST_F(TapeListWindowTest, CommandsNeedingASelectionDoNothingWithoutOne) {
  OpenWindow();
  // No tapes, so no selection: nothing may be asked or opened.
  wt::AnswerMessageBoxes([](const std::string& text, const std::string&, UINT) {
    ADD_FAILURE() << "unexpected message: " << text;
    return IDOK;
  });
  wt::AnswerFileDialogs([](OPENFILENAME*) {
    ADD_FAILURE() << "unexpected file prompt";
    return FALSE;
  });
  for (int command : {CMD_ERASE_TAPE, CMD_SAVE_NOTE, CMD_SELECT_TAPE, CMD_MOVE_UP, CMD_MOVE_DOWN}) {
    wt::ClickControl(program.mainWindow, command);
    wt::Pump();
  }
  wt::ChooseMenuItem(program.mainWindow, CMD_SAVE_AS_LISTING);
  wt::Pump();
  EXPECT_EQ(tapeCount, 0);
}

TEST_F(TapeListWindowTest, SaveNoteKeepsEightyCharactersAndAnUnsavedEditIsDropped) {
  ThreeTapes();
  OpenWindow();

  // Save Note on the second tape: a long note keeps its first 80 characters.
  wt::SelectListItem(program.mainWindow, IDC_TAPE_LIST, 1);
  wt::Pump();
  EXPECT_EQ(wt::ItemText(program.mainWindow, IDC_TAPE_NOTE), "second note");
  SetDlgItemText(program.mainWindow, IDC_TAPE_NOTE, "");
  // 88 characters in all. The cut at 80 falls inside the digits, leaving 78 times "n" and then
  // "01", so being off by one in either direction changes the result.
  const std::string longNote = std::string(78, 'n') + "0123456789";
  wt::TypeText(program.mainWindow, IDC_TAPE_NOTE, longNote);
  wt::ClickControl(program.mainWindow, CMD_SAVE_NOTE);
  wt::Pump();
  EXPECT_EQ(std::string(tapeTable[1].note), longNote.substr(0, 80));

  // A shorter note leaves no trace of the longer one behind its end.
  SetDlgItemText(program.mainWindow, IDC_TAPE_NOTE, "");
  wt::TypeText(program.mainWindow, IDC_TAPE_NOTE, "short");
  wt::ChooseMenuItem(program.mainWindow, CMD_SAVE_NOTE);
  wt::Pump();
  EXPECT_EQ(std::string(tapeTable[1].note), "short");
  // "short" fills places 0 to 4, so everything from place 5 on must be zero, not merely the
  // terminator.
  for (std::size_t i = 5; i < sizeof tapeTable[1].note; ++i) EXPECT_EQ(tapeTable[1].note[i], '\0') << i;

  // An edit not saved is gone once another tape is selected.
  wt::TypeText(program.mainWindow, IDC_TAPE_NOTE, " and more");
  // Going to another tape and back makes the field reload from the table, so "short and more" must
  // have left neither the field nor the stored note changed.
  wt::SelectListItem(program.mainWindow, IDC_TAPE_LIST, 2);
  wt::Pump();
  EXPECT_EQ(wt::ItemText(program.mainWindow, IDC_TAPE_NOTE), "third note");
  wt::SelectListItem(program.mainWindow, IDC_TAPE_LIST, 1);
  wt::Pump();
  EXPECT_EQ(wt::ItemText(program.mainWindow, IDC_TAPE_NOTE), "short");
  EXPECT_EQ(std::string(tapeTable[1].note), "short");
}

TEST_F(TapeListWindowTest, DataInformationOfAnEmptyCatalogueIsAllZero) {
  OpenWindow();
  wt::Modal seen;
  wt::WhenModal([&](const wt::Modal& modal) {
    seen = modal;
    wt::ClickButtonByText(modal, "OK");
  });
  wt::ChooseMenuItem(program.mainWindow, CMD_DATA_INFORMATION);
  wt::Pump();
  EXPECT_EQ(seen.kind, "message");
  EXPECT_EQ(seen.title, "Data Information");
  const std::string start =
      "Memory Block\tNo\tMax\tSize\n"
      "Tape Array :\t0\t555\t0\n"
      "Volumes :\t0\t704\t0\n"
      "Dir/Files :\t0\t3855\t0\n"
      "Search Array\t\t\t0\n"
      "Total Memory in use\t0.00%\t0\n"
      "Total Memory in System\t\t";
  // Compares no further than the total's label, because the figure after it depends on the
  // machine.
  EXPECT_EQ(seen.text.substr(0, start.size()), start);
}

TEST_F(TapeListWindowTest, DataInformationCountsEveryTable) {
  // The counts run over all tapes: three volumes, one of them empty, and 3,000 + 0 + 2,000
  // entries. The Max column holds the same figures as for an empty catalogue, so No may exceed it.
  AddTape({"ONE", "", 0, 0, 0, {3000, 0}});
  AddTape({"TWO", "", 0, 0, 0, {2000}});
  char block[kStringBlockSize];
  // In use: 2 × 118 + 3 × 93 + 5,000 × 17 = 85,515 bytes of 1,000,000.
  FormatDataInformation(block, sizeof block, 1000000 - 85515);
  // The last argument is the free memory, and the total is that plus what is in use: 914,485 +
  // 85,515 = 1,000,000. The share is 8.5515%, shown with two decimals.
  EXPECT_STREQ(block,
               "Memory Block\tNo\tMax\tSize\n"
               "Tape Array :\t2\t555\t236\n"
               "Volumes :\t3\t704\t279\n"
               "Dir/Files :\t5000\t3855\t85,000\n"
               "Search Array\t\t\t0\n"
               "Total Memory in use\t8.55%\t85,515\n"
               "Total Memory in System\t\t1,000,000");
}

TEST_F(TapeListWindowTest, CommandLineWordIsTheFirstWordAsLongAsTheFileSystemTakes) {
  struct Case {
    const char* name;
    std::string commandLine;
    bool kept;
    std::string path;
  };
  // The last two cases stand on either side of the limit: "/" and 4,094 letters make 4,095
  // characters and pass, one letter more is refused. The " x" after it ends the word and is not
  // counted. An empty quoted word is still the first word, so CAT.TP is not taken in its place.
  const Case cases[] = {
      {"none", "", true, ""},
      {"blanks only", "   ", true, ""},
      // Made a whole path, which the prompts' changes of directory leave alone.
      {"first word of several", "  CAT.TP other words", true, (fs::current_path() / "CAT.TP").string()},
      {"too short to open: as it is", "ab", true, "ab"},
      // A name with blanks comes quoted, as the window layer joins the arguments.
      {"quoted, blanks kept", "\"My Tapes.Tp\" other", true, (fs::current_path() / "My Tapes.Tp").string()},
      {"doubled quotes are one", "\"say \"\"hi\"\".Tp\"", true, (fs::current_path() / "say \"hi\".Tp").string()},
      {"an open quote runs to the end", "  \"My Tapes.Tp", true, (fs::current_path() / "My Tapes.Tp").string()},
      {"an empty quoted word", "\"\" CAT.TP", true, ""},
      {"4,095 characters", std::string("/").append(4094, 'p'), true, std::string("/").append(4094, 'p')},
      {"4,096 characters are refused", std::string("/").append(4095, 'p') + " x", false, ""},
  };
  std::vector<std::string> messages;
  wt::AnswerMessageBoxes([&](const std::string& text, const std::string&, UINT) {
    messages.push_back(text);
    return IDOK;
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages.clear();
    // Old text is put in first, so the cases that expect an empty path prove that it was cleared,
    // the refused one included.
    std::strcpy(program.tapeFilePath, "left over");
    EXPECT_EQ(KeepCommandLineWord(c.commandLine.c_str()), c.kept);
    EXPECT_EQ(std::string(program.tapeFilePath), c.path);
    if (c.kept) {
      EXPECT_TRUE(messages.empty());
    } else {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_NE(messages[0].find("longer than the file system takes"), std::string::npos) << messages[0];
      EXPECT_NE(messages[0].find(std::string(40, 'p')), std::string::npos);
    }
  }
}

TEST_F(TapeListWindowTest, AShortCommandLineWordOpensNothing) {
  AddTape({"KEPT", "", 0, 0, 0, {}});
  std::strcpy(program.tapeFilePath, "ab");
  wt::AnswerFileDialogs([](OPENFILENAME*) {
    ADD_FAILURE() << "unexpected file prompt";
    return FALSE;
  });
  OpenWindow();
  // Nothing was opened, so the catalogue was not emptied either.
  EXPECT_EQ(Labels(), std::vector<std::string>{"KEPT"});
}

TEST_F(TapeListWindowTest, AnExistingCommandLineFileIsOpenedAtStart) {
  const fs::path file = directory / "START.TP";
  // Written before OpenWindow, whose Pump opens it. The tape DROPPED is there to show that loading
  // replaces the catalogue and does not add to it.
  WriteOneTapeFile(file, "FROM FILE");
  std::snprintf(program.tapeFilePath, sizeof program.tapeFilePath, "%s", file.c_str());
  AddTape({"DROPPED", "", 0, 0, 0, {}});
  wt::AnswerFileDialogs([](OPENFILENAME*) {
    ADD_FAILURE() << "unexpected file prompt";
    return FALSE;
  });
  OpenWindow();
  EXPECT_EQ(Labels(), std::vector<std::string>{"FROM FILE"});
  ASSERT_EQ(Lines().size(), 1u);
  EXPECT_EQ(wt::Text(program.mainWindow), "Tape Data : START.TP");
}

// The whole start-up, message loop included: a missing command-line file
// brings up the Open prompt; Exit then ends the loop with code 0.
TEST_F(TapeListWindowTest, AMissingCommandLineFileBringsTheOpenPrompt) {
  const std::string missing = (directory / "MISSING.TP").string();
  wt::Modal seen;
  wt::WhenModal([&](const wt::Modal& modal) {
    seen = modal;
    // Ask the loop to end once the start-up is over, then cancel the prompt.
    PostMessage(program.mainWindow, WM_COMMAND, CMD_EXIT_PROGRAM, 0);
    wt::ClickButtonByText(modal, "Cancel");
  });
  // WINMAIN makes its own window, so OpenWindow is not called. It returns only because the handler
  // has posted the exit command, which waits in the queue until the prompt is closed and the loop
  // runs.
  const int exitCode = WINMAIN(instance, instance, missing.c_str(), SW_SHOWNORMAL);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(seen.kind, "file");
  EXPECT_EQ(seen.title, "Open Tape Data File");
  EXPECT_EQ(tapeTable, nullptr);
}

TEST_F(TapeListWindowTest, ExitReleasesTheCatalogueAndQuits) {
  enum Way { kMenu, kButton, kSystemClose };
  for (Way way : {kMenu, kButton, kSystemClose}) {
    SCOPED_TRACE(way == kMenu ? "File, Exit" : way == kButton ? "Exit Prog button" : "system menu Close");
    DeleteAllTapes();
    ThreeTapes();
    if (program.mainWindow == nullptr) OpenWindow();
    FillTapeList(program.mainWindow);
    // Clears any earlier quit, so the one found after the Pump comes from the way being tried. The
    // window outlives each way, since quitting merely posts a message, and the next round uses it
    // again.
    TakeQuit();
    if (way == kButton) {
      wt::ClickControl(program.mainWindow, CMD_EXIT);
    } else if (way == kMenu) {
      wt::ChooseMenuItem(program.mainWindow, CMD_EXIT_PROGRAM);
    } else {
      // What closing the window's frame sends.
      SendMessage(program.mainWindow, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
    wt::Pump();
    EXPECT_TRUE(TakeQuit());
    // Close quits at once, without releasing the catalogue on the way.
    EXPECT_EQ(tapeCount, way == kSystemClose ? 3 : 0);
    EXPECT_EQ(tapeTable == nullptr, way != kSystemClose);
    EXPECT_TRUE(IsWindow(program.mainWindow));
  }
}

// The help file opens from the menu, and tells of every command of the
// tape list window's menu and buttons.
TEST_F(TapeListWindowTest, HelpOpensTheHelpFileWhichCoversEveryCommand) {
  OpenWindow();
  wt::AnswerMessageBoxes([](const std::string& text, const std::string&, UINT) {
    ADD_FAILURE() << "unexpected message: " << text;
    return IDOK;
  });
  wt::ChooseMenuItem(program.mainWindow, CMD_HELP_INDEX);
  wt::Pump();
  // Closes the help again, so it does not stay open after the test.
  WinHelp(program.mainWindow, "Tape.Hlp", HELP_QUIT, 0);

  std::ifstream file(fs::path(RESOURCES_DIR) / "Tape.Hlp");
  std::string help((std::istreambuf_iterator<char>(file)), {});
  ASSERT_FALSE(help.empty());
  // The texts as the help shows them: "<DIR>" is written "&lt;DIR&gt;".
  for (const auto& [entity, shown] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}}) {
    // The search resumes at the place just replaced. "&amp;" comes last in the list, so "&amp;lt;"
    // ends as the text "&lt;" and is not turned into "<".
    for (std::size_t at = help.find(entity); at != std::string::npos; at = help.find(entity, at)) {
      help.replace(at, std::strlen(entity), shown);
    }
  }
  // Turns a resource text into what the user sees: "&" marks the shortcut letter and is dropped,
  // and a closing "..." is cut, so "&Open..." becomes "Open". The text must not be null.
  auto plain = [](const char* text) {
    std::string shown;
    for (const char* p = text; *p; ++p) {
      if (*p != '&') shown += *p;
    }
    if (shown.size() > 3 && shown.compare(shown.size() - 3, 3, "...") == 0) shown.resize(shown.size() - 3);
    return shown;
  };
  std::vector<std::string> texts;
  // A std::function and not a plain lambda, because it calls itself for each popup; an item with
  // an empty popup ends the descent. Items with a null text are passed over, while the heading of
  // a popup is collected like a command.
  std::function<void(const std::vector<MenuItemTemplate>&)> collect = [&](const auto& items) {
    for (const MenuItemTemplate& item : items) {
      if (item.text != nullptr) texts.push_back(plain(item.text));
      collect(item.popup);
    }
  };
  for (const MenuTemplate& menu : ZendrilResources().menus) collect(menu.items);
  // Goes through every dialog in the resources, not just the tape list, so a new button anywhere
  // needs its text in the help. The match is case-sensitive.
  for (const DialogTemplate& dialog : ZendrilResources().dialogs) {
    for (const DialogItemTemplate& item : dialog.items) {
      if (std::string(item.windowClass) == "BUTTON") texts.push_back(plain(item.text));
    }
  }
  for (const std::string& text : texts) EXPECT_NE(help.find(text), std::string::npos) << text;
}

TEST_F(TapeListWindowTest, AboutBoxClosesOnOk) {
  OpenWindow();
  // Starts false, so the test also fails when no box opens and the handler is not called.
  bool shown = false;
  wt::WhenModal([&](const wt::Modal& modal) {
    shown = modal.kind == "dialog" && wt::IsVisible(modal.window);
    wt::ClickControl(modal.window, CMD_OK);
  });
  wt::ChooseMenuItem(program.mainWindow, CMD_ABOUT);
  wt::Pump();
  EXPECT_TRUE(shown);
}

}  // namespace
