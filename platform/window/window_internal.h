// What the window layer's files share among themselves: the records behind
// the handles, the Qt widgets that stand for windows, the one message queue
// and the hooks that the test helpers use. Not for use outside platform/window.
#pragma once

#include <QFont>
#include <QIcon>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/window/window_layer.h"

class QMenuBar;
class QAction;

struct InstanceObject {
  ResourceModule resources;
};

struct MenuObject;

struct MenuItem {
  std::string text;
  int id = 0;
  UINT flags = 0;
  MenuObject* popup = nullptr;  // owned by this item's menu
  QPointer<QAction> action;     // while shown on a menu bar
};

struct MenuObject {
  std::vector<MenuItem> items;
  HWND window = nullptr;  // the window whose bar shows it (top-level menus)
};

struct GdiObject {
  enum class Kind { Font, Pen, Brush };
  Kind kind = Kind::Font;
  bool stock = false;
  QFont font;
  QPen pen;
  QBrush brush;
  bool hollow = false;  // a null pen or brush draws nothing
};

struct IconObject {
  QPixmap pixmap;  // at 32 × 32, as dialogs show it
  QIcon icon;      // at the sizes a desktop asks for: the window icon of the class
};

struct CursorObject {
  Qt::CursorShape shape = Qt::ArrowCursor;
};

namespace window_layer {

enum class WindowKind { Window, Dialog, Control, Desktop };
enum class ControlKind { None, Button, Edit, ListBox, Static, ScrollBar };

class FrameWidget;
class ClientWidget;

}  // namespace window_layer

struct DeviceContextObject {
  HWND window = nullptr;
  QPainter* painter = nullptr;  // null: measures only
  std::unique_ptr<QImage> scratch;
  std::unique_ptr<QPainter> scratchPainter;
  HGDIOBJ font = nullptr;
  HGDIOBJ pen = nullptr;
  HGDIOBJ brush = nullptr;
  QPoint position;
  COLORREF textColour = 0;
  COLORREF backColour = 0xFFFFFF;
  int backMode = OPAQUE;
};

struct WindowObject {
  window_layer::WindowKind kind = window_layer::WindowKind::Window;
  window_layer::ControlKind control = window_layer::ControlKind::None;
  std::string className;
  WindowProcedure procedure = nullptr;
  DialogProcedure dialogProcedure = nullptr;
  DWORD style = 0;
  int id = 0;
  HINSTANCE instance = nullptr;
  HWND parent = nullptr;  // a child's parent
  HWND owner = nullptr;   // a top-level window's owner
  std::vector<HWND> children;  // in creation order
  std::vector<BYTE> extra;     // the window words
  HBRUSH background = nullptr;
  HMENU menu = nullptr;
  std::string text;  // the title or control text, as the program gave it
  bool destroying = false;

  // A top-level window: its frame and client area. A control: its widget.
  QPointer<window_layer::FrameWidget> frame;
  QPointer<window_layer::ClientWidget> client;
  QPointer<QWidget> widget;

  // Dialogs: the font and base units of the template, the modal state.
  QFont font;
  int baseX = 0;
  int baseY = 0;
  bool modal = false;
  bool ended = false;
  int result = 0;
  bool shownOnce = false;

  // Painting.
  DeviceContextObject* paintContext = nullptr;
  bool invalid = false;

  // Controls.
  bool notifyParent = true;   // list boxes: LBS_NOTIFY
  bool quiet = false;         // a change made by a message, not the user
  int checkState = 0;         // buttons
  std::vector<int> tabStops;  // list boxes, in pixels; empty: every 32 dialog units
};

