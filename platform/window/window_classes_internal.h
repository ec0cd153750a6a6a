// What the layer's files share of window records: the record behind a
// window handle, the Qt widgets that stand for a top-level window, and the
// calls that find records and widgets. Not for use outside platform/window.
#pragma once

#include <QFont>
#include <QPointer>
#include <QWidget>

#include <string>
#include <vector>

#include "platform/window/window_classes.h"
#include "platform/window/window_dialogs.h"

class QMenuBar;
class QScrollBar;
struct DeviceContextObject;

namespace window_layer {

enum class WindowKind { Window, Dialog, Control, Desktop };
enum class ControlKind { None, Button, Edit, ListBox, Static, ScrollBar };

class FrameWidget;
class ClientWidget;

}  // namespace window_layer

struct WindowObject {
  // Every window.
  window_layer::WindowKind kind = window_layer::WindowKind::Window;
  std::string className;
  WindowProcedure procedure = nullptr;
  DWORD style = 0;
  HINSTANCE instance = nullptr;
  HWND parent = nullptr;       // a control's window
  HWND owner = nullptr;        // a top-level window's owner
  std::vector<HWND> children;  // its controls, in creation order
  std::vector<BYTE> extra;     // the window words
  HMENU menu = nullptr;        // a top-level window's menu bar
  std::string text;            // the title or control text, as the program gave it
  bool destroying = false;
  // A top-level window: its frame and client area. A control: its widget.
  QPointer<window_layer::FrameWidget> frame;
  QPointer<window_layer::ClientWidget> client;
  QPointer<QWidget> widget;

  // Dialogs; the font and its base units are those of every top-level
  // window, by which its controls measure dialog units.
  struct Dialog {
    DialogProcedure procedure = nullptr;
    QFont font;
    int baseX = 0;
    int baseY = 0;
    bool modal = false;
    bool ended = false;  // by EndDialog, or destroyed
    int result = 0;
    bool shownOnce = false;
  } dialog;

  // Controls.
  struct Control {
    window_layer::ControlKind kind = window_layer::ControlKind::None;
    int id = 0;
    bool notifyParent = true;   // list boxes: LBS_NOTIFY
    bool quiet = false;         // a change made by a message, not the user
    int checkState = 0;         // buttons
    std::vector<int> tabStops;  // list boxes, in pixels; empty: every 32 dialog units
  } control;

  // Painting.
  struct Painting {
    HBRUSH background = nullptr;             // the class's brush, filled before WM_PAINT
    DeviceContextObject* context = nullptr;  // during WM_PAINT
  } painting;
};

namespace window_layer {

// The widget of a top-level window: menu bar, client area and the window's
// own scroll bar, laid out by hand so the client area is exact.
class FrameWidget : public QWidget {
 public:
  explicit FrameWidget(HWND window);
  HWND window;
  QMenuBar* menuBar = nullptr;      // the left part of the bar
  QMenuBar* helpMenuBar = nullptr;  // the part at the right end (MF_HELP)
  ClientWidget* client = nullptr;
  QScrollBar* verticalBar = nullptr;
  void Relayout();
  // The frame size that gives a client area of this size.
  QSize SizeForClient(QSize clientSize) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

// The client area; it paints through the window's WM_PAINT.
class ClientWidget : public QWidget {
 public:
  ClientWidget(HWND window, QWidget* parent);
  HWND window;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  int wheelTurn_ = 0;  // of a fine-stepped wheel, less than a notch so far
};

// The window behind a handle; null for a handle that is not (or no longer) a window.
WindowObject* Lookup(HWND window);
// A new record, kept to the end of the process so a stale handle never
// points at freed memory; live once registered.
HWND NewWindowRecord();
void RegisterLive(HWND window);
void UnregisterLive(HWND window);  // once destroyed
const std::vector<HWND>& LiveTopLevels();
QWidget* WidgetOf(HWND window);              // the frame or the control's widget
QWidget* AreaOf(WindowObject* window);       // the client area or the control's widget
HWND WindowOfWidget(const QWidget* widget);  // the nearest window containing it
HWND TopLevelOf(HWND window);
// Marks a widget as standing for `window`, for WindowOfWidget.
void TagWidget(QWidget* widget, HWND window);

// The frame of a top-level window or dialog, made from its style.
FrameWidget* MakeFrame(WindowObject* window, const char* title);
// Places a top-level frame; width and height include the window system's frame.
void PlaceFrame(FrameWidget* frame, int x, int y, int width, int height);
void BringToFront(QWidget* widget);
// Puts `widget` above the window's frame, as an owned window.
void StackAbove(QWidget* widget, HWND owner);
// A registered class's description; false when there is no such class.
bool ClassDescription(const char* name, WNDCLASS* description);

}  // namespace window_layer
