// The core of the window layer: window classes, the records behind window
// handles, their Qt frames and client areas, text, window words, focus,
// geometry, the default window procedure, and the one message queue.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <list>
#include <unordered_map>

#include "platform/window/window_internal.h"

namespace window_layer {
namespace {

// Owns copies of the names, so the program may free its own strings after registering. The name
// pointers inside the description are set to these copies by RegisterClass.
struct ClassRecord {
  std::string name;
  std::string menuName;
  WNDCLASS description{};
};

// Everything the layer shares. A handle is the address of a WindowObject, and it counts as a
// window only while it is in `live`. Posted messages wait in `queue`; sent ones go straight to the
// procedure and never enter it.
struct State {
  std::list<ClassRecord> classes;  // the descriptions point into the records: they must not move
  std::unordered_set<WindowObject*> live;
  std::vector<HWND> topLevels;  // live top-level windows, in creation order
  // Records are kept after destruction, so a stale handle never points
  // at freed memory; Lookup refuses it.
  std::vector<std::unique_ptr<WindowObject>> records;
  std::deque<MSG> queue;
  // The two directions of the pointer tokens: a token less kTokenBase is the index into pointerOf,
  // and tokenOf finds the token a pointer already has. Entries must keep their index, or tokens
  // already handed out would change their meaning.
  std::unordered_map<const void*, LPARAM> tokenOf;
  std::vector<const void*> pointerOf;
  Hooks hooks;
  int modalDepth = 0;
  int holdDepth = 0;  // loops that hold the program's messages back
  // Not one of the records: GetDesktopWindow puts it into `live` when it is first asked for.
  WindowObject desktop;
};

State& S() {
  static State* state = new State;  // lives as long as the process
  return *state;
}

// Starts the tokens far above zero, so that a null pointer (0) and small plain numbers in lParam
// are not taken for tokens.
constexpr LPARAM kTokenBase = 0x40000000;

// Indexed by the program's byte less 0x80. FromProgramText reads it forwards and ToProgramText
// searches it backwards, so the order of the entries is the encoding itself.
const char16_t kCodePage437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
    0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
    0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
    0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
    0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
    0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
    0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
    0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
    0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Finds a class without regard to case. The pointer stays good while other classes come and go,
// since list elements do not move, but not after UnregisterClass removes this one.
ClassRecord* FindClass(const char* name) {
  if (name == nullptr) return nullptr;
  for (ClassRecord& record : S().classes) {
    if (SameName(record.name.c_str(), name)) return &record;
  }
  return nullptr;
}

Qt::WindowFlags FlagsForStyle(DWORD style) {
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint;
  // WS_CAPTION is made of more than one bit, and a plain border shares one of them. Testing for
  // any bit would give a bordered window a title bar, so all of them must be set.
  if ((style & WS_CAPTION) == WS_CAPTION) {
    flags |= Qt::WindowTitleHint;
    if (style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
    if (style & WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
  } else {
    // Without a caption there is no place for the system menu or the buttons, so those style bits
    // have no effect here.
    flags |= Qt::FramelessWindowHint;
  }
  return flags;
}

// The low byte comes first, whatever the machine's own order: the bytes 0x34, 0x12 read as 0x1234.
// Callers check the range with InWords beforehand, as nothing is checked here.
WORD ReadWord(const std::vector<BYTE>& bytes, int offset) {
  return static_cast<WORD>(bytes[offset] | (bytes[offset + 1] << 8));
}

void WriteWord(std::vector<BYTE>& bytes, int offset, WORD value) {
  bytes[offset] = static_cast<BYTE>(value & 0xFF);
  bytes[offset + 1] = static_cast<BYTE>(value >> 8);
}

// The whole value must lie inside the extra bytes. With 4 extra bytes, offset 2 is good for a
// width of 2 (2 + 2 = 4) but not for 4 (2 + 4 = 6). Negative offsets are refused before the cast
// could turn them into huge ones.
bool InWords(const WindowObject* window, int offset, int width) {
  return offset >= 0 && static_cast<std::size_t>(offset) + width <= window->extra.size();
}

// The id of the push button that Enter presses: the focused push button,
// else the default push button, else IDOK.
int EnterCommand(WindowObject* dialog) {
  QWidget* focus = QApplication::focusWidget();
  for (HWND child : dialog->children) {
    WindowObject* control = Lookup(child);
    // The focus widget is compared with each child's own widget, and the cast leaves out focused
    // controls that are not push buttons, such as a check box or an edit field; for those the
    // default button is looked for below.
    if (control && control->widget && control->widget == focus &&
        qobject_cast<QPushButton*>(control->widget.data())) {
      return control->id;
    }
  }
  for (HWND child : dialog->children) {
    WindowObject* control = Lookup(child);
    if (control && control->control == ControlKind::Button && (control->style & 0x0F) == BS_DEFPUSHBUTTON) {
      // A disabled default button gives 0, not IDOK: keyPressEvent then sends nothing, so Enter
      // cannot get round a button the dialog has switched off.
      return control->widget && !control->widget->isEnabled() ? 0 : control->id;
    }
  }
  return IDOK;
}

}  // namespace

Hooks& TheHooks() { return S().hooks; }

// Gives the record of a live window, else null. The handle is only compared with the set and not
// followed, so any stale or foreign value can be asked about. Code that has sent a message asks
// again, because the receiver may have destroyed the window.
WindowObject* Lookup(HWND window) {
  if (window == nullptr) return nullptr;
  return S().live.count(window) ? window : nullptr;
}

// Makes a record that is not live yet: until RegisterLive, Lookup refuses it and messages to it
// return 0. The caller fills it in between the two calls.
HWND NewWindowRecord() {
  S().records.push_back(std::make_unique<WindowObject>());
  return S().records.back().get();
}

void RegisterLive(HWND window) {
  S().live.insert(window);
  // Reads the kind, so the kind must be set before registering. Controls are live too but are
  // reached through their parent's children, not through this list.
  if (window->kind == WindowKind::Window || window->kind == WindowKind::Dialog) {
    S().topLevels.push_back(window);
  }
}

// A reference to the list itself, which changes when a top-level window is registered or
// destroyed. Copy it before a loop that may do either, as DestroyWindow does.
const std::vector<HWND>& LiveTopLevels() { return S().topLevels; }

// The outermost widget: the frame for a top-level window or dialog, the control's own widget
// otherwise. It is null for a dead handle and for a control made without a widget.
QWidget* WidgetOf(HWND window) {
  WindowObject* record = Lookup(window);
  if (record == nullptr) return nullptr;
  if (record->frame) return record->frame;
  return record->widget;
}

// Walks up from the widget to the nearest one marked with a live window's handle. Inner parts that
// Qt makes within a control carry no mark, so they lead to the control around them, and a mark
// left by a destroyed window is passed over.
HWND WindowOfWidget(const QWidget* widget) {
  for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    QVariant value = w->property("layerWindow");
    if (value.isValid()) {
      HWND window = reinterpret_cast<HWND>(value.value<quintptr>());
      if (Lookup(window)) return window;
    }
  }
  return nullptr;
}

// Climbs from a control through its parents to the first window that is not a control; a window
// that is none already is returned as it is. Null comes back when the handle or a parent on the
// way is no longer live.
HWND TopLevelOf(HWND window) {
  WindowObject* record = Lookup(window);
  while (record != nullptr && record->kind == WindowKind::Control && record->parent) {
    record = Lookup(record->parent);
  }
  return record;
}

void PlaceFrame(FrameWidget* frame, int x, int y, int width, int height) {
  // The size includes the frame the window system draws around the widget.
  frame->winId();
  // winId above makes the native window; before that windowHandle would be null. With margins of 4
  // left and right, 30 above and 4 below, a window of 400 by 300 gets a widget of 392 by 266. At
  // least 1 is kept each way.
  const QMargins margins = frame->windowHandle()->frameMargins();
  frame->resize(std::max(1, width - margins.left() - margins.right()),
                std::max(1, height - margins.top() - margins.bottom()));
  frame->move(x, y);
  // Needed even when the size stays the same, as resizeEvent does not come then, though a menu or
  // scroll bar may have been added.
  frame->Relayout();
}

void BringToFront(QWidget* widget) {
  // The offscreen platform cannot raise windows and says so each time.
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) widget->raise();
  widget->activateWindow();
}

bool SameName(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return false;
  const auto value = [](const char* p) { return reinterpret_cast<std::uintptr_t>(p); };
  // Values this low are numbers and not addresses: reading text there would crash, so they match
  // only the very same number.
  if (value(a) < 0x10000 || value(b) < 0x10000) return a == b;  // numbered resources
  for (; *a && *b; ++a, ++b) {
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) {
      return false;
    }
  }
  // The loop ends at the end of either name, so this is true only when both end together: "Edit"
  // and "EDIT" match, "Edit" and "Edits" do not.
  return *a == *b;
}

