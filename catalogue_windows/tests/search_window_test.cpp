// The search on the real window layer: the search dialog opened from the
// tape list window and from a volume list, its date arrows, reset and
// Start Search; the search results window it opens, with Search Again,
// Close Window and its system menu; and what closes it.
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "catalogue_formats/search_dump.h"

#include "catalogue_windows/resources/resource_ids.h"
#include "catalogue_search/catalogue_search.h"
#include "catalogue_windows/search_dialog.h"
#include "catalogue_windows/search_results_window.h"
#include "catalogue_windows/tape_list_window.h"
#include "catalogue_windows/tests/browse_fixture.h"

namespace browse_test {
namespace {

namespace wt = window_testing;

// Drives a search from click to painted result: a button opens the modal search dialog, Start
// Search fills the global criteria, array and counters, and the results window shows them. A modal
// call returns only after its dialog has closed, so the steps for a dialog are handed to WhenModal
// before the click that opens it; WithSearchDialog wraps this for the tape list window. State,
// classes and tapes must be ready before OpenTapeList. TearDown closes the windows and then checks
// that the search array went with them.
class SearchWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    program.appInstance = wt::StartInstance(ZendrilResources());
    RegisterZendrilClasses(program.appInstance);  // false once registered: that is fine
    RegisterFileListClass();
    InstallCatalogueHooks();
    // Records the text and answers OK, so a test can check that a message came or that none did.
    wt::AnswerMessageBoxes([this](const std::string& text, const std::string&, UINT) {
      messages.push_back(text);
      return IDOK;
    });
    // A search for COM finds three files: COMMAND.COM and FOO.COM under DOS here, and COM.EXE at
    // level 1 of the second tape. README.TXT lies under UTIL and SUB, so finding it takes three
    // rows.
    AddTape("MONDAY", {{"Full backup", 100,
                        {{1, true, "DOS", 12, 31, 99, 11, 59, false, 0},
                         {2, false, "COMMAND.COM", 1, 2, 105, 9, 5, true, 54619},
                         {2, false, "FOO.COM", 4, 9, 96, 8, 0, true, 10},
                         {1, true, "UTIL", 4, 9, 96, 8, 0, true, 0},
                         {2, true, "SUB", 4, 9, 96, 8, 0, true, 0},
                         {3, false, "README.TXT", 4, 10, 96, 8, 0, true, 99}}}});
    AddTape("TUESDAY", {{"Daily", 10, {{1, false, "COM.EXE", 3, 4, 95, 1, 2, true, 7}}}});
  }

  void TearDown() override {
    wt::AnswerMessageBoxes(nullptr);
    // The results window is closed by its own command while the main window still exists, which
    // lets it release the search array before the checks below.
    if (program.searchResultsOpen) SendMessage(program.searchResultsWindow, WM_COMMAND, CMD_EXIT, 0);
    if (program.mainWindow != nullptr) DestroyWindow(program.mainWindow);
    wt::Pump();
    MSG quit{};
    PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    // These checks run after every test of the fixture, so a window or array left behind is
    // reported against the test that left it.
    EXPECT_TRUE(wt::TopLevelWindows("Search_File").empty());
    EXPECT_EQ(searchArray, nullptr) << "the search array outlived its windows";
    SetCatalogueHooks(nullptr, nullptr);
    ResetProgramState();
  }

  // Called by the tests and not by SetUp, which lets a test add or replace tapes before the window
  // is built. A failed ASSERT in here leaves this helper only; the calling test goes on.
  void OpenTapeList() {
    program.mainWindow = CreateDialog(program.appInstance, "Tape_List_Dlg", nullptr, nullptr);
    ASSERT_NE(program.mainWindow, nullptr);
    ShowWindow(program.mainWindow, SW_SHOW);
    wt::Pump();
  }

  // Opens the search dialog from the tape list window's button; `body` acts
  // on it and it is then left with its Done button.
  void WithSearchDialog(const std::function<void(HWND dialog)>& body) {
    // Set up before the click below, because that click runs the dialog and comes back only after
    // the dialog has closed.
    wt::WhenModal([&](const wt::Modal& modal) {
      body(modal.window);
      // The body may have closed the dialog itself, and then there is no button left to click.
      if (IsWindow(modal.window)) wt::ClickControl(modal.window, CMD_EXIT);
    });
    wt::ClickControl(program.mainWindow, CMD_SEARCH);
    wt::Pump();
  }

