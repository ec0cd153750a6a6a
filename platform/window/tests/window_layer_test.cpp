// Tests of the window layer on the offscreen platform: the queue, classes and
// windows, dialogs from templates, controls, menus, modal loops, message
// boxes, the file dialog, painting and scroll bars, through real input.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/window/window_testing.h"

namespace fs = std::filesystem;
using namespace window_testing;

namespace {

// ---------------------------------------------------------------------------
// A small resource module

constexpr int kList = 101;
constexpr int kPlainList = 102;
constexpr int kEdit = 200;
constexpr int kCheck = 300;
// CheckRadioButton takes a first and a last identifier, so kRadioA and kRadioB must stay
// neighbours; kRadioC follows them in number but sits in a group of its own.
constexpr int kRadioA = 301;
constexpr int kRadioB = 302;
constexpr int kRadioC = 303;
constexpr int kLabel = 400;

// Red on the left half, nothing on the right.
const char* const kIconSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\" viewBox=\"0 0 8 8\">"
    "<rect x=\"0\" y=\"0\" width=\"4\" height=\"8\" fill=\"#FF0000\"/></svg>";

// The header reads 32 columns, 32 rows, 2 colours and 1 character for each pixel. A black frame
// one pixel wide surrounds white, so the icon test can tell the corner at 0,0 from the centre.
const char* const kIconXpm[] = {"32 32 2 1", ". c #FFFFFF", "# c #000000",
    "################################", "#..............................#", "#..............................#",
    "#..............................#", "#..............................#", "#..............................#",
    "#..............................#", "#..............................#", "#..............................#",
    "#..............................#", "#..............................#", "#..............................#",
    "#..............................#", "#..............................#", "#..............................#",
    "#..............................#", "#..............................#", "#..............................#",
    "#..............................#", "#..............................#", "#..............................#",
    "#..............................#", "#..............................#", "#..............................#",
    "#..............................#", "#..............................#", "#..............................#",
    "#..............................#", "#..............................#", "#..............................#",
    "#..............................#", "################################"};

// The names are spelled in mixed case here and often in another case where they are looked up, as
// with "FORM_DLG" and "form_dlg", so the lookups also show that case is ignored.
ResourceModule TestResources() {
  ResourceModule module;
  // The controls are visible from the start, but neither dialog template has WS_VISIBLE: a
  // modeless dialog shows only after ShowWindow.
  const DWORD child = WS_CHILD | WS_VISIBLE;
  // WS_GROUP on A and on C makes two radio groups, A with B and C apart. Only the second list has
  // LBS_NOINTEGRALHEIGHT, so it keeps its template height exactly while the first shrinks to whole
  // lines. DS_ABSALIGN makes 10,20 a position on the screen.
  module.dialogs.push_back(DialogTemplate{
      "FORM_DLG", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_ABSALIGN, 10, 20, 200, 110, nullptr, nullptr, "Form",
      9, "Arial",
      {
          {"LISTBOX", "", kList, child | LBS_NOTIFY | LBS_USETABSTOPS | WS_VSCROLL | WS_BORDER, 2, 2, 120, 45},
          {"LISTBOX", "", kPlainList, child | LBS_NOINTEGRALHEIGHT | WS_BORDER, 130, 2, 60, 45},
          {"EDIT", "", kEdit, child | ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 2, 50, 120, 12},
          {"BUTTON", "Check", kCheck, child | BS_AUTOCHECKBOX, 130, 50, 60, 10},
          {"BUTTON", "A", kRadioA, child | BS_AUTORADIOBUTTON | WS_GROUP, 2, 66, 30, 10},
          {"BUTTON", "B", kRadioB, child | BS_AUTORADIOBUTTON, 34, 66, 30, 10},
          {"BUTTON", "C", kRadioC, child | BS_AUTORADIOBUTTON | WS_GROUP, 66, 66, 30, 10},
          {"STATIC", "&Label", kLabel, child | SS_LEFT, 100, 66, 60, 10},
          {"BUTTON", "OK", IDOK, child | BS_DEFPUSHBUTTON | WS_TABSTOP, 2, 90, 48, 14},
          {"BUTTON", "Cancel", IDCANCEL, child | BS_PUSHBUTTON | WS_TABSTOP, 60, 90, 48, 14},
      }});
  // The class name "Recorder" routes this dialog's messages through RecorderProcedure, even when
  // no dialog procedure is given. "&Go" shares its letter with an item on the menu bar, while
  // "&Only" shares its letter just with "&Open" inside a pop-up; the Alt-key test rests on that
  // difference.
  module.dialogs.push_back(DialogTemplate{
      "CLASS_DLG", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_ABSALIGN, 10, 31, 180, 60, "MAIN_MENU",
      "Recorder", nullptr, 9, "Arial",
      {
          {"BUTTON", "&Go", 16, child | BS_PUSHBUTTON, 2, 40, 48, 12},
          {"BUTTON", "&Only", 17, child | BS_PUSHBUTTON, 52, 40, 48, 12},
          {"STATIC", "Zendril", -1, child | SS_ICON, 60, 2, 0, 0},
      }});
  // Position counts as well as number: index 0 is a pop-up and index 1 a plain command, which the
  // class dialog test checks with GetSubMenu. "&Deep" lies two levels down, so choosing it has to
  // open a pop-up from a pop-up.
  module.menus.push_back(MenuTemplate{
      "Main_Menu",
      {
          {"&File", 0, 0, {{"&Open", 401, 0, {}}, {nullptr, 0, 0, {}}, {"&More", 0, 0, {{"&Deep", 402, 0, {}}}}}},
          {"&Go", 500, 0, {}},
          {"Gr&ayed", 501, MF_GRAYED, {}},
          {"&Help", 0, MF_HELP, {{"&About", 437, 0, {}}}},
      }});
  // String 100 has 7 characters, so with its terminator it exactly fills the 8-byte buffer of the
  // string test and is cut to 4 in the 5-byte one.
  module.strings = {{100, "Zendril"}, {101, "Tape Data File (*.Tp)|*.Tp|"}};
  // One icon has only an XPM picture and the other only an SVG one, so each way of drawing is
  // tested by itself.
  module.icons = {{"Zendril", kIconXpm}, {"Drawn", nullptr, kIconSvg}};
  return module;
}

// ---------------------------------------------------------------------------
// A window class whose procedure records what it receives

struct Received {
  // The handle is kept for comparison only, since the window may be destroyed by the time a test
  // looks at the record.
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// All windows of the "Recorder" class write to this one list. Tests empty it just before the step
// they measure, because opening a window already leaves messages here.
std::vector<Received> received;
// The creation parameter is copied out during WM_CREATE, because the CREATESTRUCT that carries it
// belongs to that call and must not be read afterwards.
void* createParam = nullptr;
// What the recorder paints: set by a test before it grabs the window.
std::function<void(HDC)> painter;

// Each message is recorded before it is handled, so messages sent from within the handling come
// later in the list: WM_SYSCOMMAND stands before the WM_CLOSE it causes, and that before
// WM_DESTROY.
LRESULT RecorderProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  received.push_back({window, message, wParam, lParam});
  switch (message) {
    case WM_CREATE: {
      const auto* create = FromLParamAs<const CREATESTRUCT>(lParam);
      createParam = create ? create->lpCreateParams : nullptr;
      // A creation parameter of -1 is the tests' way to ask for a refusal: answering WM_CREATE
      // with -1 makes CreateWindow give up and return null.
      if (createParam == reinterpret_cast<void*>(-1)) return -1;
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT paint;
      // The BeginPaint and EndPaint pair runs even when no painter is set, because it is what
      // marks the area as painted; without it the window would keep asking for WM_PAINT.
      HDC context = BeginPaint(window, &paint);
      if (painter) painter(context);
      EndPaint(window, &paint);
      return 0;
    }
    // The default procedure keeps the title and carries out closing, so the tests of text and of
    // SC_CLOSE depend on messages reaching it.
    default: return DefWindowProc(window, message, wParam, lParam);
  }
}

// This list is separate from received because a dialog of the "Recorder" class can report to both,
// once through its class and once through its dialog procedure.
std::vector<Received> dialogReceived;

std::vector<LRESULT> selectionAtNotice;  // LB_GETCURSEL when the list notifies

// It answers FALSE to commands and never calls EndDialog, so a click on OK or Cancel leaves the
// dialog open. A modal dialog run with it must be ended by the test's own handler.
BOOL RecordingDialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  dialogReceived.push_back({dialog, message, wParam, lParam});
  // A control's command has the identifier alone in wParam and the notification in the high word
  // of lParam, so wParam can be compared whole. This therefore matches every notification of the
  // list, both selection changes and double clicks.
  if (message == WM_COMMAND && wParam == kList) {
    // The selection is asked for inside the notification, which shows whether the list had already
    // changed when it told the dialog.
    selectionAtNotice.push_back(SendDlgItemMessage(dialog, kList, LB_GETCURSEL, 0, 0));
  }
  // TRUE for WM_INITDIALOG leaves the choice of the first focus to the dialog manager.
  return message == WM_INITDIALOG ? TRUE : FALSE;
}

// The results 41 and 42 differ from IDOK and IDCANCEL, so a test that gets one of them knows that
// the value came through EndDialog and is not just the button's identifier.
BOOL EndingDialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  dialogReceived.push_back({dialog, message, wParam, lParam});
  if (message == WM_COMMAND && (wParam == IDOK || wParam == IDCANCEL)) {
    EndDialog(dialog, wParam == IDOK ? 41 : 42);
    return TRUE;
  }
  return message == WM_INITDIALOG;
}