QString FromProgramText(const char* text, int length) {
  QString result;
  if (text == nullptr) return result;
  // A negative length means the text ends at its zero byte; otherwise exactly that many bytes are
  // read, zero bytes among them.
  if (length < 0) length = static_cast<int>(std::strlen(text));
  result.reserve(length);
  for (int i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // ASCII stands for itself; byte 0x80 takes entry 0 of the table, 0xFF entry 127. The unsigned
    // cast above matters, as a signed char would give a negative index.
    result.append(c < 0x80 ? QChar(c) : QChar(kCodePage437High[c - 0x80]));
  }
  return result;
}

// The way back from Qt to the program's bytes, one byte for each QChar. What the table lacks
// becomes '?', so text that came from FromProgramText returns unchanged, but other text may not; a
// character that Qt stores as two QChars becomes two question marks.
std::string ToProgramText(const QString& text) {
  std::string result;
  result.reserve(text.size());
  for (QChar c : text) {
    if (c.unicode() < 0x80) {
      result.push_back(static_cast<char>(c.unicode()));
      continue;
    }
    const char16_t* found = std::find(std::begin(kCodePage437High), std::end(kCodePage437High), c.unicode());
    result.push_back(found == std::end(kCodePage437High)
                         ? '?'
                         : static_cast<char>(0x80 + (found - std::begin(kCodePage437High))));
  }
  return result;
}

// Copies as much as fits, always leaving room for the closing zero: "hello" into a buffer of 4
// gives "hel" and returns 3. The count leaves out the zero. With no buffer or no room nothing is
// written at all.
int CopyOut(const std::string& text, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  const int count = std::min(static_cast<int>(text.size()), size - 1);
  std::memcpy(buffer, text.data(), count);
  buffer[count] = '\0';
  return count;
}

QString MenuText(const char* text) { return FromProgramText(text); }

QString WithoutMnemonics(const QString& text) {
  QString result;
  for (int i = 0; i < text.size(); ++i) {
    // Skips the mark and takes the character after it as it is: "&File" becomes "File" and "A &&
    // B" becomes "A & B". A single '&' at the very end marks nothing and stays.
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    result.append(text[i]);
  }
  return result;
}

// ---------------------------------------------------------------------------
// Frames and client areas

FrameWidget::FrameWidget(HWND window, bool) : QWidget(nullptr), window(window) {
  // The mark WindowOfWidget looks for. It is a bare number that outlives the window, which is why
  // it is checked with Lookup before use.
  setProperty("layerWindow", QVariant::fromValue(reinterpret_cast<quintptr>(window)));
  client = new ClientWidget(window, this);
}

