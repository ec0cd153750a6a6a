// The window layer tests' shared parts: the resource module, the recording
// window class and dialog procedures, and the fixture.
#include "platform/window/tests/layer_fixture.h"

#include <cstring>

using namespace window_testing;

namespace layer_test {

// Two procedures append every message they get to shared vectors before acting on it, and the
// tests read the vectors afterwards, filtered by message. The suite's set-up starts the instance
// with the resource module before it registers the class, because the class needs the instance
// handle. Before each test the message vectors and the painter are reset; after it the windows
// listed in the fixture are destroyed. createParam and selectionAtNotice keep their values from
// test to test, so a test that counts on them has to set or clear them itself.
std::vector<Received> received;
void* createParam = nullptr;
std::function<void(HDC)> painter;
std::vector<Received> dialogReceived;
std::vector<LRESULT> selectionAtNotice;

namespace {

// Red on the left half, nothing on the right.
const char* const kIconSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\" viewBox=\"0 0 8 8\">"
    "<rect x=\"0\" y=\"0\" width=\"4\" height=\"8\" fill=\"#FF0000\"/></svg>";

// The header promises 32 columns, 32 rows, 2 colours and 1 character per pixel, so two colour
// lines and exactly 32 strings of 32 characters have to follow. A change of size means changing
// the header too.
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

// The names differ in case from the names used to look them up: "FORM_DLG" is opened as
// "form_dlg", and the menu "Main_Menu" is asked for as "MAIN_MENU". The tests thereby also cover
// lookup without regard to case.
ResourceModule TestResources() {
  ResourceModule module;
  const DWORD child = WS_CHILD | WS_VISIBLE;
  // Positions and sizes are dialog units, and the dialog tests repeat several of these numbers, so
  // change both together. The order of the items matters for the radio buttons: WS_GROUP on A
  // starts a group that B joins, and WS_GROUP on C starts the next one.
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
  // Naming the class "Recorder" sends this dialog's messages to RecorderProcedure, so they land in
  // `received` and not in `dialogReceived`.
  module.dialogs.push_back(DialogTemplate{
      "CLASS_DLG", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_ABSALIGN, 10, 31, 180, 60, "MAIN_MENU",
      "Recorder", nullptr, 9, "Arial",
      {
          {"BUTTON", "&Go", 16, child | BS_PUSHBUTTON, 2, 40, 48, 12},
          {"BUTTON", "&Only", 17, child | BS_PUSHBUTTON, 52, 40, 48, 12},
          {"STATIC", "Zendril", -1, child | SS_ICON, 60, 2, 0, 0},
      }});
  // A null text makes a separator, and an item with children carries the id 0. "&Go" has an id but
  // no children, which gives the bar a command without a pop-up at index 1.
  module.menus.push_back(MenuTemplate{
      "Main_Menu",
      {
          {"&File", 0, 0, {{"&Open", 401, 0, {}}, {nullptr, 0, 0, {}}, {"&More", 0, 0, {{"&Deep", 402, 0, {}}}}}},
          {"&Go", 500, 0, {}},
          {"Gr&ayed", 501, MF_GRAYED, {}},
          {"&Help", 0, MF_HELP, {{"&About", 437, 0, {}}}},
      }});
  module.strings = {{100, "Zendril"}, {101, "Tape Data File (*.Tp)|*.Tp|"}};
  module.icons = {{"Zendril", kIconXpm}, {"Drawn", nullptr, kIconSvg}};
  return module;
}

}  // namespace

// Recording comes before handling, so a message that is sent while another is handled stands after
// its cause: WM_SYSCOMMAND, then WM_CLOSE, then WM_DESTROY.
LRESULT RecorderProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  received.push_back({window, message, wParam, lParam});
  switch (message) {
    case WM_CREATE: {
      const auto* create = FromLParamAs<const CREATESTRUCT>(lParam);
      createParam = create ? create->lpCreateParams : nullptr;
      // The pointer value -1 is only a signal and is never dereferenced. It is stored in
      // createParam before the refusal.
      if (createParam == reinterpret_cast<void*>(-1)) return -1;
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC context = BeginPaint(window, &paint);
      // An empty std::function throws when called, and SetUp leaves the painter empty, so it is
      // tested first. BeginPaint and EndPaint run either way.
      if (painter) painter(context);
      EndPaint(window, &paint);
      return 0;
    }
    default: return DefWindowProc(window, message, wParam, lParam);
  }
}