// The result holds copies in order of arrival, so it stays valid when the source list is cleared
// afterwards.
std::vector<Received> Only(const std::vector<Received>& all, UINT message) {
  std::vector<Received> picked;
  for (const Received& r : all) {
    if (r.message == message) picked.push_back(r);
  }
  return picked;
}

// The instance and the window class are shared by the whole run, while the windows in opened
// belong to one test. A test that creates a window without Open or OpenForm has to add it to
// opened itself, or it would outlive the test.
class LayerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    instance = StartInstance(TestResources());
    // A derived fixture inherits this function, so it runs again for that suite. A second
    // RegisterClass for the same name would return 0 and fail the assertion below, hence the flag.
    if (registered) return;
    registered = true;
    WNDCLASS windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = RecorderProcedure;
    // A class named in a dialog template needs DLGWINDOWEXTRA extra bytes for the dialog manager.
    // They are also the 30 bytes that the window word tests read and write.
    windowClass.cbWndExtra = DLGWINDOWEXTRA;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = GetStockObject(WHITE_BRUSH);
    // Windows created without a menu handle get this menu from their class, which is why Open can
    // pass null for the menu.
    windowClass.lpszMenuName = "Main_Menu";
    windowClass.lpszClassName = "Recorder";
    ASSERT_NE(RegisterClass(&windowClass), 0);
  }

  void SetUp() override {
    received.clear();
    dialogReceived.clear();
    painter = nullptr;
    Pump();
    MSG leftover;
    // Whatever is still queued is taken out and dropped without being dispatched, so a message
    // left by one test, such as a late WM_QUIT, cannot end a loop in the next.
    while (PeekMessage(&leftover, nullptr, 0, 0, PM_REMOVE)) {
    }
  }

  void TearDown() override {
    // A handle here may be dead already, because the test destroyed it or it went with its owner;
    // DestroyWindow is called on it all the same.
    for (HWND window : opened) DestroyWindow(window);
    opened.clear();
    Pump();
  }

  // A refused window is returned as null and not remembered. The Pump lets the messages of
  // creating and showing pass first, so a test can clear received afterwards and see only its own.
  HWND Open(const char* title, DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE, HWND owner = nullptr) {
    HWND window = CreateWindow("Recorder", title, style, 40, 40, 300, 200, owner, nullptr, instance, nullptr);
    if (window) opened.push_back(window);
    Pump();
    return window;
  }

  // The modeless form belongs to no loop of its own, so tests drive it by sending messages and
  // pumping. It uses RecordingDialogProcedure and stays open until TearDown destroys it.
  HWND OpenForm() {
    HWND dialog = CreateDialog(instance, "form_dlg", nullptr, RecordingDialogProcedure);
    if (dialog) {
      opened.push_back(dialog);
      ShowWindow(dialog, SW_SHOW);
    }
    Pump();
    return dialog;
  }

  // Both values are static because they must outlast each test object; GoogleTest makes a new
  // fixture object for every test.
  static HINSTANCE instance;
  static bool registered;
  std::vector<HWND> opened;
};

HINSTANCE LayerTest::instance = nullptr;
bool LayerTest::registered = false;

// The dialog font's base units measured independently: the 52 letters and
// the height of a 9-point (12-pixel) Arial.
void FormBaseUnits(HWND window, int* baseX, int* baseY) {
  HDC context = GetDC(window);
  LOGFONT description{};
  // A negative height asks for the character height without internal leading: 9 points at 96 dots
  // per inch are 9 * 96 / 72 = 12 pixels.
  description.lfHeight = -12;
  std::strcpy(description.lfFaceName, "Arial");
  HFONT font = CreateFontIndirect(&description);
  HGDIOBJ former = SelectObject(context, font);
  // Adding 26, half of 52, before the division rounds the average width to the nearest pixel: an
  // extent of 340 gives 366 / 52 = 7, where plain division would give 6.
  const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  *baseX = (LOWORD(GetTextExtent(context, letters, 52)) + 26) / 52;
  TEXTMETRIC metrics;
  GetTextMetrics(context, &metrics);
  *baseY = metrics.tmHeight;
  // The old font goes back in first, because a font that is still selected cannot be deleted.
  SelectObject(context, former);
  DeleteObject(font);
  ReleaseDC(window, context);
}

// ---------------------------------------------------------------------------
// The queue