// The reverse of Relayout: the frame size that leaves a client area of the given size. A client of
// 300 by 200 with a menu 20 high and a vertical bar 16 wide needs 316 by 220. The two must count
// the same parts.
QSize FrameWidget::SizeForClient(QSize clientSize) const {
  int top = 0;
  // isHidden does not depend on the frame being on screen, as isVisible would, so the size can be
  // worked out before the window is first shown.
  if (menuBar != nullptr && !menuBar->isHidden()) top = menuBar->heightForWidth(clientSize.width());
  if (top < 0 && menuBar != nullptr) top = menuBar->sizeHint().height();
  int extraWidth = verticalBar && !verticalBar->isHidden() ? verticalBar->sizeHint().width() : 0;
  int extraHeight = horizontalBar && !horizontalBar->isHidden() ? horizontalBar->sizeHint().height() : 0;
  return QSize(clientSize.width() + extraWidth, clientSize.height() + top + extraHeight);
}

// Divides the frame from the top down: menu bar, client area, horizontal bar, with the vertical
// bar to the right of the client. A frame of 400 by 300 with a menu 20 high and a vertical bar 16
// wide leaves a client of 384 by 280 at (0, 20). Call it again whenever the menu or a bar appears
// or goes.
void FrameWidget::Relayout() {
  int top = 0;
  if (menuBar != nullptr && !menuBar->isHidden()) {
    top = menuBar->heightForWidth(width());
    // A negative answer means that the bar's height does not depend on its width.
    if (top < 0) top = menuBar->sizeHint().height();
    menuBar->setGeometry(0, 0, width(), top);
  }
  const int barWidth = verticalBar && !verticalBar->isHidden() ? verticalBar->sizeHint().width() : 0;
  const int barHeight =
      horizontalBar && !horizontalBar->isHidden() ? horizontalBar->sizeHint().height() : 0;
  const int clientWidth = std::max(0, width() - barWidth);
  const int clientHeight = std::max(0, height() - top - barHeight);
  client->setGeometry(0, top, clientWidth, clientHeight);
  if (verticalBar) verticalBar->setGeometry(clientWidth, top, barWidth, clientHeight);
  if (horizontalBar) horizontalBar->setGeometry(0, top + clientHeight, clientWidth, barHeight);
}

void FrameWidget::resizeEvent(QResizeEvent*) { Relayout(); }

void FrameWidget::closeEvent(QCloseEvent* event) {
  // The window decides: its procedure gets Close from the system menu.
  event->ignore();
  WindowObject* record = Lookup(window);
  if (record == nullptr || record->destroying) return;
  if (PaintWaits(nullptr)) return;  // the program is busy showing progress: no user action now
  // If the procedure passes it on, DefWindowProc turns this into WM_CLOSE, and that into
  // DestroyWindow. A program that handles either message can therefore keep the window open.
  SendMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
}

// Qt brings a key here only when the focused widget has not used it up, so a control that handles
// Enter or Escape itself comes first.
void FrameWidget::keyPressEvent(QKeyEvent* event) {
  WindowObject* record = Lookup(window);
  // Only a modal dialog's loop handles the dialog keys, as the platform's
  // own modal loop does; the program's loop does not.
  if (record && record->modal && event->modifiers() == Qt::NoModifier) {
    if (event->key() == Qt::Key_Escape) {
      SendMessage(window, WM_COMMAND, IDCANCEL, 0);
      return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      const int command = EnterCommand(record);
      // The command carries only the id, with no notification code from a control. The key counts
      // as handled even when there is nothing to send.
      if (command != 0) SendMessage(window, WM_COMMAND, static_cast<WPARAM>(command), 0);
      return;
    }
  }
  QWidget::keyPressEvent(event);
}

ClientWidget::ClientWidget(HWND window, QWidget* parent) : QWidget(parent), window(window) {
  setProperty("layerWindow", QVariant::fromValue(reinterpret_cast<quintptr>(window)));
}

void ClientWidget::resizeEvent(QResizeEvent* event) {
  WindowObject* record = Lookup(window);
  // CreateWindow places the frame before it registers the window, so a window still being built
  // fails this test and gets no WM_SIZE ahead of WM_CREATE.
  if (record == nullptr || record->destroying) return;
  SendMessage(window, WM_SIZE, SIZE_RESTORED,
              MAKELONG(static_cast<WORD>(event->size().width()), static_cast<WORD>(event->size().height())));
}

// ---------------------------------------------------------------------------
// Pointer tokens

}  // namespace window_layer

using namespace window_layer;

// Stands in for casting a pointer to lParam: the first pointer gets 0x40000000, the next new one
// 0x40000001. The same address gets the same token again. A token does not keep its target alive,
// so one for a local object is good only during the call that sends it.
LPARAM ToLParam(const void* pointer) {
  if (pointer == nullptr) return 0;
  State& state = S();
  auto found = state.tokenOf.find(pointer);
  if (found != state.tokenOf.end()) return found->second;
  const LPARAM token = kTokenBase + static_cast<LPARAM>(state.pointerOf.size());
  state.pointerOf.push_back(pointer);
  state.tokenOf.emplace(pointer, token);
  return token;
}

// Null for 0, for plain numbers below the base and for tokens not handed out, so receivers must be
// ready for null. The type is not recorded; the message alone tells what the pointer is.
void* FromLParam(LPARAM token) {
  const State& state = S();
  if (token < kTokenBase) return nullptr;
  const std::size_t index = static_cast<std::size_t>(token - kTokenBase);
  if (index >= state.pointerOf.size()) return nullptr;
  return const_cast<void*>(state.pointerOf[index]);
}