  // Types the text and starts the search.
  static void Search(HWND dialog, const std::string& text) {
    // Clearing the field first makes the new text its whole content, whatever the search before
    // left there. With an empty text nothing is typed, and the search starts from an empty field.
    SetDlgItemText(dialog, IDC_SEARCH_TEXT, "");
    if (!text.empty()) wt::TypeText(dialog, IDC_SEARCH_TEXT, text);
    wt::ClickControl(dialog, CMD_START_SEARCH);
    wt::Pump();
  }

  static UINT SearchAgainState() {
    // EnableMenuItem returns the state the item had before the call. Graying the item therefore
    // reads its state, and the second call puts that state back, so asking changes nothing.
    const int former = EnableMenuItem(GetMenu(program.searchResultsWindow), CMD_SEARCH_AGAIN, MF_BYCOMMAND | MF_GRAYED);
    EnableMenuItem(GetMenu(program.searchResultsWindow), CMD_SEARCH_AGAIN, MF_BYCOMMAND | static_cast<UINT>(former));
    return static_cast<UINT>(former);
  }

  std::vector<std::string> messages;
};

TEST_F(SearchWindowTest, StartSearchFromTheTapeListOpensTheResultsBelowIt) {
  OpenTapeList();
  WithSearchDialog([&](HWND dialog) {
    EXPECT_EQ(wt::Text(dialog), "Search");
    Search(dialog, "com");
    ASSERT_TRUE(program.searchResultsOpen);
    const std::vector<HWND> windows = wt::TopLevelWindows("Search_File");
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0], program.searchResultsWindow);
    EXPECT_EQ(wt::Text(program.searchResultsWindow), "3 File found in search of : COM");
    const RECT main = wt::ScreenRect(program.mainWindow);
    const RECT results = wt::ScreenRect(program.searchResultsWindow);
    EXPECT_EQ(results.left, main.left);
    // The results window hangs directly under the tape list: same left edge, and its top on the
    // other's bottom.
    EXPECT_EQ(results.top, main.bottom);
    EXPECT_EQ(results.right - results.left, 550);
    EXPECT_EQ(results.bottom - results.top, 242);
    // Two hits at level 2 and one at level 1, on both tapes.
    EXPECT_EQ(searchRowCount, 5);
    // Three hits take five rows. COMMAND.COM and FOO.COM each bring a row for their directory DOS,
    // which makes four, and COM.EXE at level 1 needs no parent row. Index 4 is therefore the hit
    // on the second tape.
    EXPECT_EQ(searchHitCount, 3);
    EXPECT_EQ(searchArray[4].tapeIndex, 1);
    int low = -1, high = -1;
    GetScrollRange(program.searchResultsWindow, SB_VERT, &low, &high);
    EXPECT_EQ(low, 0);
    // The range ends at the last row's index, 5 - 1, so even the last row can be scrolled to the
    // top.
    EXPECT_EQ(high, 4);
    EXPECT_EQ(SearchAgainState(), MF_ENABLED);
  });
  // The dialog is closed, the results stay, Search Again is grayed.
  ASSERT_TRUE(program.searchResultsOpen);
  EXPECT_EQ(searchDialogWindow, nullptr);
  EXPECT_EQ(SearchAgainState(), MF_GRAYED);
  // A new search dialog enables it again.
  WithSearchDialog([&](HWND) { EXPECT_EQ(SearchAgainState(), MF_ENABLED); });
  EXPECT_TRUE(messages.empty());
}