TEST_F(LayerTest, PostedMessagesArriveInOrderAfterSentOnesAndQuitEndsTheLoop) {
  HWND window = Open("queue");
  // The messages of opening the window are dropped, so that the count of three below covers only
  // the sent message and the first two commands.
  received.clear();
  PostMessage(window, WM_COMMAND, 1, 0);
  PostMessage(window, WM_COMMAND, 2, 0);
  EXPECT_EQ(SendMessage(window, WM_GETTEXTLENGTH, 0, 0), 5);  // sent: handled at once
  // The quit request is queued between commands 2 and 4. GetMessage returns 0 when it reaches it,
  // so the loop ends with command 4 still waiting.
  PostQuitMessage(3);
  PostMessage(window, WM_COMMAND, 4, 0);

  std::vector<WPARAM> commands;
  MSG message;
  while (GetMessage(&message, nullptr, 0, 0)) {
    TranslateMessage(&message);
    DispatchMessage(&message);
    if (message.message == WM_COMMAND) commands.push_back(message.wParam);
  }
  // GetMessage fills in the structure even when it returns 0, so the exit code can be read from
  // wParam after the loop.
  EXPECT_EQ(message.message, WM_QUIT);
  EXPECT_EQ(message.wParam, 3);
  EXPECT_EQ(commands, (std::vector<WPARAM>{1, 2}));
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[0].message, WM_GETTEXTLENGTH);
  // The message after WM_QUIT is still there for a later loop.
  ASSERT_TRUE(PeekMessage(&message, nullptr, 0, 0, PM_NOREMOVE));
  // PM_NOREMOVE only looks, so the next call finds the same command 4 and takes it out. The last
  // call then shows that WM_QUIT did not stay behind either.
  EXPECT_EQ(message.wParam, 4);
  ASSERT_TRUE(PeekMessage(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(PeekMessage(&message, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(LayerTest, MessagesToDestroyedWindowsAreRefusedOrDropped) {
  HWND window = Open("gone");
  // This command is queued while the window still lives and the next one is posted after its end,
  // so both paths are covered: dropping at dispatch and refusal at once.
  PostMessage(window, WM_COMMAND, 7, 0);
  DestroyWindow(window);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(PostMessage(window, WM_COMMAND, 8, 0));
  // The title "gone" has 4 characters, so a result of 0 shows that no window answered.
  EXPECT_EQ(SendMessage(window, WM_GETTEXTLENGTH, 0, 0), 0);
  // The messages of the destruction itself are removed, leaving only what Pump might still
  // deliver.
  received.clear();
  Pump();  // the queued command goes nowhere
  EXPECT_TRUE(received.empty());
}

TEST_F(LayerTest, PointerTokensRoundTripAndRejectPlainNumbers) {
  char first[] = "one";
  char second[] = "two";
  // The same pointer gives the same token each time and different pointers give different ones; 0
  // stands for null in both directions.
  const LPARAM a = ToLParam(first);
  const LPARAM b = ToLParam(second);
  EXPECT_NE(a, b);
  EXPECT_EQ(ToLParam(first), a);
  EXPECT_EQ(FromLParam(a), first);
  EXPECT_EQ(FromLParamAs<char>(b), second);
  EXPECT_EQ(ToLParam(nullptr), 0);
  EXPECT_EQ(FromLParam(0), nullptr);
  // Numbers that ToLParam never handed out come back as null and not as an address, so a plain
  // number in lParam is not followed as a pointer.
  EXPECT_EQ(FromLParam(12345), nullptr);
  EXPECT_EQ(FromLParam(-1), nullptr);
}

// ---------------------------------------------------------------------------
// Classes and windows

TEST_F(LayerTest, ClassesAreRegisteredOnceWithoutRegardToCase) {
  WNDCLASS again{};
  again.lpfnWndProc = RecorderProcedure;
  again.lpszClassName = "RECORDER";
  EXPECT_EQ(RegisterClass(&again), 0);
  // Control classes exist before the program registers anything, so their names are taken too,
  // again without regard to case.
  again.lpszClassName = "Button";  // a control class
  EXPECT_EQ(RegisterClass(&again), 0);
  EXPECT_EQ(CreateWindow("NoSuchClass", "", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr, instance, nullptr),
            nullptr);

  // Later registrations leave the earlier classes' names and menus intact.
  static char names[6][8];
  for (int i = 0; i < 6; ++i) {
    // Each class name has an array of its own, so later names do not overwrite earlier ones.
    // "More5" and its terminator need 6 of the 8 bytes.
    std::snprintf(names[i], sizeof names[i], "More%d", i);
    WNDCLASS more{};
    more.lpfnWndProc = RecorderProcedure;
    more.lpszMenuName = "Main_Menu";
    more.lpszClassName = names[i];
    EXPECT_NE(RegisterClass(&more), 0);
  }
  // Removing a class from the middle of the list must not disturb the others; the window opened
  // next still finds the "Recorder" menu.
  EXPECT_TRUE(UnregisterClass("More2", instance));
  HWND window = Open("menu after more classes");
  EXPECT_NE(GetMenu(window), nullptr);
  EXPECT_EQ(TopLevelWindows("Recorder"), std::vector<HWND>{window});
}

TEST_F(LayerTest, CreationSendsCreateWithItsParameterAndMinusOneRefusesIt) {
  int marker = 0;
  HWND window = CreateWindow("recorder", "made", WS_OVERLAPPEDWINDOW, 40, 40, 200, 100, nullptr, nullptr, instance,
                             &marker);
  ASSERT_NE(window, nullptr);
  opened.push_back(window);
  // SetUp emptied the list, so the first entry must come from this creation.
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(received.front().message, WM_CREATE);
  EXPECT_EQ(createParam, &marker);
  EXPECT_EQ(Text(window), "made");
  // The style lacks WS_VISIBLE and nobody called ShowWindow, so the window exists without being
  // seen.
  EXPECT_FALSE(IsVisible(window));

  EXPECT_EQ(CreateWindow("Recorder", "refused", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr, nullptr, instance,
                         reinterpret_cast<void*>(-1)),
            nullptr);
  // Only the first window is counted, so the refused one left nothing behind.
  EXPECT_TRUE(TopLevelWindows("Recorder").size() == 1);
}

TEST_F(LayerTest, WindowWordsAreLittleEndianWithinTheExtraBytes) {
  HWND window = Open("words");
  // The setters return the former value; 0 here shows that the extra bytes of a new window start
  // out cleared.
  EXPECT_EQ(SetWindowWord(window, 0, 0x1234), 0);
  EXPECT_EQ(GetWindowWord(window, 0), 0x1234);
  EXPECT_EQ(SetWindowWord(window, 0, 7), 0x1234);
  // The long covers bytes 2 to 5 with its low half first, so the word at 2 reads 0x0C0D and the
  // word at 4 reads 0x0A0B.
  SetWindowLong(window, 2, 0x0A0B0C0D);
  EXPECT_EQ(GetWindowWord(window, 2), 0x0C0D);
  EXPECT_EQ(GetWindowWord(window, 4), 0x0A0B);
  EXPECT_EQ(GetWindowLong(window, 2), 0x0A0B0C0D);
  // Outside the 30 bytes: nothing is read or written.
  EXPECT_EQ(SetWindowWord(window, 29, 5), 0);
  // A word at 29 would need bytes 29 and 30, but the last byte is 29, so 28 is the highest offset
  // that works.
  EXPECT_EQ(GetWindowWord(window, 29), 0);
  EXPECT_EQ(GetWindowWord(window, -2), 0);
}

TEST_F(LayerTest, CreateWindowPlacesTheWholeWindow) {
  HWND window = CreateWindow("Recorder", "placed", WS_OVERLAPPEDWINDOW | WS_VSCROLL, 33, 44, 550, 242, nullptr,
                             nullptr, instance, nullptr);
  // The window was created directly, not through Open, so it has to be listed here for TearDown.
  opened.push_back(window);
  ShowWindow(window, SW_SHOW);
  Pump();
  const RECT rect = ScreenRect(window);
  EXPECT_EQ(rect.left, 33);
  EXPECT_EQ(rect.top, 44);
  // The size passed to CreateWindow is that of the whole window with frame, caption and menu bar,
  // unlike a dialog template, whose size is the client area.
  EXPECT_EQ(rect.right - rect.left, 550);
  EXPECT_EQ(rect.bottom - rect.top, 242);
  RECT client;
  GetClientRect(window, &client);
  EXPECT_LT(client.bottom, 242) << "the menu bar and frame are outside the client area";
  RECT desktop;
  GetWindowRect(GetDesktopWindow(), &desktop);
  // The window ends at 44 + 242 = 286, so the offscreen desktop has to be taller than that for the
  // placement to be meaningful.
  EXPECT_GT(desktop.bottom, rect.bottom);
}

TEST_F(LayerTest, DestroyingAWindowDestroysItsOwnedWindowsFirst) {
  HWND owner = Open("owner");
  // With a top-level style the parent argument makes the new window owned, not a child: it keeps
  // its own frame and place but is destroyed with its owner.
  HWND owned = Open("owned", WS_OVERLAPPEDWINDOW | WS_VISIBLE, owner);
  EXPECT_EQ(GetParent(owned), owner);
  received.clear();
  DestroyWindow(owner);
  const auto destroyed = Only(received, WM_DESTROY);
  ASSERT_EQ(destroyed.size(), 2u);
  // The order is part of the contract: a window being destroyed must still find its owner alive.
  EXPECT_EQ(destroyed[0].window, owned);
  EXPECT_EQ(destroyed[1].window, owner);
  EXPECT_FALSE(IsWindow(owned));
  EXPECT_TRUE(TopLevelWindows("Recorder").empty());
}

TEST_F(LayerTest, CloseFromTheSystemMenuDestroysAWindowByDefault) {
  HWND window = Open("closing");
  // RecorderProcedure passes both steps to DefWindowProc, which turns SC_CLOSE into WM_CLOSE and
  // WM_CLOSE into destruction. All of it is sent, not posted, so no Pump is needed before the
  // checks.
  SendMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(Only(received, WM_CLOSE).size(), 1u);
}

TEST_F(LayerTest, TextIsCodePage437BothWays) {
  HWND window = Open("text");
  // A hexadecimal escape swallows any hex digits that follow it, so each code here is followed by
  // a space, another backslash or the closing quote.
  const std::string text = "Caf\x82 \xC4\xC4 \xB3";  // é, box lines
  SetWindowText(window, text.c_str());
  EXPECT_EQ(Text(window), text);
  char small[4];
  // Four bytes hold three characters and the terminator; the returned length leaves the terminator
  // out.
  EXPECT_EQ(GetWindowText(window, small, sizeof small), 3);
  EXPECT_STREQ(small, "Caf");
}

// ---------------------------------------------------------------------------
// Dialogs from templates

TEST_F(LayerTest, TemplateUnitsBecomePixelsThroughTheDialogFont) {
  HWND dialog = OpenForm();
  ASSERT_NE(dialog, nullptr);
  int baseX = 0, baseY = 0;
  FormBaseUnits(dialog, &baseX, &baseY);
  // The sizes are checked first because baseY is a divisor below, and a failed font lookup would
  // otherwise make the later numbers meaningless.
  ASSERT_GT(baseX, 3);
  ASSERT_GT(baseY, 10);

  RECT client;
  GetClientRect(dialog, &client);
  // A horizontal unit is a quarter of the base width and a vertical one an eighth of the base
  // height, with fractions cut off. With a base of 6 by 15, 200 units become 300 pixels across,
  // and 110 units become 1650 / 8 = 206 pixels down.
  EXPECT_EQ(client.right, 200 * baseX / 4);
  EXPECT_EQ(client.bottom, 110 * baseY / 8);
  const RECT frame = ScreenRect(dialog);
  EXPECT_EQ(frame.left, 10 * baseX / 4) << "absolute position in screen coordinates";
  EXPECT_EQ(frame.top, 20 * baseY / 8);

  // The client area's origin, from the edit field at 2,50.
  const RECT edit = ScreenRect(GetDlgItem(dialog, kEdit));
  // The edit field's offset is taken off its screen position, which gives the client origin
  // without knowing how thick the frame and caption are. The other controls then test that origin.
  const int originX = edit.left - 2 * baseX / 4;
  const int originY = edit.top - 50 * baseY / 8;
  struct Case {
    int id, x, y, cx, cy;
  } cases[] = {{kEdit, 2, 50, 120, 12}, {IDOK, 2, 90, 48, 14}, {kPlainList, 130, 2, 60, 45}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const RECT item = ScreenRect(GetDlgItem(dialog, c.id));
    // Position and size are converted separately, each with its own rounding down, so the right
    // edge is not computed from x + cx.
    EXPECT_EQ(item.left - originX, c.x * baseX / 4);
    EXPECT_EQ(item.top - originY, c.y * baseY / 8);
    EXPECT_EQ(item.right - item.left, c.cx * baseX / 4);
    EXPECT_EQ(item.bottom - item.top, c.cy * baseY / 8);
  }
  // A list without LBS_NOINTEGRALHEIGHT shrinks to whole lines (1 pixel border).
  const RECT list = ScreenRect(GetDlgItem(dialog, kList));
  const int asked = 45 * baseY / 8;
  // The two border pixels are set aside while whole lines are counted. With a line height of 15,
  // 45 units ask for 675 / 8 = 84 pixels; (84 - 2) / 15 is 5 lines, so the list becomes 5 * 15 + 2
  // = 77 pixels high.
  EXPECT_EQ(list.bottom - list.top, (asked - 2) / baseY * baseY + 2);
  EXPECT_LT(list.bottom - list.top, asked);
}

TEST_F(LayerTest, ListTabStopsAreDialogUnitsFromTheLineStart) {
  HWND dialog = OpenForm();
  int baseX = 0, baseY = 0;
  FormBaseUnits(dialog, &baseX, &baseY);
  HWND list = GetDlgItem(dialog, kList);
  // The line starts with a tab, so its first ink is the letter W placed at the tab stop.
  SendMessage(list, LB_ADDSTRING, 0, ToLParam("\tW"));

  // The first dark column of line 0, drawn after one tab.
  const auto firstInk = [&] {
    const Picture picture = GrabClient(list);
    // The scan starts inside the one-pixel border and leaves out the last 20 columns, the side of
    // the list's vertical scroll bar. Going column by column makes the first hit the leftmost one.
    for (int x = 2; x < picture.width - 20; ++x) {
      for (int y = 2; y < baseY; ++y) {
        // The lowest byte of a pixel is its blue part; below half strength counts as ink, so faint
        // smoothing at the edge of a letter is passed over.
        if ((picture.At(x, y) & 0xFF) < 0x80) return x;
      }
    }
    return -1;
  };
  for (int stop : {20, 60}) {
    SCOPED_TRACE(stop);
    // The message takes a count in wParam and a pointer to that many int values. Only the first
    // stop matters here, since the line has a single tab.
    const int stops[] = {stop, stop + 30};
    EXPECT_TRUE(SendMessage(list, LB_SETTABSTOPS, 2, ToLParam(stops)));
    // With a base width of 6, a stop at 20 units gives 1 + 2 + 30 = 33 pixels and a stop at 60
    // gives 93.
    const int expected = 1 + 2 + stop * baseX / 4;  // border, margin, stop
    const int ink = firstInk();
    // The range allows for the blank space at the left of the letter and for its smoothed edge.
    EXPECT_GE(ink, expected - 1);
    EXPECT_LE(ink, expected + 3);
  }
}

TEST_F(LayerTest, ListMessagesKeepLinesAndSelection) {
  HWND dialog = OpenForm();
  for (const char* line : {"gamma", "alpha", "beta"}) SendDlgItemMessage(dialog, kList, LB_ADDSTRING, 0, ToLParam(line));
  EXPECT_EQ(ListItems(dialog, kList), (std::vector<std::string>{"gamma", "alpha", "beta"})) << "not sorted";
  EXPECT_EQ(SendDlgItemMessage(dialog, kList, LB_GETCURSEL, 0, 0), LB_ERR);
  EXPECT_EQ(SendDlgItemMessage(dialog, kList, LB_SETCURSEL, 2, 0), 2);
  EXPECT_EQ(SendDlgItemMessage(dialog, kList, LB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(SendDlgItemMessage(dialog, kList, LB_SETCURSEL, 9, 0), LB_ERR);
  EXPECT_EQ(SendDlgItemMessage(dialog, kList, LB_GETCURSEL, 0, 0), LB_ERR);
  EXPECT_EQ(SendDlgItemMessage(dialog, kList, LB_GETTEXTLEN, 1, 0), 5);
  // With three lines, index 3 is the first that does not exist.
  EXPECT_EQ(SendDlgItemMessage(dialog, kList, LB_GETTEXTLEN, 3, 0), LB_ERR);
  EXPECT_EQ(SendDlgItemMessage(dialog, kList, LB_GETCOUNT, 0, 0), 3);
  SendDlgItemMessage(dialog, kList, LB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendDlgItemMessage(dialog, kList, LB_GETCOUNT, 0, 0), 0);
  // Changes made by messages send no notification.
  EXPECT_TRUE(Only(dialogReceived, WM_COMMAND).empty());
}

TEST_F(LayerTest, ClicksAndTypingArriveAsCommandsWithTheirNotifications) {
  HWND dialog = OpenForm();
  for (const char* line : {"one", "two", "three"}) SendDlgItemMessage(dialog, kList, LB_ADDSTRING, 0, ToLParam(line));
  dialogReceived.clear();
  // SetUp leaves this list alone, so the test that reads it empties it.
  selectionAtNotice.clear();

  // The dialog stays open after Cancel because its procedure ignores the command, so the list can
  // still be clicked.
  ClickControl(dialog, IDCANCEL);
  SelectListItem(dialog, kList, 1);
  DoubleClickListItem(dialog, kList, 2);
  const auto commands = Only(dialogReceived, WM_COMMAND);
  // A double click starts with an ordinary click that may send its own selection notice, so the
  // number of commands is not fixed. The checks use the first two and the last.
  ASSERT_GE(commands.size(), 3u);
  EXPECT_EQ(commands[0].wParam, IDCANCEL);
  // The notification is in bits 16 to 31 of lParam; the cast to DWORD picks the 32 bits that
  // HIWORD expects.
  EXPECT_EQ(HIWORD(static_cast<DWORD>(commands[0].lParam)), BN_CLICKED);
  EXPECT_EQ(commands[1].wParam, kList);
  EXPECT_EQ(HIWORD(static_cast<DWORD>(commands[1].lParam)), LBN_SELCHANGE);
  EXPECT_EQ(commands.back().wParam, kList);
  EXPECT_EQ(HIWORD(static_cast<DWORD>(commands.back().lParam)), LBN_DBLCLK);
  EXPECT_EQ(SendDlgItemMessage(dialog, kList, LB_GETCURSEL, 0, 0), 2);
  // The procedure already reads the new selection when it is told.
  ASSERT_GE(selectionAtNotice.size(), 2u);
  EXPECT_EQ(selectionAtNotice.front(), 1);
  EXPECT_EQ(selectionAtNotice.back(), 2);

  SendDlgItemMessage(dialog, kEdit, EM_LIMITTEXT, 5, 0);
  // Typing stops at the limit: of the 7 characters only the first 5 are taken, and the fifth is
  // the space, which the backspace below removes.
  TypeText(dialog, kEdit, "Tape 12");
  EXPECT_EQ(ItemText(dialog, kEdit), "Tape ");
  PressKey(dialog, VK_BACK);
  EXPECT_EQ(ItemText(dialog, kEdit), "Tape");
  char note[3];
  EXPECT_EQ(GetDlgItemText(dialog, kEdit, note, sizeof note), 2);
  EXPECT_STREQ(note, "Ta");
}

TEST_F(LayerTest, AutomaticButtonsKeepTheirStateAndRadioGroupsFollowWsGroup) {
  HWND dialog = OpenForm();
  // Nothing in the dialog procedure changes the box, so both changes of state come from the
  // automatic button itself.
  ClickControl(dialog, kCheck);
  EXPECT_EQ(IsDlgButtonChecked(dialog, kCheck), BST_CHECKED);
  ClickControl(dialog, kCheck);
  EXPECT_EQ(IsDlgButtonChecked(dialog, kCheck), BST_UNCHECKED);

  // C is checked first, so that it would lose its mark if clicks on A or B reached beyond their
  // own group.
  ClickControl(dialog, kRadioC);  // a group of its own
  ClickControl(dialog, kRadioA);
  ClickControl(dialog, kRadioB);
  EXPECT_EQ(IsDlgButtonChecked(dialog, kRadioA), BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dialog, kRadioB), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dialog, kRadioC), BST_CHECKED);

  // The call checks the third identifier and clears the others from the first to the last, here
  // 301 and 302. No click takes part.
  CheckRadioButton(dialog, kRadioA, kRadioB, kRadioA);
  EXPECT_EQ(IsDlgButtonChecked(dialog, kRadioA), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dialog, kRadioB), BST_UNCHECKED);

  SetDlgItemInt(dialog, kEdit, static_cast<UINT>(-12), TRUE);
  BOOL translated = FALSE;
  // The result is an unsigned type; its low 16 bits are read as signed, so 0xFFF4 becomes -12.
  EXPECT_EQ(static_cast<std::int16_t>(GetDlgItemInt(dialog, kEdit, &translated, TRUE)), -12);
  EXPECT_TRUE(translated);
  // Read as unsigned, "-12" is no number because of its sign, and the flag is set to FALSE. It was
  // TRUE from the call before, so the change is visible.
  GetDlgItemInt(dialog, kEdit, &translated, FALSE);
  EXPECT_FALSE(translated);
}

TEST_F(LayerTest, SystemMenuCloseOfADialogIsCancel) {
  HWND dialog = OpenForm();
  dialogReceived.clear();
  SendMessage(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
  const auto commands = Only(dialogReceived, WM_COMMAND);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].wParam, IDCANCEL);
  EXPECT_TRUE(IsWindow(dialog)) << "the dialog procedure decides";
}

TEST_F(LayerTest, ADialogOfAClassGetsCreateThenItsMenuAndIcon) {
  // No dialog procedure is given, so the class's procedure is the only place where messages are
  // recorded.
  HWND dialog = CreateDialog(instance, "Class_Dlg", nullptr, nullptr);
  ASSERT_NE(dialog, nullptr);
  opened.push_back(dialog);
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(received.front().message, WM_CREATE);
  EXPECT_EQ(received.front().window, dialog);
  EXPECT_NE(GetMenu(dialog), nullptr);
  EXPECT_EQ(GetSubMenu(GetMenu(dialog), 1), nullptr) << "a command on the bar";
  EXPECT_NE(GetSubMenu(GetMenu(dialog), 0), nullptr);
  EXPECT_EQ(TopLevelWindows("recorder"), std::vector<HWND>{dialog});
  // Its window words are the class's.
  EXPECT_EQ(SetWindowWord(dialog, 28, 9), 0);
  EXPECT_EQ(GetWindowWord(dialog, 28), 9);
}

// ---------------------------------------------------------------------------
// Menus

TEST_F(LayerTest, MenuItemsChosenOnTheBarAndInPopUpsPostTheirCommands) {
  HWND window = Open("menus");
  // The four commands cover an item on the bar itself, one in a pop-up, one in a nested pop-up and
  // one in the right-hand help menu.
  const int commands[] = {500, 401, 402, 437};
  for (int command : commands) {
    SCOPED_TRACE(command);
    received.clear();
    ChooseMenuItem(window, command);
    const auto got = Only(received, WM_COMMAND);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].wParam, command);
    // A menu command has 0 in lParam, where a control's command has its window and notification. A
    // procedure can tell the two apart by that.
    EXPECT_EQ(got[0].lParam, 0);
  }
}