// ---------------------------------------------------------------------------
// Window classes

ATOM RegisterClass(const WNDCLASS* windowClass) {
  if (windowClass == nullptr || windowClass->lpfnWndProc == nullptr ||
      windowClass->lpszClassName == nullptr || windowClass->lpszClassName[0] == '\0') {
    return 0;
  }
  // A name can be registered once, and the control names are reserved. Both tests ignore case, as
  // the lookup in CreateWindow does. Every refusal returns 0.
  if (FindClass(windowClass->lpszClassName) != nullptr) return 0;
  if (ControlKindOf(QString::fromLatin1(windowClass->lpszClassName).toUpper().toStdString()) !=
      ControlKind::None) {
    return 0;
  }
  ClassRecord record;
  record.name = windowClass->lpszClassName;
  record.description = *windowClass;
  if (windowClass->lpszMenuName != nullptr &&
      reinterpret_cast<std::uintptr_t>(windowClass->lpszMenuName) >= 0x10000) {
    record.menuName = windowClass->lpszMenuName;
  }
  S().classes.push_back(std::move(record));
  // The pointers are set only now that the record is in its final place: a short string may keep
  // its characters inside itself, so c_str taken before the move could point at the old copy.
  ClassRecord& stored = S().classes.back();
  stored.description.lpszClassName = stored.name.c_str();
  stored.description.lpszMenuName = stored.menuName.empty() ? nullptr : stored.menuName.c_str();
  return static_cast<ATOM>(0xC000 + S().classes.size());
}

BOOL UnregisterClass(const char* className, HINSTANCE) {
  auto& classes = S().classes;
  for (auto it = classes.begin(); it != classes.end(); ++it) {
    if (SameName(it->name.c_str(), className)) {
      // Refused while a live top-level window has this class, as FindClass is still asked for such
      // a window's class.
      for (HWND window : S().topLevels) {
        if (SameName(window->className.c_str(), className)) return FALSE;  // still in use
      }
      classes.erase(it);
      return TRUE;
    }
  }
  return FALSE;
}

namespace window_layer {

// Copies the description, but its name pointers still lead into the stored record and are good
// only until the class is unregistered.
bool ClassDescription(const char* name, WNDCLASS* description) {
  ClassRecord* record = FindClass(name);
  if (record == nullptr) return false;
  *description = record->description;
  return true;
}

// Builds the frame of a top-level window or dialog.
FrameWidget* MakeFrame(WindowObject* window, const char* title) {
  auto* frame = new FrameWidget(window, window->kind == WindowKind::Dialog);
  frame->setWindowFlags(FlagsForStyle(window->style));
  frame->setWindowTitle(FromProgramText(title));
  // The class's icon is the window's, in the title bar and the task bar.
  if (ClassRecord* windowClass = FindClass(window->className.c_str())) {
    if (windowClass->description.hIcon) frame->setWindowIcon(windowClass->description.hIcon->icon);
  }
  window->frame = frame;
  window->client = frame->client;
  if (window->style & WS_VSCROLL) {
    frame->verticalBar = new QScrollBar(Qt::Vertical, frame);
    // A bar that took the focus would draw the keys away from the window.
    frame->verticalBar->setFocusPolicy(Qt::NoFocus);
    ConnectScrollBar(frame->verticalBar, window, WM_VSCROLL, 0);
  }
  if (window->style & WS_HSCROLL) {
    frame->horizontalBar = new QScrollBar(Qt::Horizontal, frame);
    frame->horizontalBar->setFocusPolicy(Qt::NoFocus);
    ConnectScrollBar(frame->horizontalBar, window, WM_HSCROLL, 0);
  }
  if (window->style & WS_DISABLED) frame->setEnabled(false);
  // An owned window stays above its owner; Qt's parent would also disable
  // it with its owner, which the platform does not do.
  if (window->owner && window->owner->frame) {
    // Both calls make the native windows; without them windowHandle would give null, and the owner
    // may not have been shown yet.
    frame->winId();
    window->owner->frame->winId();
    frame->windowHandle()->setTransientParent(window->owner->frame->windowHandle());
  }
  return frame;
}

}  // namespace window_layer

