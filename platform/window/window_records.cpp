// The records behind window handles and the calls on a window's record:
// whether it is a window, showing and enabling it, its extra words, focus,
// geometry, the desktop and a window's parent.
#include <QApplication>
#include <QScreen>

#include <algorithm>
#include <memory>
#include <unordered_set>

#include "platform/window/window_classes_internal.h"
#include "platform/window/window_painting.h"

namespace window_layer {
namespace {

// Keeps the records of windows and answers the calls made on their handles. A handle is the
// address of its record, so the public calls check it with Lookup, directly or through WidgetOf,
// before reading the record. NewWindowRecord only allocates; the handle is accepted from
// RegisterLive until UnregisterLive. On screen a record is represented by its frame if it has one,
// otherwise by its widget. In the other direction, TagWidget stores the handle on a widget, and
// WindowOfWidget uses it to turn Qt's focused or active widget back into a handle.
struct Records {
  // Records are kept after destruction, so a stale handle never points
  // at freed memory; Lookup refuses it.
  std::vector<std::unique_ptr<WindowObject>> all;
  std::unordered_set<WindowObject*> live;
  std::vector<HWND> topLevels;  // live top-level windows, in creation order
  WindowObject desktop;
};

Records& R() {
  static auto* records = new Records;  // lives as long as the process
  return *records;
}

WORD ReadWord(const std::vector<BYTE>& bytes, int offset) {
  // Low byte first: the bytes 0x34, 0x12 read as 0x1234. The offset is not checked here; callers
  // test it with InWords.
  return static_cast<WORD>(bytes[offset] | (bytes[offset + 1] << 8));
}

void WriteWord(std::vector<BYTE>& bytes, int offset, WORD value) {
  bytes[offset] = static_cast<BYTE>(value & 0xFF);
  bytes[offset + 1] = static_cast<BYTE>(value >> 8);
}

bool InWords(const WindowObject* window, int offset, int width) {
  // The sign is tested before the cast, which would turn a negative offset into a huge one. With 4
  // extra bytes, width 2 allows offsets 0 to 2 and width 4 only offset 0.
  return offset >= 0 && static_cast<std::size_t>(offset) + width <= window->extra.size();
}

}  // namespace

WindowObject* Lookup(HWND window) {
  if (window == nullptr) return nullptr;
  return R().live.count(window) ? window : nullptr;
}

HWND NewWindowRecord() {
  // Each record is allocated on its own, so handles stay valid when the vector grows.
  R().all.push_back(std::make_unique<WindowObject>());
  return R().all.back().get();
}

void RegisterLive(HWND window) {
  R().live.insert(window);
  // The kind must be set before this call, as it decides whether the window is listed among the
  // top-level ones.
  if (window->kind == WindowKind::Window || window->kind == WindowKind::Dialog) {
    R().topLevels.push_back(window);
  }
}

void UnregisterLive(HWND window) {
  R().live.erase(window);
  auto& topLevels = R().topLevels;
  topLevels.erase(std::remove(topLevels.begin(), topLevels.end(), window), topLevels.end());
}

const std::vector<HWND>& LiveTopLevels() { return R().topLevels; }

QWidget* WidgetOf(HWND window) {
  WindowObject* record = Lookup(window);
  if (record == nullptr) return nullptr;
  if (record->frame) return record->frame;
  return record->widget;
}

QWidget* AreaOf(WindowObject* window) {
  // The client area where there is one, otherwise the whole widget. The record must not be null.
  return window->client ? static_cast<QWidget*>(window->client) : window->widget.data();
}

void TagWidget(QWidget* widget, HWND window) {
  widget->setProperty("layerWindow", QVariant::fromValue(reinterpret_cast<quintptr>(window)));
}

HWND WindowOfWidget(const QWidget* widget) {
  // Climbs from inner widgets to the nearest tagged one, so focus inside a control's child widget
  // still yields the control. A tag whose window is gone is passed over.
  for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    QVariant value = w->property("layerWindow");
    if (value.isValid()) {
      HWND window = reinterpret_cast<HWND>(value.value<quintptr>());
      if (Lookup(window)) return window;
    }
  }
  return nullptr;
}

HWND TopLevelOf(HWND window) {
  WindowObject* record = Lookup(window);
  // Only controls are climbed through; a dialog is its own top level even when it has an owner. A
  // parent that is no longer live makes the result null.
  while (record != nullptr && record->kind == WindowKind::Control && record->parent) {
    record = Lookup(record->parent);
  }
  return record;
}

}  // namespace window_layer