TEST_F(SearchWindowTest, SearchFromAVolumeListSearchesOnlyItsTape) {
  OpenTapeList();
  // Two modal dialogs are nested here. The outer handler works on the volume list and sets up the
  // inner one for the search dialog its click opens. That click returns only when the search
  // dialog is closed, so the Exit after it reaches the volume list.
  wt::WhenModal([&](const wt::Modal& volumeList) {
    wt::WhenModal([&](const wt::Modal& modal) {
      Search(modal.window, "COM");
      wt::ClickControl(modal.window, CMD_EXIT);
    });
    wt::ClickControl(volumeList.window, CMD_SEARCH);
    wt::ClickControl(volumeList.window, CMD_EXIT);
  });
  wt::SelectListItem(program.mainWindow, IDC_TAPE_LIST, 1);
  wt::ClickControl(program.mainWindow, CMD_SELECT_TAPE);
  wt::Pump();
  ASSERT_TRUE(program.searchResultsOpen);
  EXPECT_EQ(wt::Text(program.searchResultsWindow), "1 File found in search of : COM");
  // The same text gives five rows when all tapes are searched. Here only COM.EXE is left, at level
  // 1 and without a parent row.
  ASSERT_EQ(searchRowCount, 1);
  EXPECT_EQ(searchArray[0].tapeIndex, 1);
}

TEST_F(SearchWindowTest, EachStartSearchReplacesTheWindowAndAMissOpensNone) {
  OpenTapeList();
  WithSearchDialog([&](HWND dialog) {
    Search(dialog, "COM");
    // The handle is kept to ask later whether this very window is gone, since the global will hold
    // the next one by then.
    const HWND first = program.searchResultsWindow;
    ASSERT_NE(first, nullptr);
    Search(dialog, "readme");
    EXPECT_FALSE(IsWindow(first));
    ASSERT_TRUE(program.searchResultsOpen);
    EXPECT_EQ(wt::TopLevelWindows("Search_File").size(), 1u);
    EXPECT_EQ(wt::Text(program.searchResultsWindow), "1 File found in search of : README");
    EXPECT_EQ(searchRowCount, 3);  // UTIL, SUB, README.TXT

    const HWND second = program.searchResultsWindow;
    Search(dialog, "NOTHING");
    // A search without a hit still closes the results of the search before it, so old rows never
    // stand beside new criteria.
    EXPECT_FALSE(IsWindow(second));
    EXPECT_FALSE(program.searchResultsOpen);
    EXPECT_TRUE(wt::TopLevelWindows("Search_File").empty());
    EXPECT_NE(searchArray, nullptr);  // kept until the next search or the close
  });
  // Closing the dialog frees the array here, because no results window is left that reads from it.
  EXPECT_EQ(searchArray, nullptr);
  EXPECT_TRUE(messages.empty());
}

TEST_F(SearchWindowTest, NothingToSearchForDoesNothing) {
  OpenTapeList();
  WithSearchDialog([&](HWND dialog) {
    Search(dialog, "");
    EXPECT_FALSE(program.searchResultsOpen);
    // With an empty text and the date search off, neither bit that asks for a search is set.
    EXPECT_EQ(searchCriteria.flags & (kNameSearch | kDateSearch), 0);
    EXPECT_EQ(searchRowCount, 0);
  });
  EXPECT_TRUE(wt::TopLevelWindows("Search_File").empty());

  // Nor does it touch the results of the search before it.
  WithSearchDialog([&](HWND dialog) {
    Search(dialog, "COM");
    const HWND results = program.searchResultsWindow;
    ASSERT_NE(results, nullptr);
    // Kept to show that the array is left in place, not freed and filled again: the pointer and
    // both counts must be the same after the empty search.
    const SearchRow* const rows = searchArray;
    Search(dialog, "");
    EXPECT_TRUE(IsWindow(results));
    EXPECT_TRUE(program.searchResultsOpen);
    EXPECT_EQ(program.searchResultsWindow, results);
    EXPECT_EQ(searchArray, rows);
    EXPECT_EQ(searchRowCount, 5);
    EXPECT_EQ(searchHitCount, 3);
  });
  EXPECT_TRUE(program.searchResultsOpen);
}