// Two ways through: WS_CHILD with a control class makes a control in its parent's client area;
// anything else needs a registered class and makes a top-level window. In the second case `parent`
// only names the owner.
HWND CreateWindow(const char* className, const char* title, DWORD style, int x, int y, int width,
                  int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
  if (className == nullptr) return nullptr;
  const std::string upper = QString::fromLatin1(className).toUpper().toStdString();
  const ControlKind controlKind = ControlKindOf(upper);
  WindowObject* parentRecord = Lookup(parent);

  if (style & WS_CHILD) {
    // Only the control classes are made as children.
    if (controlKind == ControlKind::None || parentRecord == nullptr) return nullptr;
    HWND window = NewWindowRecord();
    window->kind = WindowKind::Control;
    window->control = controlKind;
    window->className = upper;
    window->procedure = ControlProcedure(controlKind);
    window->style = style;
    // For a child the menu argument is no menu but the control's id, passed as a number in place
    // of a handle.
    window->id = static_cast<int>(reinterpret_cast<std::uintptr_t>(menu));
    window->instance = instance;
    window->parent = parent;
    window->text = title ? title : "";
    parentRecord->children.push_back(window);
    // Registered before the widget is made, so that handlers and messages set off while making it
    // already find the control.
    RegisterLive(window);
    const QFont* font = parentRecord->kind == WindowKind::Dialog ? &parentRecord->font : nullptr;
    CreateControlWidget(window, parentRecord, x, y, width, height, font);
    return window;
  }

  ClassRecord* record = FindClass(className);
  if (record == nullptr) return nullptr;
  HWND window = NewWindowRecord();
  window->kind = WindowKind::Window;
  window->className = record->name;
  window->procedure = record->description.lpfnWndProc;
  window->style = style;
  window->instance = instance;
  // An owner given as a control is replaced by the window it sits in, as only top-level windows
  // own others.
  window->owner = TopLevelOf(parent);
  window->extra.assign(std::max(0, record->description.cbWndExtra), 0);
  window->background = record->description.hbrBackground;
  window->text = title ? title : "";
  window->font = SystemFont();
  BaseUnitsOfFont(window->font, &window->baseX, &window->baseY);
  FrameWidget* frame = MakeFrame(window, title);
  // A menu passed in goes before the one the class names.
  window->menu = menu ? menu : LoadMenu(instance, record->description.lpszMenuName);
  if (window->menu) window->menu->window = window;
  ShowMenuBar(window);

  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  if (x == CW_USEDEFAULT) {
    // Each window starts 20 further right and down than the one before, and after ten starts over.
    // With two live windows and the screen at (0, 0) the new one goes to (60, 60); it does not
    // count itself, as it is registered later. A default x also replaces y.
    x = screen.left() + 20 + 20 * static_cast<int>(S().topLevels.size() % 10);
    y = screen.top() + 20 + 20 * static_cast<int>(S().topLevels.size() % 10);
  }
  if (width == CW_USEDEFAULT) {
    // A default width also replaces the height: on a free area of 1600 by 1000 the window gets
    // 1200 by 750.
    width = screen.width() * 3 / 4;
    height = screen.height() * 3 / 4;
  }
  PlaceFrame(frame, x, y, width, height);
  // The window must be live before WM_CREATE, because SendMessage drops messages to a handle that
  // Lookup refuses.
  RegisterLive(window);

  CREATESTRUCT create{param, instance, window->menu, parent, height, width, y, x, style, title, className};
  // `create` is a local, so the token in lParam is good only while WM_CREATE is handled. An answer
  // of -1 calls the creation off, and the caller gets null.
  if (SendMessage(window, WM_CREATE, 0, ToLParam(&create)) == -1) {
    DestroyWindow(window);
    return nullptr;
  }
  // The program may destroy the window while it handles WM_CREATE or is being shown, hence a
  // second look before each step and null in that case.
  if (Lookup(window) && (style & WS_VISIBLE)) ShowWindow(window, SW_SHOW);
  return Lookup(window);
}

// Takes a window down in a fixed order: owned windows, hiding, WM_DESTROY, children, links, then
// the handle. The record itself remains, so code further up the stack can still read it. Returns
// FALSE for a handle that is not live.
BOOL DestroyWindow(HWND window) {
  WindowObject* record = Lookup(window);
  if (record == nullptr) return FALSE;
  // A handler of WM_DESTROY may call this again for the same window; the flag ends that second
  // call at once.
  if (record->destroying) return TRUE;
  record->destroying = true;
  State& state = S();

  // Owned windows go first, as the platform does.
  const std::vector<HWND> topLevels = state.topLevels;
  for (HWND other : topLevels) {
    if (other != window && Lookup(other) && other->owner == window) DestroyWindow(other);
  }
  if (QWidget* widget = WidgetOf(window)) widget->hide();
  // Sent while the children are still live, so the handler can read their text and state for the
  // last time.
  SendMessage(window, WM_DESTROY, 0, 0);
  const std::vector<HWND> children = record->children;
  for (HWND child : children) DestroyWindow(child);

  if (WindowObject* parent = Lookup(record->parent)) {
    // Done while the handle is still known, so the parent's list does not keep a dead child. This
    // is also why the loop above runs over a copy of the children.
    auto& siblings = parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
  }
  if (record->modal && !record->ended) {
    record->ended = true;
  }
  // A control is left out: the menu argument of a child is an id, and a menu belongs to a
  // top-level window.
  if (record->menu && record->kind != WindowKind::Control) {
    FreeMenu(record->menu);
    record->menu = nullptr;
  }
  // From here on Lookup refuses the handle: sent messages return 0, and those still waiting in the
  // queue are dropped by DispatchMessage.
  state.live.erase(window);
  state.topLevels.erase(std::remove(state.topLevels.begin(), state.topLevels.end(), window),
                        state.topLevels.end());
  // Deleted once control is back in an event loop: the widget may be in
  // the middle of its own event handler now.
  if (record->frame) record->frame->deleteLater();
  else if (record->widget) record->widget->deleteLater();
  return TRUE;
}

BOOL ShowWindow(HWND window, int command) {
  WindowObject* record = Lookup(window);
  QWidget* widget = WidgetOf(window);
  if (record == nullptr || widget == nullptr) return FALSE;
  // The answer is the state before the call, not whether the call worked. It goes by isHidden, so
  // a control shown inside a hidden window counts as visible here, unlike in IsWindowVisible.
  const BOOL wasVisible = !widget->isHidden();
  switch (command) {
    case SW_HIDE: widget->hide(); break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE: widget->showMinimized(); break;
    case SW_SHOWMAXIMIZED: widget->showMaximized(); break;
    case SW_RESTORE:
    case SW_SHOWNORMAL: widget->showNormal(); break;
    default: widget->show(); break;
  }
  if (command != SW_HIDE) {
    record->shownOnce = true;
    // These three commands show the window without making it the active one.
    if (record->frame && command != SW_SHOWNOACTIVATE && command != SW_SHOWNA &&
        command != SW_SHOWMINNOACTIVE) {
      BringToFront(record->frame);
    }
  }
  return wasVisible;
}