TEST_F(LayerTest, UnavailableMenuItemsSendNothing) {
  HWND window = Open("grayed");
  received.clear();
  ChooseMenuItem(window, 501);
  EXPECT_TRUE(Only(received, WM_COMMAND).empty());

  HMENU menu = GetMenu(window);
  // EnableMenuItem returns the state before the change, or -1 when no item has that number, so
  // each line also checks the state left earlier.
  EXPECT_EQ(EnableMenuItem(menu, 501, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
  EXPECT_EQ(EnableMenuItem(menu, 402, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
  EXPECT_EQ(EnableMenuItem(menu, 999, MF_BYCOMMAND | MF_GRAYED), -1);
  // A changed item on the bar is shown only when the bar is redrawn.
  DrawMenuBar(window);
  ChooseMenuItem(window, 402);
  ChooseMenuItem(window, 501);
  const auto got = Only(received, WM_COMMAND);
  // The grayed 402 sends nothing and the enabled 501 sends its command, so exactly one arrives
  // from the two choices.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].wParam, 501);
}

// The Alt+letter of a button that the menu bar also has: in a window without
// the dialog manager's keys it is the menu bar's, and one press runs the
// menu's command (not a first press that only moves the focus to the
// button); a button's own letter stays the button's, in a modal dialog too.
TEST_F(LayerTest, AnAltLetterRunsItsCommandAtTheFirstPress) {
  HWND window = CreateDialog(instance, "Class_Dlg", nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  opened.push_back(window);
  ShowWindow(window, SW_SHOW);
  Pump();
  // The commands are read from received, because the dialog's class procedure sees them whichever
  // window is the target. Returning them all shows a press that runs a command twice as well as
  // one that runs none.
  auto commandsOf = [](char letter, HWND target) {
    received.clear();
    PressAltKey(target, letter);
    std::vector<WPARAM> commands;
    for (const Received& r : Only(received, WM_COMMAND)) commands.push_back(r.wParam);
    return commands;
  };
  const struct {
    const char* what;
    char letter;
    WPARAM command;
  } cases[] = {
      {"the menu bar's and a button's", 'G', 500},
      {"a button's alone", 'O', 17},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(commandsOf(c.letter, window), std::vector<WPARAM>{c.command});
  }

  // A button whose text comes to share the bar's letter gives it up too.
  SetDlgItemText(window, 17, "&Go on");
  EXPECT_EQ(commandsOf('G', window), std::vector<WPARAM>{500});

  // A modal dialog keeps its buttons' letters.
  std::vector<WPARAM> inModal;
  // The handler must be set before DialogBoxParam, which does not return until the dialog ends. It
  // also has to call EndDialog, because RecordingDialogProcedure never does.
  WhenModal([&](const Modal& modal) {
    inModal = commandsOf('O', modal.window);
    EndDialog(modal.window, 0);
  });
  DialogBoxParam(instance, "Class_Dlg", nullptr, RecordingDialogProcedure, 0);
  EXPECT_EQ(inModal, std::vector<WPARAM>{17});
}

// ---------------------------------------------------------------------------
// Modal loops

TEST_F(LayerTest, DialogBoxDisablesItsOwnerRunsItsLoopAndReturnsTheResult) {
  HWND owner = Open("owner");
  HWND owned = Open("owned by the owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, owner);
  HWND seen = nullptr;
  // Both flags start with the opposite of the expected value, so the test fails if the handler
  // never runs.
  bool ownerEnabledInside = true;
  bool ownedEnabledInside = false;
  WhenModal([&](const Modal& modal) {
    EXPECT_EQ(modal.kind, "dialog");
    EXPECT_EQ(modal.title, "Form");
    seen = modal.window;
    ownerEnabledInside = IsEnabled(owner);
    ownedEnabledInside = IsEnabled(owned);  // the owner's other windows stay usable
    // Disabling the owner blocks input, not messages: the posted command is still delivered by the
    // dialog's loop.
    PostMessage(owner, WM_COMMAND, 77, 0);  // other windows keep getting their messages
    Pump();
    // The click reaches EndingDialogProcedure as IDOK, which ends the dialog with 41.
    ClickControl(modal.window, IDOK);
  });
  const int result = DialogBoxParam(instance, "Form_Dlg", owner, EndingDialogProcedure, 1234);
  EXPECT_EQ(result, 41);
  EXPECT_FALSE(ownerEnabledInside);
  EXPECT_TRUE(ownedEnabledInside);
  EXPECT_TRUE(IsEnabled(owner));
  EXPECT_FALSE(IsWindow(seen));
  ASSERT_FALSE(dialogReceived.empty());
  EXPECT_EQ(dialogReceived.front().message, WM_INITDIALOG);
  EXPECT_EQ(dialogReceived.front().lParam, 1234);
  // Only the command 77 posted to the owner counts here. The dialog's own OK command went to
  // dialogReceived, since the form has no "Recorder" class.
  EXPECT_EQ(Only(received, WM_COMMAND).size(), 1u);
  // A missing template gives -1 at once, without a loop, so no modal handler is needed.
  EXPECT_EQ(DialogBoxParam(instance, "No_Such_Dlg", owner, EndingDialogProcedure, 0), -1);
}

TEST_F(LayerTest, DialogKeysEscapeAndEnterInAModalDialog) {
  struct Case {
    int key;
    int result;
  } cases[] = {{VK_ESCAPE, 42}, {VK_RETURN, 41}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Escape acts as IDCANCEL and Enter presses the default button, IDOK, without a click; the
    // procedure turns them into 42 and 41.
    WhenModal([&](const Modal& modal) { PressKey(modal.window, c.key); });
    EXPECT_EQ(DialogBoxParam(instance, "Form_Dlg", nullptr, EndingDialogProcedure, 0), c.result);
  }
}

// A dialog whose first posted command ends it is never shown, and asks no handler.
BOOL QuickDialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  // The command is queued while the dialog is still being set up, so it is the first thing its
  // modal loop finds.
  if (message == WM_INITDIALOG) {
    PostMessage(dialog, WM_COMMAND, 11, 0);
    return TRUE;
  }
  if (message == WM_COMMAND && wParam == 11) {
    // The wParam slot holds the visibility at that moment in place of the command number, so the
    // test can read it after the window is gone.
    dialogReceived.push_back({dialog, message, static_cast<WPARAM>(IsVisible(dialog)), 0});
    EndDialog(dialog, 5);
    return TRUE;
  }
  return FALSE;
}

TEST_F(LayerTest, ADialogEndedByItsFirstCommandNeverShows) {
  EXPECT_EQ(DialogBoxParam(instance, "Form_Dlg", nullptr, QuickDialogProcedure, 0), 5);
  ASSERT_EQ(dialogReceived.size(), 1u);
  EXPECT_EQ(dialogReceived[0].wParam, 0) << "the command ran before the dialog showed";
}

// An operation inside one command shows its progress; meanwhile the other
// windows wait with their paints.
HWND progressOther = nullptr;
// The count is taken inside the dialog procedure and checked after the dialog has ended.
std::size_t paintsDuringProgress = 0;

BOOL ProgressDialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    PostMessage(dialog, WM_COMMAND, 11, 0);
    return TRUE;
  }
  if (message == WM_COMMAND && wParam == 11) {
    // The command has not returned yet, so the loop has had no chance to show the dialog; the
    // procedure shows it itself.
    ShowWindow(dialog, SW_SHOW);
    // The other window now has a paint pending. The record is cleared after this, so the count
    // below covers only what the two text changes let through.
    InvalidateRect(progressOther, nullptr, TRUE);
    received.clear();
    SetDlgItemText(dialog, kLabel, "Reading volume 1");
    SetWindowText(dialog, "Read Tape Data File");
    paintsDuringProgress = Only(received, WM_PAINT).size();
    EndDialog(dialog, 0);
    return TRUE;
  }
  return FALSE;
}

TEST_F(LayerTest, ProgressInsideOneCommandLetsNoOtherWindowPaint) {
  progressOther = Open("beside");
  DialogBoxParam(instance, "Form_Dlg", nullptr, ProgressDialogProcedure, 0);
  EXPECT_EQ(paintsDuringProgress, 0u);
  // The pending paint is delayed, not lost: the next Pump delivers it.
  Pump();
  EXPECT_GE(Only(received, WM_PAINT).size(), 1u) << "it paints once the operation is over";
}

// ---------------------------------------------------------------------------
// Message boxes

TEST_F(LayerTest, MessageBoxButtonsAnswerAndTheOwnerWaits) {
  HWND owner = Open("owner");
  // The captions are given with and without the ampersand, so the search for a button must accept
  // both.
  struct Case {
    UINT style;
    const char* button;
    int answer;
  } cases[] = {
      {MB_OK, "OK", IDOK},
      {MB_OKCANCEL | MB_ICONHAND, "Cancel", IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION, "&Yes", IDYES},
      {MB_YESNOCANCEL, "No", IDNO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    bool ownerEnabled = true;
    WhenModal([&](const Modal& modal) {
      EXPECT_EQ(modal.kind, "message");
      EXPECT_EQ(modal.title, "Caption");
      // Line feed and tab reach the box unchanged; laying them out is left to the drawing.
      EXPECT_EQ(modal.text, "Line one\n\tTabbed");
      ownerEnabled = IsEnabled(owner);
      ClickButtonByText(modal, c.button);
    });
    EXPECT_EQ(MessageBox(owner, "Line one\n\tTabbed", "Caption", c.style), c.answer);
    EXPECT_FALSE(ownerEnabled);
    EXPECT_TRUE(IsEnabled(owner));
  }
}

// The leftmost dark column of a picture within rows [top, bottom).
int FirstInk(const Picture& picture, int left, int top, int bottom) {
  // The columns are the outer loop, so the first hit is the leftmost ink whatever its row. All
  // three colour parts must be dark, so coloured areas do not count; -1 means that there is no
  // ink.
  for (int x = left; x < picture.width; ++x) {
    for (int y = top; y < bottom; ++y) {
      const std::uint32_t pixel = picture.At(x, y);
      if ((pixel & 0xFF) < 0x60 && ((pixel >> 8) & 0xFF) < 0x60 && ((pixel >> 16) & 0xFF) < 0x60) return x;
    }
  }
  return -1;
}

TEST_F(LayerTest, MessageBoxTabsGoToColumnsOfEightAverageCharacters) {
  HWND window = Open("metrics");
  // A fresh device context has the system font selected, so these are the measures of the font
  // used in the message box.
  HDC context = GetDC(window);
  TEXTMETRIC system;
  GetTextMetrics(context, &system);
  ReleaseDC(window, context);
  // With an average width of 7, one column is 56 pixels. In the third case "II" is shorter than a
  // column, so its tab still goes to the first one.
  const int column = 8 * system.tmAveCharWidth;

  // Each box: a line starting "I" and a line with its "I" after the tabs.
  struct Case {
    const char* text;
    int columns;
  } cases[] = {{"I\n\tI", 1}, {"I\n\t\tI", 2}, {"I\nII\tI", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    int shift = 0;
    WhenModal([&](const Modal& modal) {
      const Picture picture = GrabModal(modal);
      // The two lines of text, one system-font line apart, below the box's margin.
      int top = -1;
      // Single rows are tried from the top; the first with ink is the upper edge of the first
      // letter, and the second line lies one font height below it.
      for (int y = 0; y < picture.height && top < 0; ++y) {
        if (FirstInk(picture, 0, y, y + 1) >= 0) top = y;
      }
      ASSERT_GE(top, 0);
      const int first = FirstInk(picture, 0, top, top + system.tmHeight - 2);
      int second = -1;
      // The search starts half a column to the right of the first letter, so it passes over "II"
      // at the start of a line. Column x has ink itself when FirstInk, started at x, returns x.
      for (int x = first + column / 2; x < picture.width && second < 0; ++x) {
        if (FirstInk(picture, x, top + system.tmHeight, top + 2 * system.tmHeight) == x) second = x;
      }
      // Both positions are the left edge of the same letter, so its blank margin cancels out and
      // only the tab distance is left.
      shift = second - first;
      ClickButtonByText(modal, "OK");
    });
    MessageBox(nullptr, c.text, "Tabs", MB_OK);
    EXPECT_NEAR(shift, c.columns * column, 2);
  }
}

TEST_F(LayerTest, OnlyASystemModalBoxHoldsBackTheProgramsMessages) {
  HWND window = Open("waiting");
  struct Case {
    UINT style;
    bool delivered;
  } cases[] = {{MB_OK, true}, {MB_OK | MB_SYSTEMMODAL, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    received.clear();
    std::size_t during = 0;
    WhenModal([&](const Modal& modal) {
      PostMessage(window, WM_COMMAND, 9, 0);
      // This Pump runs inside the box's loop. With a system-modal box the posted command has to
      // stay queued, so the count remains 0.
      Pump();
      during = Only(received, WM_COMMAND).size();
      ClickButtonByText(modal, "OK");
    });
    MessageBox(nullptr, "wait", "Box", c.style);
    EXPECT_EQ(during, c.delivered ? 1u : 0u);
    // After the box has closed the held message is delivered. In the other case it came earlier,
    // so the total is one either way.
    Pump();
    EXPECT_EQ(Only(received, WM_COMMAND).size(), 1u) << "delivered at last";
  }
}

TEST_F(LayerTest, MessageBoxWithoutCaptionSaysErrorAndEscapeCancels) {
  WhenModal([](const Modal& modal) {
    EXPECT_EQ(modal.title, "Error");
    // No window is named for the key, as the handler concerns itself only with the box on top.
    // Escape counts as Cancel because the box has such a button.
    PressKey(nullptr, VK_ESCAPE);
  });
  EXPECT_EQ(MessageBox(nullptr, "text", nullptr, MB_OKCANCEL), IDCANCEL);
}

TEST_F(LayerTest, MessageBoxSeamAnswersWithoutShowing) {
  std::string text, caption;
  UINT style = 0;
  // The function answers in place of a box, so no modal handler is needed. It captures local
  // variables by reference and must be removed before the test returns, or a later box would use
  // them after their end.
  AnswerMessageBoxes([&](const std::string& t, const std::string& c, UINT s) {
    text = t;
    caption = c;
    style = s;
    return IDNO;
  });
  EXPECT_EQ(MessageBox(nullptr, "Overwrite?", "Zendril", MB_YESNO | MB_ICONQUESTION), IDNO);
  AnswerMessageBoxes(nullptr);
  EXPECT_EQ(text, "Overwrite?");
  EXPECT_EQ(caption, "Zendril");
  EXPECT_EQ(style, MB_YESNO | MB_ICONQUESTION);
}

// ---------------------------------------------------------------------------
// The file dialog

class FileDialogTest : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    // The dialog may change the current directory of the whole process, so the old one is kept for
    // TearDown.
    original = fs::current_path();
    // The process number in the name keeps test runs that go on at the same time out of each
    // other's files.
    directory = fs::temp_directory_path() / ("layer_files_" + std::to_string(getpid()));
    fs::create_directories(directory / "inner");
    // The stream is a temporary, so the file is written and closed by the end of this line.
    std::ofstream(directory / "EXIST.LST") << "x";
    fs::current_path(directory);
  }
  void TearDown() override {
    // The process leaves the directory before it is removed; otherwise its current directory would
    // no longer exist for later tests.
    fs::current_path(original);
    fs::remove_all(directory);
    LayerTest::TearDown();
  }

  // The description the program's prompt fills in.
  OPENFILENAME Description(DWORD flags = OFN_PATHMUSTEXIST | OFN_HIDEREADONLY) {
    // The description points to the members path and name, so every one made in a test shares
    // these buffers, and making a new one empties them.
    OPENFILENAME description{};
    description.lStructSize = sizeof description;
    // The filter is a run of pairs, label and pattern, each ended by a null character. The
    // literal's own terminator after the last one makes the double null that ends the list.
    description.lpstrFilter = "ASCII Data File (*.LST *.Txt)\0*.LST *.Txt\0All Files (*.*)\0*.*\0";
    // Filters are counted from 1, so this selects the first pair.
    description.nFilterIndex = 1;
    path[0] = '\0';
    name[0] = '\0';
    description.lpstrFile = path;
    description.nMaxFile = sizeof path;
    description.lpstrFileTitle = name;
    description.nMaxFileTitle = sizeof name;
    description.lpstrTitle = "Write ASCII Data File";
    description.Flags = flags;
    return description;
  }

  fs::path original, directory;
  char path[96];
  // Room for a name of 8 characters, a dot, 3 more and the terminator. "a_name_too_long.lst" has
  // 19 characters and does not fit.
  char name[13];
};

TEST_F(FileDialogTest, ANewNameIsTakenAsTypedAndTheNextPromptOpensThere) {
  OPENFILENAME description = Description();
  WhenModal([](const Modal& modal) {
    EXPECT_EQ(modal.kind, "file");
    EXPECT_EQ(modal.title, "Write ASCII Data File");
    TypeFileName(modal, "inner/NOTES");
  });
  ASSERT_TRUE(GetOpenFileName(&description));
  const std::string expected = (directory / "inner" / "NOTES").string();
  EXPECT_EQ(std::string(path), expected) << "no extension added";
  EXPECT_STREQ(name, "NOTES");
  // The offset is the index where the file name starts, which is 5 before the end for "NOTES".
  EXPECT_EQ(description.nFileOffset, expected.size() - 5);
  // Without an extension the index points to the terminator at the end of the path.
  EXPECT_EQ(description.nFileExtension, expected.size());
  EXPECT_EQ(fs::current_path(), directory / "inner");

  OPENFILENAME next = Description();
  // Only a bare name is typed. It resolves to the inner directory because the first dialog moved
  // the current directory there.
  WhenModal([](const Modal& modal) { TypeFileName(modal, "TAPE.Txt"); });
  ASSERT_TRUE(GetOpenFileName(&next));
  EXPECT_EQ(std::string(path), (directory / "inner" / "TAPE.Txt").string());
  // The index points to the character after the dot, so "Txt" starts 3 before the end.
  EXPECT_EQ(next.nFileExtension, std::string(path).size() - 3);
}

TEST_F(FileDialogTest, AMissingDirectoryOrAnOverlongNameIsSaidAndTheDialogStays) {
  struct Case {
    const char* typed;
    const char* said;
  } cases[] = {{"nowhere/NOTES", "Path does not exist"}, {"a_name_too_long.lst", "too long"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    OPENFILENAME description = Description();
    std::string message;
    // Two handlers wait at once and are used in the order they were set: this one for the file
    // dialog, the next for the message that opens while the name is being entered.
    WhenModal([&](const Modal& modal) {
      TypeFileName(modal, c.typed);  // the message below opens and is answered inside
      // After the message the file dialog is still open, so it has to be cancelled for
      // GetOpenFileName to return.
      ClickButtonByText(modal, "Cancel");
    });
    WhenModal([&](const Modal& modal) {
      message = modal.text;
      ClickButtonByText(modal, "OK");
    });
    EXPECT_FALSE(GetOpenFileName(&description));
    EXPECT_NE(message.find(c.said), std::string::npos) << message;
    EXPECT_EQ(fs::current_path(), directory);
  }
}

TEST_F(FileDialogTest, AnExistingFileIsChosenAndNoChangeDirKeepsTheDirectory) {
  OPENFILENAME description = Description(OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR);
  const std::string existing = (directory / "EXIST.LST").string();
  WhenModal([&](const Modal& modal) { TypeFileName(modal, existing); });
  // The current directory differs from the chosen file's directory, so keeping it can be told from
  // changing to it.
  fs::current_path(directory / "inner");
  ASSERT_TRUE(GetOpenFileName(&description));
  EXPECT_EQ(std::string(path), (directory / "EXIST.LST").string());
  EXPECT_EQ(fs::current_path(), directory / "inner");
}

TEST_F(FileDialogTest, CancelLeavesTheBuffersAlone) {
  OPENFILENAME description = Description();
  // The text is put in after Description, which empties the buffer.
  std::strcpy(path, "kept");
  WhenModal([](const Modal& modal) { ClickButtonByText(modal, "Cancel"); });
  EXPECT_FALSE(GetOpenFileName(&description));
  EXPECT_STREQ(path, "kept");
}

// ---------------------------------------------------------------------------
// Painting

constexpr std::uint32_t kWhite = 0xFFFFFFFF;
// Pixels are written as alpha, red, green and blue from the high byte down, so opaque black is not
// zero.
constexpr std::uint32_t kBlack = 0xFF000000;

bool Dark(std::uint32_t pixel) { return (pixel & 0xFF) < 0x60 && ((pixel >> 8) & 0xFF) < 0x60; }

TEST_F(LayerTest, LinesAndTextLandOnTheirPixels) {
  HWND window = Open("paint");
  TEXTMETRIC system{};
  // The painter runs while GrabClient has the window painted, so system is filled in only after
  // that call and must not be read before it.
  painter = [&](HDC context) {
    GetTextMetrics(context, &system);
    MoveTo(context, 10, 50);
    LineTo(context, 60, 50);  // the end point is not drawn
    MoveTo(context, 80, 20);
    LineTo(context, 80, 40);
    TextOut(context, 100, 60, "Hi", 2);
  };
  const Picture picture = GrabClient(window);
  // The samples below reach column 139, so the picture has to be at least that wide.
  ASSERT_GT(picture.width, 150);
  EXPECT_EQ(picture.At(5, 5), kWhite) << "the class's white background";
  for (int x : {10, 35, 59}) EXPECT_EQ(picture.At(x, 50), kBlack) << x;
  EXPECT_EQ(picture.At(60, 50), kWhite);
  EXPECT_EQ(picture.At(9, 50), kWhite);
  EXPECT_EQ(picture.At(35, 49), kWhite);
  EXPECT_EQ(picture.At(35, 51), kWhite);
  EXPECT_EQ(picture.At(80, 20), kBlack);
  EXPECT_EQ(picture.At(80, 39), kBlack);
  EXPECT_EQ(picture.At(80, 40), kWhite);

  // The text cell starts at (100, 60): ink inside it, none above or left of it.
  int inkTop = 1000, inkLeft = 1000, inkCount = 0;
  // The scan starts 20 rows above and 10 columns left of the text, so ink outside the cell would
  // be noticed. Columns from 90 on keep clear of both lines, which end at 59 and 80.
  for (int y = 40; y < 60 + system.tmHeight + 5; ++y) {
    for (int x = 90; x < 140; ++x) {
      if (!Dark(picture.At(x, y))) continue;
      ++inkCount;
      inkTop = std::min(inkTop, y);
      inkLeft = std::min(inkLeft, x);
    }
  }
  EXPECT_GT(inkCount, 20);
  EXPECT_GE(inkTop, 60);
  // Capital letters start below the internal leading, so that much empty space is allowed above
  // them.
  EXPECT_LE(inkTop, 60 + system.tmInternalLeading + 3);
  EXPECT_GE(inkLeft, 100);
  EXPECT_LE(inkLeft, 103);

  // The system font: a bold face near 16 pixels, reported consistently.
  EXPECT_EQ(system.tmHeight, system.tmAscent + system.tmDescent);
  EXPECT_GE(system.tmHeight, 16);
  EXPECT_LE(system.tmHeight, 21);
  EXPECT_EQ(system.tmWeight, FW_BOLD);
  EXPECT_GT(system.tmAveCharWidth, 4);
  EXPECT_GE(system.tmMaxCharWidth, system.tmAveCharWidth);
}

TEST_F(LayerTest, FontsAreMadeSelectedAndFreed) {
  HWND window = Open("fonts");
  struct Case {
    int height;
    int weight;
  } cases[] = {{15, FW_BOLD}, {24, FW_NORMAL}, {-12, FW_NORMAL}};
  // A positive height asks for the whole cell, a negative one for the characters without internal
  // leading, so the two kinds are compared with different measures.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    LOGFONT description{};
    description.lfHeight = c.height;
    description.lfWeight = c.weight;
    description.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    description.lfClipPrecision = CLIP_TT_ALWAYS;
    description.lfQuality = PROOF_QUALITY;
    description.lfPitchAndFamily = VARIABLE_PITCH;
    std::strcpy(description.lfFaceName, "Arial");
    HFONT font = CreateFontIndirect(&description);
    ASSERT_NE(font, nullptr);
    HDC context = GetDC(window);
    HGDIOBJ former = SelectObject(context, font);
    EXPECT_EQ(former, GetStockObject(SYSTEM_FONT)) << "the default font is the system font";
    TEXTMETRIC metrics;
    GetTextMetrics(context, &metrics);
    if (c.height > 0) {
      EXPECT_NEAR(metrics.tmHeight, c.height, 1) << "a positive height is the cell";
    } else {
      EXPECT_NEAR(metrics.tmHeight - metrics.tmInternalLeading, -c.height, 1);
    }
    EXPECT_EQ(metrics.tmWeight, c.weight);
    // A selected font is refused deletion. Selecting the former one hands this font back, and only
    // then does deleting it succeed.
    EXPECT_FALSE(DeleteObject(font)) << "still selected";
    EXPECT_EQ(SelectObject(context, former), font);
    EXPECT_TRUE(DeleteObject(font));
    ReleaseDC(window, context);
  }
  // Deleting a stock object reports success but has no effect, so code that frees all it used does
  // not fail here.
  EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));
  EXPECT_NE(GetStockObject(WHITE_BRUSH), nullptr) << "stock objects stay";
}

TEST_F(LayerTest, InvalidatingRepaintsWithWmPaint) {
  HWND window = Open("invalid");
  Pump();
  received.clear();
  // This only marks the area; the WM_PAINT itself comes when the queue is pumped.
  InvalidateRect(window, nullptr, TRUE);
  Pump();
  EXPECT_GE(Only(received, WM_PAINT).size(), 1u);
}

// ---------------------------------------------------------------------------
// Scroll bars

TEST_F(LayerTest, ScrollBarActionsSendTheirCodesAndTheProgramMovesTheThumb) {
  HWND window = Open("scroll", WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_VISIBLE);
  // The range is set before the position, because a position is valid only within the range.
  SetScrollRange(window, SB_VERT, 0, 20, TRUE);
  SetScrollPos(window, SB_VERT, 10, TRUE);
  Pump();

  struct Case {
    WPARAM code;
  } clicks[] = {{SB_LINEUP}, {SB_LINEDOWN}, {SB_PAGEUP}, {SB_PAGEDOWN}};
  for (const Case& c : clicks) {
    SCOPED_TRACE(c.code);
    received.clear();
    ClickScrollBar(window, SB_VERT, c.code);
    const auto got = Only(received, WM_VSCROLL);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front().wParam, c.code);
    // The bar only reports what was asked for. A program that ignores WM_VSCROLL keeps its thumb
    // where it was.
    EXPECT_EQ(GetScrollPos(window, SB_VERT), 10) << "only the program moves the thumb";
  }

  received.clear();
  DragScrollThumb(window, SB_VERT, 15);
  const auto got = Only(received, WM_VSCROLL);
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got.front().wParam, SB_THUMBTRACK);
  // A drag ends with SB_THUMBPOSITION and then SB_ENDSCROLL, so the final position is in the last
  // entry but one.
  EXPECT_EQ(got[got.size() - 2].wParam, SB_THUMBPOSITION);
  // The position is in the low word of lParam. One step of tolerance covers the rounding from
  // pixels to the range of 0 to 20.
  EXPECT_NEAR(LOWORD(static_cast<DWORD>(got[got.size() - 2].lParam)), 15, 1);
  EXPECT_EQ(got.back().wParam, SB_ENDSCROLL);
  EXPECT_EQ(GetScrollPos(window, SB_VERT), 10);
  // The call returns the old position, which shows that the drag had not changed it.
  EXPECT_EQ(SetScrollPos(window, SB_VERT, 15, TRUE), 10);
  EXPECT_EQ(GetScrollPos(window, SB_VERT), 15);
}

