// Tests of the volume list dialog on the real window layer: its title and
// lines, opening file list windows (the limit of 16, the lowest free slot,
// the cascade), Clear All Listings and leaving.
#include "catalogue_windows/tests/browse_fixture.h"

#include "catalogue_windows/file_list_layout.h"
#include "catalogue_windows/resources/resource_ids.h"

namespace browse_test {
namespace {

using window_testing::ClickControl;
using window_testing::DoubleClickListItem;
using window_testing::ListItems;
using window_testing::Pump;
using window_testing::SelectListItem;
using window_testing::Text;
using window_testing::TopLevelWindows;

// Fills a small catalogue of three tapes, runs the real dialog on one of them and checks what it
// shows and which file list windows it opens. Most bodies run inside WithVolumeList, which takes a
// tape index and a function that drives the open dialog; checks placed after it see what outlives
// the dialog. Commands go in through ClickControl and its relatives, and the results are read back
// from fileListTable, the top-level windows and the recorded messages. Tests that change shared
// state, such as the search results flag or the window class, do so before the window concerned is
// opened.
class VolumeListDialogTest : public BrowseTest {
 protected:
  // The order of the AddTape calls fixes the indexes the tests use: FIRST is tape 0, MONDAY 1,
  // BLANK 2, and a tape added by a test becomes 3. MONDAY's volumes cover several entries, none
  // and exactly one.
  void SetUp() override {
    BrowseTest::SetUp();
    AddTape("FIRST", {{"Alpha", 100, Files(2)}});
    AddTape("MONDAY", {{"Full backup", 1234567, Files(3)},
                       {"Empty set", 0, {}},
                       {"Incremental", 999, Files(1)}});
    AddTape("BLANK", {});
  }

  // Gives the outer rectangle in screen coordinates, frame included, so it can be compared with
  // the position and size handed to CreateWindow.
  RECT WindowRect(HWND window) const {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
  }

  // Where slot n must open, from the owner's and the desktop's rectangles.
  CascadePoint Expected(int n) const {
    // Calls the same function as the dialog, so a comparison with it proves that the right
    // rectangles and slot number were passed, not that the arithmetic is right; CascadeNumbers
    // checks that with literal offsets. The search results flag is read at the time of the call.
    return FileListCascadePosition(MainRect().left, MainRect().bottom, DesktopRect().bottom, n,
                                   program.searchResultsOpen);
  }
};

TEST_F(VolumeListDialogTest, TitleLinesSelectionAndFocus) {
  WithVolumeList(1, [&](HWND dialog) {
    // The total is the sum of the three volumes: 1,234,567 + 0 + 999 = 1,235,566.
    EXPECT_EQ(Text(dialog), "Tape # 1,  MONDAY,  1,235,566 bytes total,  in 3 Volumes");
    EXPECT_EQ(ListItems(dialog, IDC_VOLUME_LIST),
              (std::vector<std::string>{"1\tFull backup\t12-31-99,  10:15 PM,  5.0\t1,234,567",
                                        "2\tEmpty set\t12-31-99,  10:15 PM,  5.0\t0",
                                        "3\tIncremental\t12-31-99,  10:15 PM,  5.0\t999"}));
    EXPECT_EQ(SendDlgItemMessage(dialog, IDC_VOLUME_LIST, LB_GETCURSEL, 0, 0), 0);
    Pump();
    // FillVolumeList sets this focus itself, and OnInitDialog returns FALSE so that the dialog
    // manager does not move it to another control.
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDC_VOLUME_LIST));
  });
  EXPECT_EQ(selectedTape, 1) << "the tape stays selected after the dialog";
}

// A tape of many volumes: the list scrolls with the wheel and with Page
// Down and Page Up, as well as with its scroll bar.
TEST_F(VolumeListDialogTest, TheWheelAndThePageKeysScrollTheList) {
  // Forty one-line volumes are meant to overflow the list, since nothing scrolls while all lines
  // fit. They form tape 3, behind the three from SetUp.
  std::vector<VolumeShape> volumes;
  for (int i = 0; i < 40; ++i) volumes.push_back({"Set " + std::to_string(i), 1, Files(1)});
  AddTape("MANY", volumes);
  WithVolumeList(3, [&](HWND dialog) {
    const HWND list = GetDlgItem(dialog, IDC_VOLUME_LIST);
    auto top = [&] { return SendMessage(list, LB_GETTOPINDEX, 0, 0); };
    ASSERT_EQ(top(), 0);
    window_testing::TurnWheel(list, -1);
    const LRESULT wheeled = top();
    // How many lines one wheel notch moves is left open; only the direction and the exact way back
    // to the top are held.
    EXPECT_GT(wheeled, 0);
    window_testing::TurnWheel(list, 1);
    EXPECT_EQ(top(), 0);
    // The first Page Down selects the last line of the page, the next one
    // scrolls a page on; Page Up goes back the same way.
    window_testing::PressKey(list, VK_NEXT);
    window_testing::PressKey(list, VK_NEXT);
    EXPECT_GT(top(), 0);
    EXPECT_GT(SendMessage(list, LB_GETCURSEL, 0, 0), top());
    window_testing::PressKey(list, VK_PRIOR);
    window_testing::PressKey(list, VK_PRIOR);
    EXPECT_EQ(top(), 0);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 0);
  });
}