// Paints at once instead of waiting for the event loop, but only when something is marked invalid
// and the client area is on screen.
void UpdateWindow(HWND window) {
  WindowObject* record = Lookup(window);
  if (record && record->client && record->invalid && record->client->isVisible()) {
    record->client->repaint();
  }
}

BOOL IsWindow(HWND window) { return Lookup(window) ? TRUE : FALSE; }

BOOL IsWindowVisible(HWND window) {
  QWidget* widget = WidgetOf(window);
  return widget && widget->isVisible() ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND window) {
  QWidget* widget = WidgetOf(window);
  return widget && widget->isEnabled() ? TRUE : FALSE;
}

void SetWindowText(HWND window, const char* text) {
  if (!Lookup(window)) return;
  // Goes through the window's procedure, so the program can step in; DefWindowProc then stores the
  // text. Null is sent as an empty text.
  SendMessage(window, WM_SETTEXT, 0, ToLParam(text ? text : ""));
}

// Unlike setting, reading sends no message and takes the text straight from the record. For a dead
// handle the buffer still gets an empty string, so the caller never reads leftovers.
int GetWindowText(HWND window, char* buffer, int size) {
  WindowObject* record = Lookup(window);
  if (record == nullptr) {
    CopyOut("", buffer, size);
    return 0;
  }
  return CopyOut(TextOf(record), buffer, size);
}

int GetWindowTextLength(HWND window) {
  WindowObject* record = Lookup(window);
  return record ? static_cast<int>(TextOf(record).size()) : 0;
}

// Reads from the cbWndExtra bytes of the window, which start as zeros. An offset outside them
// gives 0, which cannot be told from a stored 0; the same holds for the three calls below.
WORD GetWindowWord(HWND window, int offset) {
  WindowObject* record = Lookup(window);
  if (record == nullptr || !InWords(record, offset, 2)) return 0;
  return ReadWord(record->extra, offset);
}

WORD SetWindowWord(HWND window, int offset, WORD value) {
  WindowObject* record = Lookup(window);
  if (record == nullptr || !InWords(record, offset, 2)) return 0;
  const WORD former = ReadWord(record->extra, offset);
  WriteWord(record->extra, offset, value);
  return former;
}

LONG GetWindowLong(HWND window, int offset) {
  WindowObject* record = Lookup(window);
  if (record == nullptr || !InWords(record, offset, 4)) return 0;
  // Two words, the low one first, so GetWindowWord at the same offset gives the low half and at
  // offset + 2 the high half.
  return static_cast<LONG>(ReadWord(record->extra, offset) |
                           (static_cast<DWORD>(ReadWord(record->extra, offset + 2)) << 16));
}

LONG SetWindowLong(HWND window, int offset, LONG value) {
  WindowObject* record = Lookup(window);
  if (record == nullptr || !InWords(record, offset, 4)) return 0;
  const LONG former = GetWindowLong(window, offset);
  WriteWord(record->extra, offset, LOWORD(static_cast<DWORD>(value)));
  WriteWord(record->extra, offset + 2, HIWORD(static_cast<DWORD>(value)));
  return former;
}

HWND GetFocus() { return WindowOfWidget(QApplication::focusWidget()); }

// Returns the window that had the focus before, even when the new handle is dead and nothing
// changes.
HWND SetFocus(HWND window) {
  HWND former = GetFocus();
  WindowObject* record = Lookup(window);
  if (record == nullptr) return former;
  // Qt gives the keyboard focus only within the active window, so the top-level window has to be
  // activated as well.
  if (QWidget* top = WidgetOf(TopLevelOf(window))) top->activateWindow();
  if (record->widget) {
    record->widget->setFocus(Qt::OtherFocusReason);
  } else if (record->frame) {
    record->frame->setFocus(Qt::OtherFocusReason);
  }
  return former;
}

HWND GetActiveWindow() { return WindowOfWidget(QApplication::activeWindow()); }

BOOL EnableWindow(HWND window, BOOL enable) {
  QWidget* widget = WidgetOf(window);
  if (widget == nullptr) return FALSE;
  // The answer is whether the window was disabled before. Qt also reports a control as disabled
  // while the window around it is.
  const BOOL wasDisabled = widget->isEnabled() ? FALSE : TRUE;
  widget->setEnabled(enable != FALSE);
  return wasDisabled;
}

// For a top-level window the position is on the screen and the size includes its frame; for a
// control both are in the parent's client area, with no margins taken off.
void MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  WindowObject* record = Lookup(window);
  if (record == nullptr) return;
  if (record->frame) {
    PlaceFrame(record->frame, x, y, width, height);
  } else if (record->widget) {
    record->widget->setGeometry(x, y, width, height);
  }
  if (repaint) InvalidateRect(window, nullptr, TRUE);
}

void GetClientRect(HWND window, RECT* rect) {
  if (rect == nullptr) return;
  *rect = RECT{0, 0, 0, 0};
  WindowObject* record = Lookup(window);
  if (record == nullptr) return;
  // The desktop has no widget, so its size comes from the primary screen.
  if (record->kind == WindowKind::Desktop) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    *rect = RECT{0, 0, screen.width(), screen.height()};
    return;
  }
  // A top-level window has a client area apart from its frame, while a control's whole widget
  // serves as its client area. The origin is (0, 0) either way.
  QWidget* area = record->client ? static_cast<QWidget*>(record->client) : record->widget.data();
  if (area) *rect = RECT{0, 0, area->width(), area->height()};
}