TEST_F(LayerTest, AShownScrollBarNarrowsTheClientArea) {
  HWND window = Open("bar", WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_VISIBLE);
  RECT withBar, withoutBar;
  GetClientRect(window, &withBar);
  ShowScrollBar(window, SB_VERT, FALSE);
  Pump();
  GetClientRect(window, &withoutBar);
  EXPECT_GT(withoutBar.right, withBar.right);
  EXPECT_EQ(withoutBar.bottom, withBar.bottom);
  SetScrollRange(window, SB_VERT, 0, 5, TRUE);  // a range shows it again
  Pump();
  // The same rectangle is used again, now for the window with its bar back, so it must equal the
  // first measurement.
  GetClientRect(window, &withoutBar);
  EXPECT_EQ(withoutBar.right, withBar.right);
  SetScrollRange(window, SB_VERT, 0, 0, TRUE);  // an empty range hides it
  Pump();
  GetClientRect(window, &withoutBar);
  EXPECT_GT(withoutBar.right, withBar.right);
}

// ---------------------------------------------------------------------------
// Resources, help, fatal exit, memory

TEST_F(LayerTest, StringsAreCutToTheBufferAndNamesIgnoreCase) {
  char buffer[8];
  EXPECT_EQ(LoadString(instance, 100, buffer, sizeof buffer), 7);
  EXPECT_STREQ(buffer, "Zendril");
  char small[5];
  EXPECT_EQ(LoadString(instance, 100, small, sizeof small), 4);
  EXPECT_STREQ(small, "Zend");
  // The buffer still held the name from the first call, so the empty text shows that a missing
  // string also clears it.
  EXPECT_EQ(LoadString(instance, 999, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_NE(LoadIcon(instance, "zendril"), nullptr);
  EXPECT_EQ(LoadIcon(instance, "nothing"), nullptr);
  EXPECT_NE(LoadMenu(instance, "MAIN_MENU"), nullptr);
  EXPECT_EQ(LoadMenu(instance, "NONE"), nullptr);
}

// An icon drawn in SVG is drawn afresh at each size; an XPM one is scaled.
TEST_F(LayerTest, IconsAreDrawnAtTheSizeAskedFor) {
  // The sizes lie below, at and above the 32 pixels of the XPM picture, so shrinking, copying and
  // enlarging are all tried.
  for (int size : {16, 32, 256}) {
    SCOPED_TRACE(size);
    const Picture drawn = DrawIcon(instance, "drawn", size);
    ASSERT_EQ(drawn.width, size);
    ASSERT_EQ(drawn.height, size);
    // The points are the middles of the two halves: at size 16 they are columns 4 and 12, far
    // enough from the edge between red and nothing.
    EXPECT_EQ(drawn.At(size / 4, size / 2), 0xFFFF0000u);
    // The top byte is alpha; 0 means that nothing was drawn there.
    EXPECT_EQ(drawn.At(size / 4 * 3, size / 2) >> 24, 0u) << "transparent";
    const Picture scaled = DrawIcon(instance, "Zendril", size);
    ASSERT_EQ(scaled.width, size);
    EXPECT_EQ(scaled.At(size / 2, size / 2), 0xFFFFFFFFu);
  }
  EXPECT_EQ(DrawIcon(instance, "Zendril", 32).At(0, 0), 0xFF000000u) << "as drawn, at its own size";
  EXPECT_EQ(DrawIcon(instance, "nothing", 32).width, 0);
}

// A picture saved as PNG is a file of its size.
TEST_F(LayerTest, PicturesSaveAsPngFiles) {
  const fs::path file = fs::temp_directory_path() / ("layer_icon_" + std::to_string(getpid()) + ".png");
  ASSERT_TRUE(SavePicture(DrawIcon(instance, "drawn", 24), file.string()));
  std::ifstream in(file, std::ios::binary);
  // In a PNG file an 8-byte signature is followed by the length and type of the first chunk, then
  // the width in bytes 16 to 19 and the height in 20 to 23, high byte first. A size of 24 fits in
  // the last byte of each.
  std::string header(24, '\0');
  in.read(header.data(), 24);
  EXPECT_EQ(header.substr(1, 3), "PNG");
  EXPECT_EQ(static_cast<unsigned char>(header[19]), 24u) << "width";
  EXPECT_EQ(static_cast<unsigned char>(header[23]), 24u) << "height";
  // An empty picture is refused, so a failed DrawIcon cannot pass for a saved file.
  EXPECT_FALSE(SavePicture(Picture{}, file.string()));
  fs::remove(file);
}

TEST_F(LayerTest, HelpForAMissingFileSaysSo) {
  std::string said;
  AnswerMessageBoxes([&](const std::string& text, const std::string&, UINT) {
    said = text;
    return IDOK;
  });
  EXPECT_FALSE(WinHelp(nullptr, "No_Such.Hlp", HELP_INDEX, 0));
  AnswerMessageBoxes(nullptr);
  EXPECT_NE(said.find("No_Such.Hlp"), std::string::npos);
}

TEST_F(LayerTest, HelpShowsAnExistingFile) {
  const fs::path file = fs::temp_directory_path() / ("layer_help_" + std::to_string(getpid()) + ".Hlp");
  std::ofstream(file) << "<html><head><title>Tape Help</title></head><body><h1>Index</h1></body></html>";
  EXPECT_TRUE(WinHelp(nullptr, file.c_str(), HELP_INDEX, 0));
  // HELP_QUIT closes the help again, so it does not stay open during later tests.
  EXPECT_TRUE(WinHelp(nullptr, file.c_str(), HELP_QUIT, 0));
  fs::remove(file);
}

// An installed program finds its help in bin/../share/<program>/; the tests'
// program is named "window_tests" (StartInstance).
TEST_F(LayerTest, HelpIsFoundWhereAnInstalledProgramKeepsItsData) {
  // The path is taken from the running program itself, so the test works from any current
  // directory.
  const fs::path share = fs::canonical("/proc/self/exe").parent_path().parent_path() / "share";
  // This is noted before anything is created, so the cleanup removes the whole share directory
  // only when the test made it.
  const bool shareWasThere = fs::exists(share);
  const fs::path place = share / "window_tests";
  fs::create_directories(place);
  const std::string name = "layer_installed_" + std::to_string(getpid()) + ".Hlp";
  std::ofstream(place / name) << "<html><head><title>Installed Help</title></head><body></body></html>";
  // A message would mean that the file was not found, so it is reported as a failure and answered,
  // which keeps the test from waiting at a box.
  AnswerMessageBoxes([](const std::string& text, const std::string&, UINT) {
    ADD_FAILURE() << "unexpected message: " << text;
    return IDOK;
  });
  // Only the bare name is given, so the file can be found only by searching the program's data
  // directory.
  EXPECT_TRUE(WinHelp(nullptr, name.c_str(), HELP_INDEX, 0));
  AnswerMessageBoxes(nullptr);
  EXPECT_TRUE(WinHelp(nullptr, name.c_str(), HELP_QUIT, 0));
  fs::remove_all(shareWasThere ? place : share);
}

TEST_F(LayerTest, FatalExitGoesToTheHandlerUnderTest) {
  std::string said;
  // With a handler set the call returns, so the test process goes on. The handler captures a local
  // string and is therefore removed right after use.
  OnFatalAppExit([&](const std::string& text) { said = text; });
  FatalAppExit(0, "Tape table full");
  OnFatalAppExit(nullptr);
  EXPECT_EQ(said, "Tape table full");
  EXPECT_GT(GetFreeSpace(0), 0u);
}

// These run in a fresh process of their own, without the test application.
int PrintCommandLine(HINSTANCE instance, HINSTANCE previous, const char* commandLine, int) {
  // The text goes to stderr because that is the stream a death test compares with its pattern. The
  // number is 1 when there is an instance and no previous one.
  std::fprintf(stderr, "[%s] %d\n", commandLine, instance != nullptr && previous == nullptr);
  // The entry's return value becomes the exit code, so 7 shows that the entry was reached.
  return 7;
}

// All three variables are removed, so neither a display nor a chosen platform is left. The
// function ends its process and belongs inside EXPECT_EXIT only.
void RunWithoutDisplay() {
  unsetenv("QT_QPA_PLATFORM");
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  char name[] = "zendril";
  char* argv[] = {name, nullptr};
  // An exit code of 1 in place of the entry's 7 tells the test that the program stopped before its
  // entry.
  std::exit(RunWindowProgram(1, argv, ResourceModule{}, PrintCommandLine));
}

void RunWithArguments() {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The arguments are arrays, not literals, because argv takes pointers to writable characters.
  char name[] = "zendril", first[] = "C:\\TAPES.TP", second[] = "more";
  char* argv[] = {name, first, second, nullptr};
  std::exit(RunWindowProgram(3, argv, ResourceModule{}, PrintCommandLine));
}

TEST(WindowProgramTest, WithoutADisplayItSaysHowToReachTheWindow) {
  // The threadsafe style starts the test program again for the child instead of only forking it,
  // so the child does not inherit the application set up by earlier tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RunWithoutDisplay(), ::testing::ExitedWithCode(1), "QT_QPA_PLATFORM=vnc:addr=127.0.0.1:port=5900");
}

TEST(WindowProgramTest, TheEntryGetsTheArgumentsJoinedBySpaces) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The pattern needs escapes for both C++ and the regular expression; the text it matches is
  // [C:\TAPES.TP more] 1. The program's own name is not part of the joined arguments.
  EXPECT_EXIT(RunWithArguments(), ::testing::ExitedWithCode(7), "\\[C:\\\\TAPES.TP more\\] 1");
}

TEST(WindowProgramTest, FatalExitEndsTheProcessWithCodeOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // No handler is set here, so the call writes its text to stderr and ends the child process.
  EXPECT_EXIT(FatalAppExit(0, "Out of memory"), ::testing::ExitedWithCode(1), "Out of memory");
}

}  // namespace
