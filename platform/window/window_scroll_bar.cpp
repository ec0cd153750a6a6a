// "SCROLLBAR" and a window's own scroll bar (WS_VSCROLL): a QScrollBar that
// reports the user's actions as WM_VSCROLL (or WM_HSCROLL) codes and whose
// thumb only the program moves.
#include <QMetaObject>
#include <QScrollBar>

#include <algorithm>

#include "platform/window/window_controls.h"
#include "platform/window/window_controls_internal.h"

namespace window_layer {
namespace {

void SetWindowBarVisible(WindowObject* window, QScrollBar* bar, bool visible) {
  if (bar->isHidden() == !visible) return;
  bar->setVisible(visible);
  FrameWidget* frame = window->frame;
  if (frame == nullptr) return;
  if (window->painting.context) {
    // Shown or hidden while the window paints: lay out once the paint is over.
    QMetaObject::invokeMethod(frame, [frame] { frame->Relayout(); }, Qt::QueuedConnection);
  } else {
    frame->Relayout();
  }
}

// The code of a click on an arrow or the page area; false for other actions.
bool ActionCode(int action, WPARAM* code) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: *code = SB_LINEUP; return true;
    case QAbstractSlider::SliderSingleStepAdd: *code = SB_LINEDOWN; return true;
    case QAbstractSlider::SliderPageStepSub: *code = SB_PAGEUP; return true;
    case QAbstractSlider::SliderPageStepAdd: *code = SB_PAGEDOWN; return true;
    case QAbstractSlider::SliderToMinimum: *code = SB_TOP; return true;
    case QAbstractSlider::SliderToMaximum: *code = SB_BOTTOM; return true;
    default: return false;
  }
}

}  // namespace

QWidget* MakeScrollBar(WindowObject* control, QWidget* area) {
  const bool vertical = (control->style & SBS_VERT) != 0;
  auto* bar = new QScrollBar(vertical ? Qt::Vertical : Qt::Horizontal, area);
  bar->setRange(0, 0);
  WindowObject* owner = Lookup(control->parent);
  ConnectScrollBar(bar, owner, vertical ? WM_VSCROLL : WM_HSCROLL, control->control.id);
  return bar;
}

QScrollBar* ScrollBarOf(WindowObject* window, int bar) {
  if (window == nullptr) return nullptr;
  if (bar == SB_CTL) return qobject_cast<QScrollBar*>(window->widget.data());
  if (window->frame == nullptr || bar != SB_VERT) return nullptr;
  return window->frame->verticalBar;
}

void ConnectScrollBar(QScrollBar* bar, HWND target, UINT message, int id) {
  bar->setTracking(false);  // the position changes when the program sets it
  bar->setPageStep(1);
  bar->setRange(0, 100);
  const WORD control = static_cast<WORD>(id);
  QObject::connect(bar, &QAbstractSlider::actionTriggered, [bar, target, message, control](int action) {
    if (!Lookup(target)) return;
    WPARAM code = 0;
    if (!ActionCode(action, &code)) {
      // The thumb released away from the position: the release was reported
      // already; the thumb stays where the program puts it.
      if (action == QAbstractSlider::SliderMove && !bar->isSliderDown()) bar->setSliderPosition(bar->value());
      return;
    }
    const int position = bar->value();
    bar->setSliderPosition(position);  // the program moves the thumb itself
    SendMessage(target, message, code, MAKELONG(static_cast<WORD>(position), control));
  });
  QObject::connect(bar, &QAbstractSlider::sliderMoved, [target, message, control](int position) {
    SendMessage(target, message, SB_THUMBTRACK, MAKELONG(static_cast<WORD>(position), control));
  });
  QObject::connect(bar, &QAbstractSlider::sliderReleased, [bar, target, message, control] {
    const int position = bar->sliderPosition();
    SendMessage(target, message, SB_THUMBPOSITION, MAKELONG(static_cast<WORD>(position), control));
    SendMessage(target, message, SB_ENDSCROLL, MAKELONG(0, control));
  });
}

}  // namespace window_layer

using namespace window_layer;

int SetScrollPos(HWND window, int bar, int position, BOOL) {
  QScrollBar* scroll = ScrollBarOf(Lookup(window), bar);
  if (scroll == nullptr) return 0;
  const int former = scroll->value();
  scroll->setValue(position);
  scroll->setSliderPosition(scroll->value());
  return former;
}

int GetScrollPos(HWND window, int bar) {
  QScrollBar* scroll = ScrollBarOf(Lookup(window), bar);
  return scroll ? scroll->value() : 0;
}

void SetScrollRange(HWND window, int bar, int minimum, int maximum, BOOL) {
  WindowObject* record = Lookup(window);
  QScrollBar* scroll = ScrollBarOf(record, bar);
  if (scroll == nullptr) return;
  scroll->setRange(minimum, std::max(minimum, maximum));
  // A window's own bar with an empty range is hidden, as on the platform.
  if (bar != SB_CTL) SetWindowBarVisible(record, scroll, minimum != maximum);
}

void GetScrollRange(HWND window, int bar, int* minimum, int* maximum) {
  QScrollBar* scroll = ScrollBarOf(Lookup(window), bar);
  if (minimum) *minimum = scroll ? scroll->minimum() : 0;
  if (maximum) *maximum = scroll ? scroll->maximum() : 0;
}

void ShowScrollBar(HWND window, int bar, BOOL show) {
  WindowObject* record = Lookup(window);
  if (record == nullptr) return;
  if (bar == SB_CTL) {
    if (record->widget) record->widget->setVisible(show != FALSE);
  } else if (QScrollBar* scroll = ScrollBarOf(record, bar)) {
    SetWindowBarVisible(record, scroll, show != FALSE);
  }
}