using namespace window_layer;

BOOL ShowWindow(HWND window, int command) {
  WindowObject* record = Lookup(window);
  QWidget* widget = WidgetOf(window);
  if (record == nullptr || widget == nullptr) return FALSE;
  // isHidden tells whether the widget itself was hidden, whatever its parents are: a shown control
  // in a hidden dialog counts as visible here, but not in IsWindowVisible.
  const BOOL wasVisible = !widget->isHidden();
  switch (command) {
    case SW_HIDE: widget->hide(); break;
    case SW_SHOWNORMAL: widget->showNormal(); break;
    default: widget->show(); break;
  }
  if (command != SW_HIDE) {
    record->dialog.shownOnce = true;
    if (record->frame) BringToFront(record->frame);
  }
  return wasVisible;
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

BOOL EnableWindow(HWND window, BOOL enable) {
  QWidget* widget = WidgetOf(window);
  if (widget == nullptr) return FALSE;
  // Returns the state before the change. Qt also reports a widget as disabled while its parent is.
  const BOOL wasDisabled = widget->isEnabled() ? FALSE : TRUE;
  widget->setEnabled(enable != FALSE);
  return wasDisabled;
}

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
  // Low word first: 0x5678 at offset and 0x1234 at offset + 2 give 0x12345678.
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

HWND SetFocus(HWND window) {
  // Read before the activation below, which can itself move the focus.
  HWND former = GetFocus();
  WindowObject* record = Lookup(window);
  if (record == nullptr) return former;
  // Qt gives a widget the keyboard focus only in the active window, so the top-level window is
  // activated first.
  if (QWidget* top = WidgetOf(TopLevelOf(window))) top->activateWindow();
  if (record->widget) {
    record->widget->setFocus(Qt::OtherFocusReason);
  } else if (record->frame) {
    record->frame->setFocus(Qt::OtherFocusReason);
  }
  return former;
}

HWND GetActiveWindow() { return WindowOfWidget(QApplication::activeWindow()); }

void MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  WindowObject* record = Lookup(window);
  if (record == nullptr) return;
  if (record->frame) {
    PlaceFrame(record->frame, x, y, width, height);
  } else if (record->widget) {
    // Without a frame the position is relative to the parent widget, as Qt's setGeometry takes it.
    record->widget->setGeometry(x, y, width, height);
  }
  if (repaint) InvalidateRect(window, nullptr, TRUE);
}

void GetClientRect(HWND window, RECT* rect) {
  if (rect == nullptr) return;
  *rect = RECT{0, 0, 0, 0};
  WindowObject* record = Lookup(window);
  if (record == nullptr) return;
  if (record->kind == WindowKind::Desktop) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    *rect = RECT{0, 0, screen.width(), screen.height()};
    return;
  }
  if (QWidget* area = AreaOf(record)) *rect = RECT{0, 0, area->width(), area->height()};
}

void GetWindowRect(HWND window, RECT* rect) {
  if (rect == nullptr) return;
  *rect = RECT{0, 0, 0, 0};
  WindowObject* record = Lookup(window);
  if (record == nullptr) return;
  // Right and bottom are computed as left + width and top + height, because QRect::right() is one
  // less: left 10 and width 100 give 110, not 109.
  QRect area;
  if (record->kind == WindowKind::Desktop) {
    area = QGuiApplication::primaryScreen()->geometry();
  } else if (record->frame) {
    area = record->frame->frameGeometry();
  } else if (record->widget) {
    // A child's own geometry is relative to its parent, so its corner is mapped to the screen.
    area = QRect(record->widget->mapToGlobal(QPoint(0, 0)), record->widget->size());
  }
  *rect = RECT{area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
}

HWND GetDesktopWindow() {
  Records& records = R();
  // The desktop goes live on the first request. It is a member of Records rather than an entry of
  // all, and it is not listed in topLevels.
  if (!records.live.count(&records.desktop)) {
    records.desktop.kind = WindowKind::Desktop;
    records.desktop.className = "#desktop";
    records.live.insert(&records.desktop);
  }
  return &records.desktop;
}

HWND GetParent(HWND window) {
  WindowObject* record = Lookup(window);
  if (record == nullptr) return nullptr;
  // Controls answer their parent, other windows their owner; Lookup turns one that has been
  // destroyed into null.
  return Lookup(record->kind == WindowKind::Control ? record->parent : record->owner);
}
