// "STATIC": a QLabel of plain, word-wrapped text without its "&" marks, or
// with SS_ICON the icon its text names. A busy program's progress lines
// show only their latest text, as often as progress rounds are shown.
#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <vector>

#include "platform/window/window_controls.h"
#include "platform/window/window_controls_internal.h"
#include "platform/window/window_queue_internal.h"
#include "platform/window/window_resources_internal.h"
#include "platform/window/window_text_internal.h"

namespace window_layer {
namespace {

bool IsIcon(const WindowObject* control) { return (control->style & 0x0F) == SS_ICON; }

QLabel* LabelOf(WindowObject* control) { return qobject_cast<QLabel*>(control->widget.data()); }

QString LabelText(const WindowObject* control) {
  return WithoutMnemonics(FromProgramText(control->text.c_str()));
}

// Static texts set between two rounds of progress: they reach their labels
// at the next round, or once the program is idle again.
std::vector<HWND> waitingTexts;

void ShowWaitingTexts() {
  for (HWND window : waitingTexts) {
    WindowObject* record = Lookup(window);
    QLabel* label = record ? LabelOf(record) : nullptr;
    if (label == nullptr) continue;
    label->setText(LabelText(record));
    label->update();
  }
  waitingTexts.clear();
}

// A busy program may set a progress line thousands of times a second; only
// the latest text of each is shown, as often as progress rounds are.
bool TextWaits(WindowObject* control) {
  QLabel* label = LabelOf(control);
  if (IsIcon(control) || label == nullptr || !label->isVisible() || !ProgressShownRecently()) return false;
  if (std::find(waitingTexts.begin(), waitingTexts.end(), control) == waitingTexts.end()) {
    if (waitingTexts.empty()) QTimer::singleShot(0, qApp, ShowWaitingTexts);
    waitingTexts.push_back(control);
  }
  return true;
}

}  // namespace

QWidget* MakeStatic(WindowObject* control, QWidget* area) {
  auto* label = new QLabel(area);
  label->setTextFormat(Qt::PlainText);
  const DWORD kind = control->style & 0x0F;
  label->setAlignment((kind == SS_CENTER ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
  label->setWordWrap(kind != SS_ICON);
  return label;
}

bool ShowStaticText(WindowObject* control) {
  if (TextWaits(control)) return false;
  QLabel* label = LabelOf(control);
  if (label == nullptr) return true;
  if (IsIcon(control)) {
    HINSTANCE instance = control->instance;
    if (instance == nullptr) {
      if (WindowObject* parent = Lookup(control->parent)) instance = parent->instance;
    }
    label->setPixmap(IconPixmap(instance, control->text.c_str()));
  } else {
    label->setText(LabelText(control));
  }
  return true;
}

}  // namespace window_layer