void GetWindowRect(HWND window, RECT* rect) {
  if (rect == nullptr) return;
  *rect = RECT{0, 0, 0, 0};
  WindowObject* record = Lookup(window);
  if (record == nullptr) return;
  // The right and bottom edges are worked out from the size below, as they lie just past the area:
  // left 10 and width 100 give 110, where QRect's own right() would give 109.
  QRect area;
  if (record->kind == WindowKind::Desktop) {
    area = QGuiApplication::primaryScreen()->geometry();
  } else if (record->frame) {
    area = record->frame->frameGeometry();
  } else if (record->widget) {
    area = QRect(record->widget->mapToGlobal(QPoint(0, 0)), record->widget->size());
  }
  *rect = RECT{area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
}

HWND GetDesktopWindow() {
  State& state = S();
  // Entered into the live set directly, not through RegisterLive, since there is no frame to
  // track. Later calls return the same handle.
  if (!state.live.count(&state.desktop)) {
    state.desktop.kind = WindowKind::Desktop;
    state.desktop.className = "#desktop";
    state.live.insert(&state.desktop);
  }
  return &state.desktop;
}

HWND GetParent(HWND window) {
  WindowObject* record = Lookup(window);
  if (record == nullptr) return nullptr;
  // A control answers with its parent, any other window with its owner. Lookup turns one that has
  // been destroyed in the meantime into null.
  return Lookup(record->kind == WindowKind::Control ? record->parent : record->owner);
}

// What happens to the messages a procedure does not handle itself. Closing is done in steps, each
// a message of its own, so that the program can stop it at any of them. Messages not named here
// return 0.
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowObject* record = Lookup(window);
  if (record == nullptr) return 0;
  switch (message) {
    case WM_SYSCOMMAND:
      // The low four bits are not part of the command and are masked off: 0xF063 counts as 0xF060.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE: SendMessage(window, WM_CLOSE, 0, 0); return 0;
        case SC_MINIMIZE: ShowWindow(window, SW_MINIMIZE); return 0;
        case SC_MAXIMIZE: ShowWindow(window, SW_SHOWMAXIMIZED); return 0;
        case SC_RESTORE: ShowWindow(window, SW_RESTORE); return 0;
        default: return 0;
      }
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_SETTEXT: {
      const char* text = FromLParamAs<const char>(lParam);
      // Sets the text directly, because SetWindowText would send WM_SETTEXT again and never come
      // to an end.
      SetTextDirect(record, text ? text : "");
      return TRUE;
    }
    case WM_GETTEXT:
      return CopyOut(TextOf(record), FromLParamAs<char>(lParam), wParam);
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(TextOf(record).size());
    case WM_PAINT: {
      // A program that leaves WM_PAINT to this procedure still gets the full pair of calls, though
      // nothing is drawn between them.
      PAINTSTRUCT paint;
      BeginPaint(window, &paint);
      EndPaint(window, &paint);
      return 0;
    }
    default: return 0;
  }
}

// ---------------------------------------------------------------------------
// The message queue