TEST_F(SearchWindowTest, OpeningShowsTheResetStateAndALongTextIsCut) {
  OpenTapeList();
  WithSearchDialog([&](HWND dialog) {
    const std::time_t now = std::time(nullptr);
    const std::tm today = *std::localtime(&now);
    char date[32];
    // tm_mon counts from 0 and tm_year from 1900, hence the two additions.
    std::snprintf(date, sizeof date, "%02d/%02d/%04d", today.tm_mon + 1, today.tm_mday, 1900 + today.tm_year);
    EXPECT_EQ(wt::ItemText(dialog, IDC_SEARCH_TEXT), "");
    EXPECT_EQ(wt::ItemText(dialog, IDC_SEARCH_DATE), date);
    EXPECT_FALSE(wt::IsEnabled(GetDlgItem(dialog, IDC_SEARCH_DATE)));
    EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_DATE_BEFORE), BST_CHECKED);
    for (int id : {IDC_DATE_SEARCH, IDC_DATE_ON, IDC_DATE_AFTER, IDC_INCLUDE_DIRS}) {
      EXPECT_EQ(IsDlgButtonChecked(dialog, id), BST_UNCHECKED) << id;
    }
    // kAllTapes comes from opening the dialog at the tape list and not at a volume list.
    // kDateBefore without kDateSearch only marks the chosen button and tests no date.
    EXPECT_EQ(searchCriteria.flags, kAllTapes | kDateBefore);

    // Fifteen characters are typed and the first eleven are kept, a full name of eight and three
    // with its dot; the search then runs with the shortened text.
    Search(dialog, "COMMAND.COM1234");
    EXPECT_STREQ(searchCriteria.text, "COMMAND.COM");
    EXPECT_EQ(wt::Text(program.searchResultsWindow), "1 File found in search of : COMMAND.COM");
  });
}

TEST_F(SearchWindowTest, DateArrowsStepMonthDayAndYear) {
  OpenTapeList();
  struct Case {
    const char* what;
    int year, month, day;
    int control;
    WPARAM arrow;
    const char* shown;
  };
  // A day past the month's end is reduced by the month's length and the month stays: January 31
  // plus one month is day 31 of February 1997, and 31 - 28 gives 02/03. Likewise February 29 plus
  // one year gives 29 - 28, the 1st. Going below day 1 wraps to the month's last day, and months
  // wrap without changing the year. February has 29 days in 1900 here. Years stop at 1900 and
  // 2099.
  const Case cases[] = {
      {"day up from January 31", 1995, 1, 31, IDC_SEARCH_DAY, SB_LINEUP, "01/01/1995"},
      {"day down from March 1", 1995, 3, 1, IDC_SEARCH_DAY, SB_LINEDOWN, "03/31/1995"},
      {"day up from February 28 of 1996", 1996, 2, 28, IDC_SEARCH_DAY, SB_LINEUP, "02/29/1996"},
      {"day up from February 28 of 1900", 1900, 2, 28, IDC_SEARCH_DAY, SB_LINEUP, "02/29/1900"},
      {"day up from February 28 of 1997", 1997, 2, 28, IDC_SEARCH_DAY, SB_LINEUP, "02/01/1997"},
      {"day up from February 29", 1996, 2, 29, IDC_SEARCH_DAY, SB_LINEUP, "02/01/1996"},
      {"month up from December", 1995, 12, 15, IDC_SEARCH_MONTH, SB_LINEUP, "01/15/1995"},
      {"month down from January", 1995, 1, 15, IDC_SEARCH_MONTH, SB_LINEDOWN, "12/15/1995"},
      {"month up from January 31", 1997, 1, 31, IDC_SEARCH_MONTH, SB_LINEUP, "02/03/1997"},
      {"year up from February 29", 1996, 2, 29, IDC_SEARCH_YEAR, SB_LINEUP, "02/01/1997"},
      {"year down", 2000, 6, 1, IDC_SEARCH_YEAR, SB_LINEDOWN, "06/01/1999"},
      {"year up past 2099", 2099, 6, 1, IDC_SEARCH_YEAR, SB_LINEUP, "06/01/2099"},
      {"year down past 1900", 1900, 6, 1, IDC_SEARCH_YEAR, SB_LINEDOWN, "06/01/1900"},
  };
  WithSearchDialog([&](HWND dialog) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      // The dialog edits the shared criteria in place.
      searchCriteria.year = static_cast<std::int16_t>(c.year);
      searchCriteria.month = static_cast<std::uint8_t>(c.month);
      searchCriteria.day = static_cast<std::uint8_t>(c.day);
      // The three numbers were written past the dialog, so the date is brought into step before
      // the arrow acts on it.
      NormaliseSearchDate();
      // Each date part has a scroll bar control of its own. SB_LINEUP raises the value and
      // SB_LINEDOWN lowers it.
      wt::ClickScrollBar(GetDlgItem(dialog, c.control), SB_CTL, c.arrow);
      wt::Pump();
      EXPECT_EQ(std::string(searchCriteria.dateText), c.shown);
      EXPECT_EQ(wt::ItemText(dialog, IDC_SEARCH_DATE), c.shown);
    }
  });
}