BOOL RecordingDialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  dialogReceived.push_back({dialog, message, wParam, lParam});
  // The whole of wParam is the control's id here, because the notification code travels in the
  // high word of lParam. The selection is asked for during the notification, which shows what a
  // program would read at that moment.
  if (message == WM_COMMAND && wParam == kList) {
    selectionAtNotice.push_back(SendDlgItemMessage(dialog, kList, LB_GETCURSEL, 0, 0));
  }
  return message == WM_INITDIALOG ? TRUE : FALSE;
}

// The results 41 and 42 differ from the button ids, so a caller can tell that the value came from
// EndDialog and not from the command itself.
BOOL EndingDialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  dialogReceived.push_back({dialog, message, wParam, lParam});
  if (message == WM_COMMAND && (wParam == IDOK || wParam == IDCANCEL)) {
    EndDialog(dialog, wParam == IDOK ? 41 : 42);
    return TRUE;
  }
  return message == WM_INITDIALOG;
}

// Returns copies in order of arrival, so the result stays usable after the recording vector is
// cleared or grows.
std::vector<Received> Only(const std::vector<Received>& all, UINT message) {
  std::vector<Received> picked;
  for (const Received& r : all) {
    if (r.message == message) picked.push_back(r);
  }
  return picked;
}

void FormBaseUnits(HWND window, int* baseX, int* baseY) {
  HDC context = GetDC(window);
  LOGFONT description{};
  description.lfHeight = -12;
  std::strcpy(description.lfFaceName, "Arial");
  HFONT font = CreateFontIndirect(&description);
  HGDIOBJ former = SelectObject(context, font);
  // Adding 26, half of 52, rounds the average width to the nearest pixel: a total of 338 gives 364
  // / 52 = 7, while 337 gives 363 / 52 = 6.
  const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  *baseX = (LOWORD(GetTextExtent(context, letters, 52)) + 26) / 52;
  TEXTMETRIC metrics;
  GetTextMetrics(context, &metrics);
  *baseY = metrics.tmHeight;
  // The former font goes back first, because a font must not be deleted while it is selected into
  // a device context.
  SelectObject(context, former);
  DeleteObject(font);
  ReleaseDC(window, context);
}

HINSTANCE LayerTest::instance = nullptr;
bool LayerTest::registered = false;

void LayerTest::SetUpTestSuite() {
  instance = StartInstance(TestResources());
  // A class name can be registered only once, so a second run of the set-up in the same process
  // renews the instance but skips the registration.
  if (registered) return;
  registered = true;
  WNDCLASS windowClass{};
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = RecorderProcedure;
  // These are the 30 extra bytes that a dialog of this class needs. The tests of the window words
  // rely on that size.
  windowClass.cbWndExtra = DLGWINDOWEXTRA;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.hbrBackground = GetStockObject(WHITE_BRUSH);
  windowClass.lpszMenuName = "Main_Menu";
  windowClass.lpszClassName = "Recorder";
  ASSERT_NE(RegisterClass(&windowClass), 0);
}

void LayerTest::SetUp() {
  received.clear();
  dialogReceived.clear();
  painter = nullptr;
  Pump();
  MSG leftover;
  // Messages still queued are removed without being dispatched, so that nothing posted by an
  // earlier test reaches this one.
  while (PeekMessage(&leftover, nullptr, 0, 0, PM_REMOVE)) {
  }
}

// The list may name windows that a test has already closed or that went with their owner;
// DestroyWindow simply fails for those.
void LayerTest::TearDown() {
  for (HWND window : opened) DestroyWindow(window);
  opened.clear();
  Pump();
}

HWND LayerTest::Open(const char* title, DWORD style, HWND owner) {
  HWND window = CreateWindow("Recorder", title, style, 40, 40, 300, 200, owner, nullptr, instance, nullptr);
  if (window) opened.push_back(window);
  Pump();
  return window;
}

// The template has no WS_VISIBLE, so the dialog has to be shown explicitly. A null result is
// returned to the test and not listed for closing.
HWND LayerTest::OpenForm() {
  HWND dialog = CreateDialog(instance, "form_dlg", nullptr, RecordingDialogProcedure);
  if (dialog) {
    opened.push_back(dialog);
    ShowWindow(dialog, SW_SHOW);
  }
  Pump();
  return dialog;
}

}  // namespace layer_test