// Tapes and volumes are numbered differently: the title shows the tape's index from 0, while each
// list line shows the volume number plus one.
TEST_F(VolumeListDialogTest, FirstTapeIsNumberedZero) {
  WithVolumeList(0, [&](HWND dialog) {
    EXPECT_EQ(Text(dialog), "Tape # 0,  FIRST,  100 bytes total,  in 1 Volumes");
    EXPECT_EQ(ListItems(dialog, IDC_VOLUME_LIST).at(0).substr(0, 2), "1\t") << "volume number 0 shows ID 1";
  });
}

TEST_F(VolumeListDialogTest, TapeWithoutVolumesOpensNothing) {
  WithVolumeList(2, [&](HWND dialog) {
    EXPECT_EQ(Text(dialog), "Tape # 2,  BLANK,  0 bytes total,  in 0 Volumes");
    EXPECT_TRUE(ListItems(dialog, IDC_VOLUME_LIST).empty());
    // With no lines nothing gets selected, so LB_GETCURSEL answers LB_ERR and the View command
    // below returns before it looks for a slot.
    EXPECT_EQ(SendDlgItemMessage(dialog, IDC_VOLUME_LIST, LB_GETCURSEL, 0, 0), LB_ERR);
    ClickControl(dialog, CMD_VIEW_VOLUME);
    Pump();
  });
  EXPECT_EQ(OpenSlots(), 0);
  EXPECT_TRUE(TopLevelWindows("Dir_File").empty());
  EXPECT_TRUE(messages.empty());
}