TEST_F(SearchWindowTest, SearchAgainResetsTheDialogAndLeavesTheResults) {
  OpenTapeList();
  WithSearchDialog([&](HWND dialog) {
    // Two controls are moved off their reset state; otherwise the checks after Search Again would
    // pass even if nothing were reset. The date search itself stays off, so the title below names
    // no date.
    wt::ClickControl(dialog, IDC_INCLUDE_DIRS);
    wt::ClickControl(dialog, IDC_DATE_AFTER);
    Search(dialog, "COM");
    ASSERT_TRUE(program.searchResultsOpen);
    const HWND results = program.searchResultsWindow;
    // Starting a search leaves the controls as they were, so their change further down is the work
    // of Search Again.
    EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_INCLUDE_DIRS), BST_CHECKED);
    // The command is chosen in the results window but acts on the dialog, which is still open; the
    // results and their rows stay.
    wt::ChooseMenuItem(results, CMD_SEARCH_AGAIN);
    wt::Pump();
    EXPECT_EQ(wt::ItemText(dialog, IDC_SEARCH_TEXT), "");
    EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_INCLUDE_DIRS), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_DATE_AFTER), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_DATE_BEFORE), BST_CHECKED);
    EXPECT_EQ(program.searchResultsWindow, results);
    EXPECT_EQ(wt::Text(results), "3 File found in search of : COM");
    EXPECT_EQ(searchRowCount, 5);
  });
}

TEST_F(SearchWindowTest, CloseWindowClosesTheResultsAndTheDialog) {
  OpenTapeList();
  // Set inside the handler right after the command and checked once the click has returned. It
  // shows that the dialog ended through Close Window and not through a button of its own.
  bool dialogClosed = false;
  wt::WhenModal([&](const wt::Modal& modal) {
    Search(modal.window, "COM");
    ASSERT_TRUE(program.searchResultsOpen);
    wt::ChooseMenuItem(program.searchResultsWindow, CMD_CLOSE_WINDOW);
    wt::Pump();
    // The dialog has ended (a dialog left open would fail the test).
    dialogClosed = searchDialogWindow == nullptr;
  });
  wt::ClickControl(program.mainWindow, CMD_SEARCH);
  wt::Pump();
  EXPECT_TRUE(dialogClosed);
  EXPECT_FALSE(program.searchResultsOpen);
  EXPECT_EQ(program.searchResultsWindow, nullptr);
  EXPECT_TRUE(wt::TopLevelWindows("Search_File").empty());
  EXPECT_EQ(searchArray, nullptr);
}

TEST_F(SearchWindowTest, TheSystemMenusCloseFreesTheArrayAndALaterSearchOpensANewWindow) {
  OpenTapeList();
  WithSearchDialog([&](HWND dialog) {
    Search(dialog, "COM");
    const HWND first = program.searchResultsWindow;
    SendMessage(first, WM_SYSCOMMAND, SC_CLOSE, 0);  // what the frame's close button sends
    wt::Pump();
    EXPECT_FALSE(IsWindow(first));
    EXPECT_FALSE(program.searchResultsOpen);
    EXPECT_EQ(program.searchResultsWindow, nullptr);
    // Closing the results frees the array even while the dialog is open. After a search without a
    // hit, by contrast, the array is kept until the dialog closes.
    EXPECT_EQ(searchArray, nullptr);
    Search(dialog, "COM");
    EXPECT_TRUE(program.searchResultsOpen);
    EXPECT_NE(program.searchResultsWindow, first);
  });
}