namespace window_layer {

// The widget of a top-level window: menu bar, client area and the window's
// own scroll bars, laid out by hand so the client area is exact.
class FrameWidget : public QWidget {
 public:
  FrameWidget(HWND window, bool dialogLook);
  HWND window;
  QMenuBar* menuBar = nullptr;       // the left part of the bar
  QMenuBar* helpMenuBar = nullptr;   // the part at the right end (MF_HELP)
  ClientWidget* client = nullptr;
  QScrollBar* verticalBar = nullptr;
  QScrollBar* horizontalBar = nullptr;
  void Relayout();
  // The frame size that gives a client area of this size.
  QSize SizeForClient(QSize clientSize) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

class ClientWidget : public QWidget {
 public:
  ClientWidget(HWND window, QWidget* parent);
  HWND window;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
};

// Draws list box lines with their tab stops and gives every line the
// height of the font.
class ListLineDelegate : public QStyledItemDelegate {
 public:
  ListLineDelegate(HWND window, QObject* parent);
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  HWND window_;
};

// ---------------------------------------------------------------------------
// Shared state

struct ModalInfo {
  HWND window = nullptr;
  QWidget* widget = nullptr;
  std::string kind;  // "dialog", "message", "file"
  std::string title;
  std::string text;
};

struct Hooks {
  // Called each time a modal loop waits for the user with the modal shown;
  // the test helpers act on it. Null: wait for real input.
  std::function<void(const ModalInfo&)> modalWaiting;
  std::function<int(const std::string&, const std::string&, UINT)> answerMessageBox;
  std::function<BOOL(OPENFILENAME*)> answerFileDialog;
  std::function<void(const std::string&)> fatalAppExit;
};
Hooks& TheHooks();

// The window behind a handle; null for a handle that is not (or no longer) a window.
WindowObject* Lookup(HWND window);
bool IsMenu(HMENU menu);
bool IsGdiObject(HGDIOBJ object);

// Text between the program's 8-bit strings (code page 437) and Qt.
QString FromProgramText(const char* text, int length = -1);
std::string ToProgramText(const QString& text);
// Copies `text` into buffer of `size` bytes (at most size - 1 and a NUL);
// returns the count copied.
int CopyOut(const std::string& text, char* buffer, int size);
// "&File" as a platform text → Qt's text (the same mnemonic mark; "&&" stays).
QString MenuText(const char* text);
// Removes the mnemonic marks for texts that show them plainly.
QString WithoutMnemonics(const QString& text);

// The queue.
void Enqueue(const MSG& message);
bool HasQueuedMessages();
// Takes the next message for `window` (null: any) in [first, last].
bool TakeMessage(MSG* message, HWND window, UINT first, UINT last, bool remove);
// Runs a modal loop until `done` (or WM_QUIT, which stays queued); calls the
// modal hook while it waits with `info` shown. Returns false on WM_QUIT.
// Without `dispatch` the program's messages wait until the loop ends.
bool RunModalLoop(const std::function<bool()>& done, const std::function<ModalInfo()>& info,
                  bool dispatch = true);
// A modal dialog's new text or title reaches the screen (a remote one too)
// while the program is busy inside one message: Qt gets a round of events
// without user input, and other windows' paints wait until it is over.
void ShowProgress(WindowObject* window);
// Whether a round of progress was shown so recently that another waits.
bool ProgressShownRecently();
// True while such a round runs and `window` is not the dialog shown.
bool PaintWaits(HWND window);
// Repaints the widget once the round is over.
void PaintLater(QWidget* widget);
// Dispatches queued messages and Qt events until both are idle, without
// waiting; stops at WM_QUIT, which stays queued.
void PumpEvents();

// Windows.
HWND NewWindowRecord();
// Places a top-level frame; width and height include the window system's frame.
void PlaceFrame(FrameWidget* frame, int x, int y, int width, int height);
void BringToFront(QWidget* widget);
// The frame of a top-level window or dialog, made from its style.
FrameWidget* MakeFrame(WindowObject* window, const char* title);
// A registered class's description; false when there is no such class.
bool ClassDescription(const char* name, WNDCLASS* description);
void RegisterLive(HWND window);
const std::vector<HWND>& LiveTopLevels();
QWidget* WidgetOf(HWND window);  // the frame or the control's widget
HWND WindowOfWidget(const QWidget* widget);  // the nearest window containing it
HWND TopLevelOf(HWND window);
// Sets a window's text without a message (WM_SETTEXT's default).
void SetTextDirect(WindowObject* window, const std::string& text);
std::string TextOf(WindowObject* window);
// Sends WM_COMMAND (id, MAKELONG(id, code)) from a control to its parent.
void NotifyParent(WindowObject* control, WORD code);
// A window procedure for controls of each kind.
WindowProcedure ControlProcedure(ControlKind kind);
ControlKind ControlKindOf(const std::string& upperClassName);
// Creates the Qt widget of a control in its parent's client area.
void CreateControlWidget(WindowObject* control, WindowObject* parent, int x, int y, int width,
                         int height, const QFont* font);
// Base units of the window's font (dialog font, or the system font).
void BaseUnits(const WindowObject* window, int* baseX, int* baseY);
void BaseUnitsOfFont(const QFont& font, int* baseX, int* baseY);
// The program's system font: the default of every device context.
const QFont& SystemFont();
// A font from a template's point size and face name (pixels at 96 per inch).
QFont TemplateFont(int pointSize, const char* faceName);

// Menus.
void ShowMenuBar(WindowObject* window);  // builds the bar from window->menu
// Qt takes an Alt+letter that a window's menu bar and one of its buttons
// share as ambiguous: a press only moves the focus to the button, and the
// next runs a command. Where the letters are the menu bar's (any window but
// a modal dialog) a button lets go of such a letter; these keep that so when
// a button's text or the bar changes.
void SettleButtonLetter(WindowObject* control);
void SettleButtonLetters(WindowObject* window);
void FreeMenu(HMENU menu);
HMENU BuildMenu(const std::vector<MenuItemTemplate>& items);

// Scroll bars of a window (SB_VERT / SB_HORZ) or a scroll bar control.
QScrollBar* ScrollBarOf(WindowObject* window, int bar);
void ConnectScrollBar(QScrollBar* bar, HWND target, UINT message, int id);

// Resources.
const DialogTemplate* FindDialog(HINSTANCE instance, const char* name);
const MenuTemplate* FindMenu(HINSTANCE instance, const char* name);
const IconTemplate* FindIcon(HINSTANCE instance, const char* name);
bool SameName(const char* a, const char* b);  // without regard to case
// The icon drawn at size × size pixels; null when there is none.
QPixmap IconPixmap(HINSTANCE instance, const char* name, int size = 32);
// The sizes of a class's window icon: those of the desktop's icon themes.
inline constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// Where the process's application lives once created.
HINSTANCE CreateInstance(const ResourceModule& resources);

}  // namespace window_layer