TEST_F(VolumeListDialogTest, ViewAndDoubleClickOpenTheChosenVolume) {
  WithVolumeList(1, [&](HWND dialog) {
    ClickControl(dialog, CMD_VIEW_VOLUME);  // line 0 is selected on opening
    Pump();
    DoubleClickListItem(dialog, IDC_VOLUME_LIST, 2);
    Pump();
    // "Empty set" has no entries, so OpenSelectedVolume returns before it fills a slot; the count
    // of 2 below shows that none was used up.
    SelectListItem(dialog, IDC_VOLUME_LIST, 1);  // a volume without entries opens nothing
    ClickControl(dialog, CMD_VIEW_VOLUME);
    Pump();
  });
  ASSERT_EQ(OpenSlots(), 2);
  const VolumeRecord* volumes = tapeTable[1].volumes;
  EXPECT_EQ(fileListTable[0].volume, &volumes[0]);
  EXPECT_EQ(fileListTable[0].lineCount, 3);
  EXPECT_EQ(fileListTable[1].volume, &volumes[2]);
  EXPECT_EQ(fileListTable[1].lineCount, 1);
  EXPECT_EQ(TopLevelWindows("Dir_File").size(), 2u);
  for (int n = 0; n < 2; ++n) {
    SCOPED_TRACE(n);
    HWND window = fileListTable[n].window;
    EXPECT_TRUE(window_testing::IsVisible(window));
    EXPECT_EQ(GetWindowWord(window, kSlotWord), n);
    EXPECT_EQ(fileListTable[n].firstLine, 0);
    // Starting at -1 makes sure the zeros come from the window: slot 1 holds a single line, so its
    // whole range is 0 to 0.
    int minimum = -1, maximum = -1;
    GetScrollRange(window, SB_VERT, &minimum, &maximum);
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, fileListTable[n].lineCount - 1);
    EXPECT_EQ(GetParent(window), program.mainWindow) << "owned by the tape list window, not the dialog";
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(VolumeListDialogTest, SixteenWindowsThenTheWarningThenTheFreedSlot) {
  WithVolumeList(1, [&](HWND dialog) {
    // Nothing prevents a volume from being shown more than once, so one volume is enough to fill
    // all 16 slots.
    for (int i = 0; i < 16; ++i) ClickControl(dialog, CMD_VIEW_VOLUME);  // the same volume each time
    Pump();
    ASSERT_EQ(OpenSlots(), 16);
    for (int n = 0; n < 16; ++n) {
      SCOPED_TRACE(n);
      EXPECT_EQ(fileListTable[n].volume, &tapeTable[1].volumes[0]);
      const RECT rect = WindowRect(fileListTable[n].window);
      EXPECT_EQ(rect.left, Expected(n).x);
      EXPECT_EQ(rect.top, Expected(n).y);
      EXPECT_EQ(rect.right - rect.left, 550);
      EXPECT_EQ(rect.bottom - rect.top, 242);
    }

    // The seventeenth request finds no free slot: it must give one warning and leave the 16 open
    // windows as they are.
    ClickControl(dialog, CMD_VIEW_VOLUME);
    Pump();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Warning\n  Dir / File displays are limited to 16");
    EXPECT_EQ(messages[0].caption, "Dir / File Display");
    EXPECT_EQ(messages[0].style, MB_ICONHAND | MB_OK);
    EXPECT_EQ(OpenSlots(), 16);
    EXPECT_EQ(TopLevelWindows("Dir_File").size(), 16u);

    // Close two windows; the next View takes the lower freed slot and its place.
    HWND fifth = fileListTable[5].window;
    DestroyWindow(fileListTable[9].window);
    DestroyWindow(fifth);
    Pump();
    EXPECT_EQ(fileListTable[5].volume, nullptr);
    EXPECT_EQ(fileListTable[9].volume, nullptr);
    ClickControl(dialog, CMD_VIEW_VOLUME);
    Pump();
    ASSERT_NE(fileListTable[5].volume, nullptr);
    EXPECT_EQ(fileListTable[9].volume, nullptr);
    const RECT rect = WindowRect(fileListTable[5].window);
    EXPECT_EQ(rect.left, Expected(5).x);
    EXPECT_EQ(rect.top, Expected(5).y);
    EXPECT_EQ(GetWindowWord(fileListTable[5].window, kSlotWord), 5);
  });
}

TEST_F(VolumeListDialogTest, CascadeNumbers) {
  // The stand-in tape list window sits at a known place; spell one position out.
  const RECT main = MainRect();
  // Opens volume 0 twice; the second window lands in slot 1, one cascade step of 22 pixels right
  // of and below the owner's lower left corner.
  const std::vector<HWND> windows = OpenWindows(1, {0, 0});
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(WindowRect(windows[1]).left, main.left + 22);
  EXPECT_EQ(WindowRect(windows[1]).top, main.bottom + 22);
}

TEST_F(VolumeListDialogTest, SearchResultsWindowShiftsTheCascade) {
  // Must be set before the window is opened, as the position is worked out once, at creation. Slot
  // 0 then opens where slot 1 would without the results window: 22 pixels further each way.
  program.searchResultsOpen = true;  // as while the search results window exists
  const RECT main = MainRect();
  const std::vector<HWND> windows = OpenWindows(1, {0});
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(WindowRect(windows[0]).left, main.left + 22);
  EXPECT_EQ(WindowRect(windows[0]).top, main.bottom + 22);
}

TEST_F(VolumeListDialogTest, ClearAllListingsClosesEveryWindowAndStaysOpen) {
  WithVolumeList(1, [&](HWND dialog) {
    ClickControl(dialog, CMD_CLEAR_LISTINGS);  // nothing open: nothing happens
    Pump();
    EXPECT_TRUE(window_testing::IsVisible(dialog));
    for (int i = 0; i < 3; ++i) ClickControl(dialog, CMD_VIEW_VOLUME);
    Pump();
    ASSERT_EQ(OpenSlots(), 3);
    ClickControl(dialog, CMD_CLEAR_LISTINGS);
    Pump();
    EXPECT_EQ(OpenSlots(), 0);
    // The window handles must be cleared as well as the volumes, or a slot would keep the handle
    // of a destroyed window.
    for (const FileListSlot& slot : fileListTable) EXPECT_EQ(slot.window, nullptr);
    EXPECT_TRUE(TopLevelWindows("Dir_File").empty());
    EXPECT_TRUE(window_testing::IsVisible(dialog)) << "the dialog stays open";
    ClickControl(dialog, CMD_VIEW_VOLUME);  // and slot 0 is taken again
    Pump();
    EXPECT_NE(fileListTable[0].volume, nullptr);
  });
}

TEST_F(VolumeListDialogTest, ExitButtonAndEscapeEndTheDialogWithZero) {
  EXPECT_EQ(WithVolumeList(1, [](HWND) {}), 0);
  // The handler is set up first because DialogBoxParam does not return until the dialog has ended.
  // Its last argument, 1, reaches OnInitDialog as the tape index.
  window_testing::WhenModal([](const window_testing::Modal& modal) {
    window_testing::PressKey(modal.window, VK_ESCAPE);
  });
  EXPECT_EQ(DialogBoxParam(program.appInstance, "Volume_List_Dlg", program.mainWindow, VOLUME_LIST_DLG_PROC, 1), 0);
  EXPECT_EQ(selectedTape, 1);
}

TEST_F(VolumeListDialogTest, WindowThatCannotBeMadeLeavesItsSlotFree) {
  // Without its class, CreateWindow fails for the file list window, which drives
  // OpenSelectedVolume into its failure branch.
  ASSERT_TRUE(UnregisterClass("Dir_File", program.appInstance));
  WithVolumeList(1, [&](HWND dialog) {
    ClickControl(dialog, CMD_VIEW_VOLUME);
    Pump();
  });
  // The class has to be back before OpenWindows is called below, or that window would fail in the
  // same way.
  RegisterFileListClass();
  EXPECT_EQ(OpenSlots(), 0);
  for (const FileListSlot& slot : fileListTable) EXPECT_EQ(slot.window, nullptr);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].caption, "Dir / File Display");
  EXPECT_NE(messages[0].text.find("could not be opened"), std::string::npos);
  // The next View works again and takes slot 0.
  EXPECT_EQ(OpenWindows(1, {0}).size(), 1u);
  EXPECT_NE(fileListTable[0].window, nullptr);
}

}  // namespace
}  // namespace browse_test