TEST_F(SearchWindowTest, MovingOrErasingATapeClosesTheResults) {
  OpenTapeList();
  // Search rows hold a tape index and point at entries, so they would name the wrong tape after a
  // move and point at freed entries after an erase. The move puts MONDAY second, and the erase
  // then removes TUESDAY from index 0.
  for (int command : {CMD_MOVE_DOWN, CMD_ERASE_TAPE}) {
    SCOPED_TRACE(command);
    WithSearchDialog([&](HWND dialog) { Search(dialog, "COM"); });
    ASSERT_TRUE(program.searchResultsOpen);
    const HWND results = program.searchResultsWindow;
    wt::SelectListItem(program.mainWindow, IDC_TAPE_LIST, 0);
    wt::ClickControl(program.mainWindow, command);
    wt::Pump();
    EXPECT_FALSE(IsWindow(results));
    EXPECT_FALSE(program.searchResultsOpen);
    EXPECT_EQ(searchArray, nullptr);
  }
  EXPECT_EQ(tapeCount, 1);  // the erase went through
}

TEST_F(SearchWindowTest, AFullArrayShowsTheHitsFoundAndSaysTheSearchStopped) {
  DeleteAllTapes();
  // The three volumes hold 3 * 3850 = 11550 matching files, more than the array's 8000 rows. Each
  // of these hits takes one row, so rows and hits reach the limit together.
  AddTape("BIG", {{"One", 1, Files(3850)}, {"Two", 1, Files(3850)}, {"Three", 1, Files(3850)}});
  OpenTapeList();
  WithSearchDialog([&](HWND dialog) { Search(dialog, "F"); });
  ASSERT_TRUE(program.searchResultsOpen);
  EXPECT_EQ(searchRowCount, kSearchArrayRows);
  EXPECT_EQ(wt::Text(program.searchResultsWindow), "8000 File found in search of : F");
  // One message for the whole search, although thousands of matches follow the hit that filled the
  // array.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "The search stopped after 8000 hits, because the search array is full.");
}

// The wheel scrolls three rows a notch, Page Down and Page Up two thirds
// of a page, as the scroll bar's own page steps do.
TEST_F(SearchWindowTest, TheWheelAndThePageKeysScrollTheResults) {
  // F finds DOS with FOO.COM and then the 40 files, 42 rows in all, which leaves room for the
  // steps below to move without being held at the last row.
  AddTape("WEDNESDAY", {{"Many", 1, Files(40)}});
  OpenTapeList();
  WithSearchDialog([&](HWND dialog) { Search(dialog, "F"); });
  ASSERT_TRUE(program.searchResultsOpen);
  const HWND results = program.searchResultsWindow;
  wt::GrabClient(results);  // painted: the rows per page are known
  ASSERT_GT(searchRowsPerPage, 2);
  // The same two thirds in whole rows as the scroll bar's page step. With 12 rows per page it is
  // 8, and the first row goes 0, 3, 11, 8 and back to 0.
  const int page = (2 * searchRowsPerPage) / 3;
  const struct {
    const char* what;
    std::function<void()> input;
    int firstRow;
  } steps[] = {
      {"wheel toward the user", [&] { wt::TurnWheel(results, -1); }, 3},
      {"Page Down", [&] { wt::PressKey(results, VK_NEXT); }, 3 + page},
      {"wheel away", [&] { wt::TurnWheel(results, 1); }, page},
      {"Page Up", [&] { wt::PressKey(results, VK_PRIOR); }, 0},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.input();
    EXPECT_EQ(searchFirstRow, step.firstRow);
  }
}

TEST_F(SearchWindowTest, ScrollArrowsMoveTheRowsAndStopAtTheEnds) {
  AddTape("WEDNESDAY", {{"Many", 1, Files(12)}});
  OpenTapeList();
  WithSearchDialog([&](HWND dialog) { Search(dialog, "F"); });
  ASSERT_TRUE(program.searchResultsOpen);
  ASSERT_EQ(searchRowCount, 14);  // DOS and FOO.COM, then F0 to F11
  HWND results = program.searchResultsWindow;
  wt::GrabClient(results);  // painted: the rows per page are known
  ASSERT_GT(searchRowsPerPage, 0);
  // The condition for showing the scroll bar; without the bar there would be no arrows to click.
  ASSERT_GT(2 * searchRowCount, searchRowsPerPage);
  struct Step {
    WPARAM arrow;
    int firstRow;
  };
  // Up at row 0 and down at the last row change nothing.
  std::vector<Step> steps = {{SB_LINEUP, 0}};
  // Thirteen steps lead from row 0 to row 13, the last of the 14; the step added after them must
  // stay there.
  for (int row = 1; row <= 13; ++row) steps.push_back({SB_LINEDOWN, row});
  steps.push_back({SB_LINEDOWN, 13});
  steps.push_back({SB_LINEUP, 12});
  for (const Step& step : steps) {
    wt::ClickScrollBar(results, SB_VERT, step.arrow);
    wt::Pump();
    EXPECT_EQ(searchFirstRow, step.firstRow);
    // The bar's own position is checked beside the variable, since the two are separate values
    // that have to move together.
    EXPECT_EQ(GetScrollPos(results, SB_VERT), step.firstRow);
  }
}

