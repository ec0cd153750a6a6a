// The Qt widgets of a top-level window or dialog: the frame made from its
// style with its menu bar, client area and scroll bar, laid out by hand;
// where it is placed and how it stays above its owner.
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cstdint>

#include "platform/window/window_classes_internal.h"
#include "platform/window/window_controls.h"
#include "platform/window/window_controls_internal.h"
#include "platform/window/window_dialogs_internal.h"
#include "platform/window/window_queue_internal.h"
#include "platform/window/window_resources_internal.h"
#include "platform/window/window_text_internal.h"

namespace window_layer {
namespace {

Qt::WindowFlags FlagsForStyle(DWORD style) {
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint;
  if ((style & WS_CAPTION) == WS_CAPTION) {
    flags |= Qt::WindowTitleHint;
    if (style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
    if (style & WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
  } else {
    flags |= Qt::FramelessWindowHint;
  }
  return flags;
}

// The height of the menu bar above the client area, 0 without one.
int MenuBarHeight(const QMenuBar* bar, int width) {
  if (bar == nullptr || bar->isHidden()) return 0;
  const int height = bar->heightForWidth(width);
  return height < 0 ? bar->sizeHint().height() : height;
}

}  // namespace

FrameWidget::FrameWidget(HWND window) : QWidget(nullptr), window(window) {
  TagWidget(this, window);
  client = new ClientWidget(window, this);
}

QSize FrameWidget::SizeForClient(QSize clientSize) const {
  const int top = MenuBarHeight(menuBar, clientSize.width());
  const int barWidth = verticalBar && !verticalBar->isHidden() ? verticalBar->sizeHint().width() : 0;
  return QSize(clientSize.width() + barWidth, clientSize.height() + top);
}

void FrameWidget::Relayout() {
  const int top = MenuBarHeight(menuBar, width());
  if (menuBar != nullptr && !menuBar->isHidden()) menuBar->setGeometry(0, 0, width(), top);
  const int barWidth = verticalBar && !verticalBar->isHidden() ? verticalBar->sizeHint().width() : 0;
  const int clientWidth = std::max(0, width() - barWidth);
  const int clientHeight = std::max(0, height() - top);
  client->setGeometry(0, top, clientWidth, clientHeight);
  if (verticalBar) verticalBar->setGeometry(clientWidth, top, barWidth, clientHeight);
}

void FrameWidget::resizeEvent(QResizeEvent*) { Relayout(); }

void FrameWidget::closeEvent(QCloseEvent* event) {
  // The window decides: its procedure gets Close from the system menu.
  event->ignore();
  WindowObject* record = Lookup(window);
  if (record == nullptr || record->destroying) return;
  if (PaintWaits(nullptr)) return;  // the program is busy showing progress: no user action now
  SendMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void FrameWidget::keyPressEvent(QKeyEvent* event) {
  WindowObject* record = Lookup(window);
  if (record && event->modifiers() == Qt::NoModifier && HandleDialogKey(record, event->key())) return;
  // A window that is no dialog gets the page keys as WM_KEYDOWN.
  const int key = event->key() == Qt::Key_PageUp ? VK_PRIOR : event->key() == Qt::Key_PageDown ? VK_NEXT : 0;
  if (record && record->kind == WindowKind::Window && key != 0 && event->modifiers() == Qt::NoModifier) {
    if (!PaintWaits(nullptr)) SendMessage(window, WM_KEYDOWN, static_cast<WPARAM>(key), 0);
    return;
  }
  QWidget::keyPressEvent(event);
}

ClientWidget::ClientWidget(HWND window, QWidget* parent) : QWidget(parent), window(window) {
  TagWidget(this, window);
}

void ClientWidget::wheelEvent(QWheelEvent* event) {
  // Whole notches go to the window; a fine-stepped wheel adds up to them.
  wheelTurn_ += event->angleDelta().y();
  const int notches = wheelTurn_ / kWheelNotch;
  wheelTurn_ -= notches * kWheelNotch;
  event->accept();
  if (notches == 0 || Lookup(window) == nullptr || PaintWaits(nullptr)) return;
  SendMessage(window, WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<std::int16_t>(notches * kWheelNotch)), 0);
}

FrameWidget* MakeFrame(WindowObject* window, const char* title) {
  auto* frame = new FrameWidget(window);
  frame->setWindowFlags(FlagsForStyle(window->style));
  frame->setWindowTitle(FromProgramText(title));
  // The class's icon is the window's, in the title bar and the task bar.
  WNDCLASS windowClass{};
  if (ClassDescription(window->className.c_str(), &windowClass) && windowClass.hIcon) {
    frame->setWindowIcon(windowClass.hIcon->icon);
  }
  window->frame = frame;
  window->client = frame->client;
  if (window->style & WS_VSCROLL) {
    frame->verticalBar = new QScrollBar(Qt::Vertical, frame);
    frame->verticalBar->setFocusPolicy(Qt::NoFocus);
    ConnectScrollBar(frame->verticalBar, window, WM_VSCROLL, 0);
  }
  if (window->style & WS_DISABLED) frame->setEnabled(false);
  // An owned window stays above its owner; Qt's parent would also disable
  // it with its owner, which the platform does not do.
  StackAbove(frame, window->owner);
  return frame;
}

void PlaceFrame(FrameWidget* frame, int x, int y, int width, int height) {
  // The size includes the frame the window system draws around the widget.
  frame->winId();
  const QMargins margins = frame->windowHandle()->frameMargins();
  frame->resize(std::max(1, width - margins.left() - margins.right()),
                std::max(1, height - margins.top() - margins.bottom()));
  frame->move(x, y);
  frame->Relayout();
}

void BringToFront(QWidget* widget) {
  // The offscreen platform cannot raise windows and says so each time.
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) widget->raise();
  widget->activateWindow();
}

void StackAbove(QWidget* widget, HWND owner) {
  WindowObject* record = Lookup(owner);
  if (record == nullptr || record->frame == nullptr) return;
  widget->winId();
  record->frame->winId();
  widget->windowHandle()->setTransientParent(record->frame->windowHandle());
}

}  // namespace window_layer