namespace window_layer {

void Enqueue(const MSG& message) {
  S().queue.push_back(message);
  // GetMessage and RunModalLoop may be asleep waiting for a Qt event, and the queue is not known
  // to Qt; without waking it, the message would lie there until some other event came.
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
}

bool HasQueuedMessages() { return !S().queue.empty(); }

// Finds the oldest message that fits the window and the range, copies it out and removes it if
// asked. `message` may be null to ask only whether there is one. Messages that do not fit stay
// where they are, in order.
bool TakeMessage(MSG* message, HWND window, UINT first, UINT last, bool remove) {
  auto& queue = S().queue;
  for (auto it = queue.begin(); it != queue.end(); ++it) {
    const bool anyWindow = window == nullptr || it->message == WM_QUIT;
    bool windowMatches = anyWindow || it->hwnd == window;
    // A message for a control also fits a request for the top-level window it sits in.
    if (!windowMatches && Lookup(it->hwnd) && it->hwnd->kind == WindowKind::Control) {
      windowMatches = TopLevelOf(it->hwnd) == window;
    }
    // Two zeros mean no limit; otherwise both ends belong to the range.
    const bool inRange = (first == 0 && last == 0) || (it->message >= first && it->message <= last);
    if (windowMatches && inRange) {
      if (message) *message = *it;
      if (remove) queue.erase(it);
      return true;
    }
  }
  return false;
}

namespace {

// Widgets of destroyed windows are deleted here, when nothing of theirs
// can be on the stack: outside every modal loop and message handler.
void DeleteDestroyedWidgets() {
  // The deletions that DestroyWindow asks for with deleteLater are posted events that
  // processEvents leaves alone, so they are sent explicitly here.
  if (S().modalDepth == 0) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

// Runs until `done` is true, and returns false if WM_QUIT cut it short. With `dispatch` the
// program's queued messages are delivered meanwhile; without it they stay queued, and holdDepth
// keeps PumpEvents from delivering them as well. Loops may be nested, hence counters and not
// flags.
bool RunModalLoop(const std::function<bool()>& done, const std::function<ModalInfo()>& info, bool dispatch) {
  State& state = S();
  ++state.modalDepth;
  if (!dispatch) ++state.holdDepth;
  bool quit = false;
  while (!done()) {
    MSG message;
    if (dispatch && TakeMessage(&message, nullptr, 0, 0, true)) {
      if (message.message == WM_QUIT) {
        // Put back at the front, so that each loop further out sees it in turn and ends too, down
        // to the program's GetMessage.
        state.queue.push_front(message);  // for the loop outside
        quit = true;
        break;
      }
      DispatchMessage(&message);
      continue;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (done()) break;
    // The events just handled may have queued messages; going to sleep below would leave them
    // waiting.
    if (dispatch && HasQueuedMessages()) continue;
    const ModalInfo shown = info();
    if (shown.widget && shown.widget->isVisible() && state.hooks.modalWaiting) {
      // The hook takes the place of sleeping: it is called when there is nothing left to do, and
      // afterwards everything is checked afresh.
      state.hooks.modalWaiting(shown);
      continue;
    }
    // Asked once more just before sleeping, in case anything changed since. Without `dispatch`
    // queued messages are not counted, or the loop would spin over messages it may not deliver.
    if (done() || (dispatch && HasQueuedMessages())) continue;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  --state.modalDepth;
  if (!dispatch) --state.holdDepth;
  return !quit;
}

namespace {

HWND progressDialog = nullptr;  // during a progress round: the dialog it shows
// A busy program may set its progress texts far faster than anyone can read
// them (the search sets two lines per volume); they are shown at most this
// often, and the latest texts are painted once the program is idle again.
constexpr auto kProgressInterval = std::chrono::milliseconds(40);
std::chrono::steady_clock::time_point lastProgressRound{};
std::vector<QPointer<QWidget>> paintsAfterRound;

}  // namespace

bool ProgressShownRecently() {
  // A zero time means there has been no round yet, so the first one is never held back. After a
  // round at 100 ms, a call at 130 ms is too soon and one at 145 ms is not.
  return lastProgressRound.time_since_epoch().count() != 0 &&
         std::chrono::steady_clock::now() - lastProgressRound < kProgressInterval;
}

void ShowProgress(WindowObject* window) {
  HWND dialog = TopLevelOf(window);
  // Works only for a modal dialog that has not ended. A round already under way also stops it, as
  // painting inside that round could otherwise start another.
  if (progressDialog != nullptr || dialog == nullptr || !dialog->modal || dialog->ended) return;
  if (ProgressShownRecently()) return;
  progressDialog = dialog;
  // Lets the dialog paint while the program is busy. User input stays out, so no click or key can
  // reach the program in the middle of its work.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  progressDialog = nullptr;
  // Taken after the round, so the pause is counted from its end, however long the painting took.
  lastProgressRound = std::chrono::steady_clock::now();
  for (const QPointer<QWidget>& widget : paintsAfterRound) {
    // The round is over, so PaintWaits no longer holds these widgets back. The pointers turn null
    // when a widget is deleted, hence the test.
    if (widget) widget->update();
  }
  paintsAfterRound.clear();
}

void PaintLater(QWidget* widget) { paintsAfterRound.emplace_back(widget); }

// True during a round for every window outside the dialog shown. Null belongs to no dialog, so
// closeEvent passes it to ask whether any round is running.
bool PaintWaits(HWND window) { return progressDialog != nullptr && TopLevelOf(window) != progressDialog; }

// Handles everything pending without ever sleeping. It stops after three rounds in a row without a
// message delivered, since handling one event may bring up others; each message delivered starts
// the count again.
void PumpEvents() {
  for (int idleRounds = 0; idleRounds < 3;) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    DeleteDestroyedWidgets();
    MSG message;
    bool dispatched = false;
    // WM_QUIT is left at the front, with all that follows it, for the program's own loop. The
    // queue is looked at afresh each time, as a handler may add to it or start a loop that holds
    // messages back.
    while (S().holdDepth == 0 && !S().queue.empty() && S().queue.front().message != WM_QUIT) {
      message = S().queue.front();
      S().queue.pop_front();
      DispatchMessage(&message);
      dispatched = true;
    }
    idleRounds = dispatched ? 0 : idleRounds + 1;
  }
}

}  // namespace window_layer

// Sleeps until a fitting message comes. Queued messages go before Qt's events, and destroyed
// widgets are deleted here between messages. FALSE is returned for WM_QUIT alone, which is still
// copied out so that the caller can read the exit code in wParam.
BOOL GetMessage(MSG* message, HWND window, UINT first, UINT last) {
  for (;;) {
    MSG taken;
    if (TakeMessage(&taken, window, first, last, true)) {
      if (message) *message = taken;
      return taken.message == WM_QUIT ? FALSE : TRUE;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    DeleteDestroyedWidgets();
    // Qt's events may just have queued a fitting message; sleeping without this check could miss
    // it.
    if (TakeMessage(nullptr, window, first, last, false)) continue;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
}

BOOL PeekMessage(MSG* message, HWND window, UINT first, UINT last, UINT remove) {
  // Qt's events are handled only when no message fits, and there is no waiting. The queue is then
  // searched a second time, as those events may have filled it.
  if (!TakeMessage(nullptr, window, first, last, false)) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  MSG taken;
  if (!TakeMessage(&taken, window, first, last, (remove & PM_REMOVE) != 0)) return FALSE;
  if (message) *message = taken;
  return TRUE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessage(const MSG* message) {
  // A message with no window, or whose window was destroyed while it waited, is dropped here.
  if (message == nullptr || !Lookup(message->hwnd)) return 0;
  return SendMessage(message->hwnd, message->message, message->wParam, message->lParam);
}

// Only queues the message; it is delivered when a loop takes it, so a pointer in lParam must still
// be good by then. A null window is allowed, a dead one is not. The cursor's position is the one
// at the time of posting.
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window != nullptr && !Lookup(window)) return FALSE;
  const QPoint cursor = QCursor::pos();
  Enqueue(MSG{window, message, wParam, lParam, 0, POINT{cursor.x(), cursor.y()}});
  return TRUE;
}

// Calls the procedure directly and returns its answer, ahead of everything queued. The window may
// be gone when it returns. An answer of 0 can also mean that the handle was dead or had no
// procedure.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowObject* record = Lookup(window);
  if (record == nullptr || record->procedure == nullptr) return 0;
  return record->procedure(window, message, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
  // Joins the end of the queue, so messages posted earlier are still delivered first by a loop
  // that takes them in order.
  Enqueue(MSG{nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0, 0, POINT{0, 0}});
}