TEST_F(SearchWindowTest, TheDumpIsTheSameWhateverTheScrollPosition) {
  namespace fs = std::filesystem;
  // The process number keeps test runs at the same time out of each other's folder.
  const fs::path directory = fs::temp_directory_path() / ("search_window_dump_" + std::to_string(getpid()));
  fs::remove_all(directory);
  fs::create_directories(directory);
  const fs::path path = directory / "FOUND.TXT";
  wt::AnswerFileDialogs([&](OPENFILENAME* prompt) {
    std::snprintf(prompt->lpstrFile, prompt->nMaxFile, "%s", path.c_str());
    // A prompt may come without a buffer for the title, and then only the path is filled in.
    if (prompt->lpstrFileTitle) std::snprintf(prompt->lpstrFileTitle, prompt->nMaxFileTitle, "FOUND.TXT");
    return TRUE;
  });
  AddTape("WEDNESDAY", {{"Many", 1, Files(12)}});
  OpenTapeList();
  WithSearchDialog([&](HWND dialog) { Search(dialog, "F"); });
  ASSERT_TRUE(program.searchResultsOpen);
  std::ostringstream want;
  // The expected text is written straight from the array and the row count, so no scroll position
  // can enter into it.
  ASSERT_TRUE(DumpSearch(want, searchArray, searchRowCount));
  for (int firstRow : {0, 3}) {
    SCOPED_TRACE(firstRow);
    wt::GrabClient(program.searchResultsWindow);  // painted: the scroll bar is shown
    ASSERT_GT(2 * searchRowCount, searchRowsPerPage);
    // The limit of 20 clicks ends the loop even if the arrow does not move the rows; the check
    // after it then reports the position.
    for (int clicks = 0; clicks < 20 && searchFirstRow < firstRow; ++clicks) {
      wt::ClickScrollBar(program.searchResultsWindow, SB_VERT, SB_LINEDOWN);
      wt::Pump();
    }
    ASSERT_EQ(searchFirstRow, firstRow);
    // Without this, a second dump that wrote nothing would be compared with the file of the first
    // and would pass.
    fs::remove(path);
    wt::ChooseMenuItem(program.searchResultsWindow, CMD_SEARCH_DUMP);
    wt::Pump();
    std::ifstream file(path, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(file)), {});
    EXPECT_EQ(written, want.str());
  }
  // Shows that the compared text has real content, since two empty dumps would be equal as well.
  // The tape number counts from 0, so the third tape is 2.
  EXPECT_NE(want.str().find("  2  WEDNESDAY,  Many\r\n"), std::string::npos);
  // The answer refers to the local path, so it is removed before the test ends; TearDown clears
  // only the message boxes.
  wt::AnswerFileDialogs(nullptr);
  fs::remove_all(directory);
}

// The painted window: heading lines with the tape at x 5, its label at 35
// and the volume's title at 210; entry lines in the file list columns; the
// rows one line height apart.
TEST_F(SearchWindowTest, PaintedHeadingsAndEntriesStandInTheirColumns) {
  OpenTapeList();
  WithSearchDialog([&](HWND dialog) { Search(dialog, "COM"); });
  ASSERT_TRUE(program.searchResultsOpen);
  HWND results = program.searchResultsWindow;
  const wt::Picture picture = wt::GrabClient(results);
  HDC context = GetDC(results);
  TEXTMETRIC metrics{};
  GetTextMetrics(context, &metrics);
  ReleaseDC(results, context);
  // Line height and indent are measured from the font of the window itself, so the expected places
  // follow whatever font is in use.
  const LineMetrics lines = MeasureFileListLines(metrics);
  const int L = lines.lineHeight, A = lines.indentUnit;
  ASSERT_GT(L, 0);
  ASSERT_GE(picture.height, 10 * L);
  constexpr int kSlack = 3;  // a glyph's ink may start a pixel or two into its cell
  auto expectColumn = [&](const char* what, int x0, int x1, int line, int at) {
    SCOPED_TRACE(what);
    // Finds the leftmost painted column in a band around one text. The band's edges keep
    // neighbouring columns out, and starting at 0 for the names also shows that nothing is painted
    // inside the indent.
    const auto ink = FirstInkColumn(picture, x0, x1, line * L, (line + 1) * L);
    ASSERT_TRUE(ink.has_value());
    EXPECT_GE(*ink, at);
    EXPECT_LE(*ink, at + kSlack);
  };
  // Rows: MONDAY heading, DOS, COMMAND.COM, heading, DOS, FOO.COM, TUESDAY heading, COM.EXE.
  for (int heading : {2, 5, 8}) {
    expectColumn("tape", 0, 30, heading, 5);
    expectColumn("label", 30, 200, heading, 35);
    expectColumn("title", 200, picture.width, heading, 210);
  }
  expectColumn("level 1 name", 0, 290, 3, 3 * A);
  expectColumn("date", 290, 376, 3, 300);
  expectColumn("time", 376, 450, 3, 380);
  expectColumn("level 2 name", 0, 290, 4, 7 * A);
  expectColumn("size", 450, picture.width, 4, 455);
  expectColumn("level 1 file", 0, 290, 9, 3 * A);
  // The same texts stand three lines apart: the rows are L apart.
  const auto first = FirstInkRow(picture, 3 * A, 3 * A + 6, 3 * L, 4 * L);
  const auto second = FirstInkRow(picture, 3 * A, 3 * A + 6, 6 * L, 7 * L);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*second - *first, 3 * L);
  EXPECT_FALSE(FirstInkRow(picture, 0, picture.width, 10 * L, picture.height).has_value());
}

TEST_F(SearchWindowTest, WhileResultsAreOpenFileListsCascadeOneStepFurtherAndTheArrayCounts) {
  OpenTapeList();
  WithSearchDialog([&](HWND dialog) { Search(dialog, "COM"); });
  ASSERT_TRUE(program.searchResultsOpen);
  char block[kStringBlockSize];
  FormatDataInformation(block, sizeof block, 0);
  // The array is counted at its full size and not by the five rows in use: 64,000 is 8 for each of
  // its 8000 rows.
  EXPECT_NE(std::string(block).find("Search Array\t\t\t64,000\n"), std::string::npos) << block;

  // Opens the file list of the first volume and then leaves the volume list; the file list stays
  // open and is looked up afterwards.
  wt::WhenModal([&](const wt::Modal& volumeList) {
    wt::SelectListItem(volumeList.window, IDC_VOLUME_LIST, 0);
    wt::ClickControl(volumeList.window, CMD_VIEW_VOLUME);
    wt::ClickControl(volumeList.window, CMD_EXIT);
  });
  wt::SelectListItem(program.mainWindow, IDC_TAPE_LIST, 0);
  wt::ClickControl(program.mainWindow, CMD_SELECT_TAPE);
  wt::Pump();
  const std::vector<HWND> lists = wt::TopLevelWindows("Dir_File");
  ASSERT_EQ(lists.size(), 1u);
  const RECT main = wt::ScreenRect(program.mainWindow);
  const RECT list = wt::ScreenRect(lists[0]);
  const RECT desktop = wt::ScreenRect(GetDesktopWindow());
  ASSERT_LT(main.bottom + 22 * 4, desktop.bottom) << "the cascade is not moved up here";
  // The results window already stands directly below the tape list, so the first file list moves
  // one step of 22 pixels right and down from that place.
  EXPECT_EQ(list.left, main.left + 22);
  EXPECT_EQ(list.top, main.bottom + 22);
  // Closed here because TearDown takes care of the results window and the main window only.
  DestroyAllFileListWindows();
}

}  // namespace
}  // namespace browse_test
