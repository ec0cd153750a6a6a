// The control classes "BUTTON", "EDIT", "LISTBOX", "STATIC" and "SCROLLBAR":
// their Qt widgets, their messages and notifications, the scroll bars of
// windows, and the dialog item calls.
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/window/window_internal.h"

namespace window_layer {
namespace {

constexpr int kDefaultTabStop = 32;  // dialog units

DWORD ButtonType(const WindowObject* control) { return control->style & 0x0F; }

bool IsRadio(const WindowObject* control) {
  return control->control == ControlKind::Button &&
         (ButtonType(control) == BS_RADIOBUTTON || ButtonType(control) == BS_AUTORADIOBUTTON);
}

// Shows the control's check state on its widget.
void ApplyCheck(WindowObject* control) {
  auto* button = qobject_cast<QAbstractButton*>(control->widget.data());
  if (button == nullptr) return;
  const QSignalBlocker blocker(button);
  if (auto* box = qobject_cast<QCheckBox*>(button)) {
    box->setCheckState(control->checkState == 0   ? Qt::Unchecked
                       : control->checkState == 1 ? Qt::Checked
                                                  : Qt::PartiallyChecked);
  } else if (button->isCheckable()) {
    button->setChecked(control->checkState != 0);
  }
}

// Clears the other radio buttons of the control's group (from the item with
// WS_GROUP before it to the next item with WS_GROUP).
void ClearRadioGroup(WindowObject* control) {
  WindowObject* parent = Lookup(control->parent);
  if (parent == nullptr) return;
  const auto& siblings = parent->children;
  auto self = std::find(siblings.begin(), siblings.end(), control);
  if (self == siblings.end()) return;
  auto first = self;
  while (first != siblings.begin() && !((*first)->style & WS_GROUP)) --first;
  for (auto it = first; it != siblings.end(); ++it) {
    if (it != first && ((*it)->style & WS_GROUP)) break;
    if (*it != control && IsRadio(*it) && (*it)->checkState != 0) {
      (*it)->checkState = 0;
      ApplyCheck(*it);
    }
  }
}

void OnButtonClicked(HWND window) {
  WindowObject* control = Lookup(window);
  if (control == nullptr) return;
  switch (ButtonType(control)) {
    case BS_AUTOCHECKBOX: control->checkState = control->checkState ? 0 : 1; break;
    case BS_AUTO3STATE: control->checkState = (control->checkState + 1) % 3; break;
    case BS_AUTORADIOBUTTON:
      control->checkState = 1;
      ClearRadioGroup(control);
      break;
    default: break;  // the program sets the state of the others itself
  }
  ApplyCheck(control);
  NotifyParent(control, BN_CLICKED);
}

QListWidget* ListOf(WindowObject* control) { return qobject_cast<QListWidget*>(control->widget.data()); }

// Marks changes made through messages, which send no notification.
struct Quiet {
  explicit Quiet(WindowObject* control) : control(control), former(control->quiet) { control->quiet = true; }
  ~Quiet() { control->quiet = former; }
  WindowObject* control;
  bool former;
};

int InsertPosition(QListWidget* list, const QString& text) {
  int position = 0;
  while (position < list->count() &&
         QString::compare(list->item(position)->text(), text, Qt::CaseInsensitive) <= 0) {
    ++position;
  }
  return position;
}

LRESULT ListBoxProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowObject* control = Lookup(window);
  QListWidget* list = control ? ListOf(control) : nullptr;
  if (list == nullptr) return DefWindowProc(window, message, wParam, lParam);
  const Quiet quiet(control);
  const int index = static_cast<std::int16_t>(wParam);
  switch (message) {
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
      const char* text = FromLParamAs<const char>(lParam);
      const QString line = FromProgramText(text ? text : "");
      int position = list->count();
      if (message == LB_ADDSTRING && (control->style & LBS_SORT)) position = InsertPosition(list, line);
      if (message == LB_INSERTSTRING && index >= 0) {
        if (index > list->count()) return LB_ERR;
        position = index;
      }
      auto* item = new QListWidgetItem(line);
      item->setData(Qt::UserRole, QByteArray(text ? text : ""));
      list->insertItem(position, item);
      return position;
    }
    case LB_DELETESTRING:
      if (index < 0 || index >= list->count()) return LB_ERR;
      delete list->takeItem(index);
      return list->count();
    case LB_RESETCONTENT: list->clear(); return 0;
    case LB_SETCURSEL:
      if (index < 0 || index >= list->count()) {
        list->clearSelection();
        list->setCurrentRow(-1);
        return LB_ERR;
      }
      list->setCurrentRow(index);
      list->scrollToItem(list->item(index));
      return index;
    case LB_GETCURSEL: {
      const auto selected = list->selectedItems();
      return selected.isEmpty() ? LB_ERR : list->row(selected.first());
    }
    case LB_GETTEXT:
    case LB_GETTEXTLEN: {
      if (index < 0 || index >= list->count()) return LB_ERR;
      const QByteArray bytes = list->item(index)->data(Qt::UserRole).toByteArray();
      if (message == LB_GETTEXTLEN) return bytes.size();
      char* buffer = FromLParamAs<char>(lParam);
      if (buffer == nullptr) return LB_ERR;
      // The caller's buffer must hold the whole line, as the platform requires.
      std::memcpy(buffer, bytes.constData(), bytes.size());
      buffer[bytes.size()] = '\0';
      return bytes.size();
    }
    case LB_GETCOUNT: return list->count();
    case LB_GETTOPINDEX: {
      QListWidgetItem* top = list->itemAt(2, 2);
      return top ? list->row(top) : 0;
    }
    case LB_SETTOPINDEX:
      if (index < 0 || index >= list->count()) return LB_ERR;
      list->scrollToItem(list->item(index), QAbstractItemView::PositionAtTop);
      return 0;
    case LB_SETTABSTOPS: {
      const int* stops = FromLParamAs<const int>(lParam);
      control->tabStops.clear();
      if (wParam > 0 && stops == nullptr) return FALSE;
      int baseX = 0, baseY = 0;
      BaseUnits(control, &baseX, &baseY);
      for (int i = 0; i < static_cast<int>(wParam); ++i) control->tabStops.push_back(stops[i] * baseX / 4);
      list->viewport()->update();
      return TRUE;
    }
    default: return DefWindowProc(window, message, wParam, lParam);
  }
}

LRESULT ButtonProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowObject* control = Lookup(window);
  if (control == nullptr) return 0;
  switch (message) {
    case BM_GETCHECK: return control->checkState;
    case BM_SETCHECK:
      control->checkState = wParam > 2 ? 1 : wParam;
      ApplyCheck(control);
      return 0;
    default: return DefWindowProc(window, message, wParam, lParam);
  }
}

LRESULT EditProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowObject* control = Lookup(window);
  auto* edit = control ? qobject_cast<QLineEdit*>(control->widget.data()) : nullptr;
  if (edit == nullptr) return DefWindowProc(window, message, wParam, lParam);
  switch (message) {
    case EM_LIMITTEXT: edit->setMaxLength(wParam == 0 ? 32767 : wParam); return 0;
    case EM_SETSEL: {
      const int start = static_cast<std::int16_t>(LOWORD(static_cast<DWORD>(lParam)));
      const int end = static_cast<std::int16_t>(HIWORD(static_cast<DWORD>(lParam)));
      if (start < 0) edit->deselect();
      else if (end < 0) edit->setSelection(start, edit->text().size() - start);
      else edit->setSelection(start, end - start);
      return 0;
    }
    case EM_GETSEL: {
      const int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
      const int end = edit->hasSelectedText() ? edit->selectionEnd() : edit->cursorPosition();
      return MAKELONG(static_cast<WORD>(start), static_cast<WORD>(end));
    }
    default: return DefWindowProc(window, message, wParam, lParam);
  }
}

LRESULT PlainControlProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(window, message, wParam, lParam);
}

QWidget* MakeButton(WindowObject* control, QWidget* parent) {
  const QString text = FromProgramText(control->text.c_str());
  QAbstractButton* button = nullptr;
  switch (ButtonType(control)) {
    case BS_GROUPBOX: {
      auto* box = new QGroupBox(WithoutMnemonics(text), parent);
      return box;
    }
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE: {
      auto* box = new QCheckBox(text, parent);
      box->setTristate(ButtonType(control) == BS_3STATE || ButtonType(control) == BS_AUTO3STATE);
      // The text at the left of the box.
      if (control->style & BS_LEFTTEXT) box->setLayoutDirection(Qt::RightToLeft);
      button = box;
      break;
    }
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: {
      auto* radio = new QRadioButton(text, parent);
      radio->setAutoExclusive(false);  // groups follow WS_GROUP, not the parent
      button = radio;
      break;
    }
    default: {
      auto* push = new QPushButton(text, parent);
      push->setAutoDefault(false);
      push->setDefault(ButtonType(control) == BS_DEFPUSHBUTTON);
      button = push;
      break;
    }
  }
  HWND window = control;
  QObject::connect(button, &QAbstractButton::clicked, [window] { OnButtonClicked(window); });
  return button;
}

QWidget* MakeEdit(WindowObject* control, QWidget* parent) {
  auto* edit = new QLineEdit(FromProgramText(control->text.c_str()), parent);
  edit->setFrame((control->style & WS_BORDER) != 0);
  if (control->style & ES_CENTER) edit->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  else if (control->style & ES_RIGHT) edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  if (control->style & ES_PASSWORD) edit->setEchoMode(QLineEdit::Password);
  if (control->style & ES_READONLY) edit->setReadOnly(true);
  HWND window = control;
  QObject::connect(edit, &QLineEdit::textEdited, [window] {
    if (WindowObject* record = Lookup(window)) NotifyParent(record, EN_CHANGE);
  });
  return edit;
}

QWidget* MakeListBox(WindowObject* control, QWidget* parent) {
  auto* list = new QListWidget(parent);
  list->setItemDelegate(new ListLineDelegate(control, list));
  list->setUniformItemSizes(true);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setVerticalScrollBarPolicy((control->style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded
                                                                  : Qt::ScrollBarAlwaysOff);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  if (control->style & WS_BORDER) {
    list->setFrameShape(QFrame::Box);
    list->setFrameShadow(QFrame::Plain);
    list->setLineWidth(1);
  } else {
    list->setFrameShape(QFrame::NoFrame);
  }
  control->notifyParent = (control->style & LBS_NOTIFY) != 0;
  HWND window = control;
  // After the selection has changed, so that the handler reads the new one.
  QObject::connect(list, &QListWidget::itemSelectionChanged, [window] {
    WindowObject* record = Lookup(window);
    if (record && record->notifyParent) NotifyParent(record, LBN_SELCHANGE);
  });
  QObject::connect(list, &QListWidget::itemDoubleClicked, [window](QListWidgetItem*) {
    WindowObject* record = Lookup(window);
    if (record && record->notifyParent) NotifyParent(record, LBN_DBLCLK);
  });
  return list;
}

QWidget* MakeStatic(WindowObject* control, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  const DWORD kind = control->style & 0x0F;
  if (kind == SS_CENTER) label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  else if (kind == SS_RIGHT) label->setAlignment(Qt::AlignRight | Qt::AlignTop);
  else label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setWordWrap(kind <= SS_RIGHT);
  return label;
}

QWidget* MakeScrollBar(WindowObject* control, QWidget* parent) {
  const bool vertical = (control->style & SBS_VERT) != 0;
  auto* bar = new QScrollBar(vertical ? Qt::Vertical : Qt::Horizontal, parent);
  bar->setRange(0, 0);
  WindowObject* owner = Lookup(control->parent);
  ConnectScrollBar(bar, owner, vertical ? WM_VSCROLL : WM_HSCROLL, control->id);
  return bar;
}

void SetWindowBarVisible(WindowObject* window, QScrollBar* bar, bool visible) {
  if (bar->isHidden() == !visible) return;
  bar->setVisible(visible);
  FrameWidget* frame = window->frame;
  if (frame == nullptr) return;
  if (window->paintContext) {
    // Shown or hidden while the window paints: lay out once the paint is over.
    QMetaObject::invokeMethod(frame, [frame] { frame->Relayout(); }, Qt::QueuedConnection);
  } else {
    frame->Relayout();
  }
}

}  // namespace

ControlKind ControlKindOf(const std::string& upperClassName) {
  if (upperClassName == "BUTTON") return ControlKind::Button;
  if (upperClassName == "EDIT") return ControlKind::Edit;
  if (upperClassName == "LISTBOX") return ControlKind::ListBox;
  if (upperClassName == "STATIC") return ControlKind::Static;
  if (upperClassName == "SCROLLBAR") return ControlKind::ScrollBar;
  return ControlKind::None;
}

WindowProcedure ControlProcedure(ControlKind kind) {
  switch (kind) {
    case ControlKind::Button: return ButtonProcedure;
    case ControlKind::Edit: return EditProcedure;
    case ControlKind::ListBox: return ListBoxProcedure;
    default: return PlainControlProcedure;
  }
}

void CreateControlWidget(WindowObject* control, WindowObject* parent, int x, int y, int width,
                         int height, const QFont* font) {
  QWidget* area = parent->client ? static_cast<QWidget*>(parent->client) : parent->widget.data();
  if (area == nullptr) return;
  QWidget* widget = nullptr;
  switch (control->control) {
    case ControlKind::Button: widget = MakeButton(control, area); break;
    case ControlKind::Edit: widget = MakeEdit(control, area); break;
    case ControlKind::ListBox: widget = MakeListBox(control, area); break;
    case ControlKind::Static: widget = MakeStatic(control, area); break;
    case ControlKind::ScrollBar: widget = MakeScrollBar(control, area); break;
    case ControlKind::None: return;
  }
  control->widget = widget;
  widget->setProperty("layerWindow", QVariant::fromValue(reinterpret_cast<quintptr>(control)));
  widget->setFont(font ? *font : SystemFont());
  if (control->control == ControlKind::ListBox && !(control->style & LBS_NOINTEGRALHEIGHT)) {
    // A whole number of lines, as the platform shrinks such lists.
    const int line = QFontMetrics(widget->font()).height();
    const int border = (control->style & WS_BORDER) ? 1 : 0;
    const int inside = height - 2 * border;
    if (line > 0 && inside > line) height = inside / line * line + 2 * border;
  }
  if (control->control == ControlKind::Static && (control->style & 0x0F) == SS_ICON) {
    width = 32;
    height = 32;
  }
  widget->setGeometry(x, y, width, height);
  if (control->style & WS_DISABLED) widget->setEnabled(false);
  if (control->style & WS_TABSTOP) widget->setFocusPolicy(Qt::StrongFocus);
  SetTextDirect(control, control->text);
  if (control->control == ControlKind::Button && (control->style & 0x0F) == BS_GROUPBOX) widget->lower();
  widget->setVisible((control->style & WS_VISIBLE) != 0);
}

namespace {

QString LabelText(const WindowObject* window) {
  const QString shown = FromProgramText(window->text.c_str());
  return (window->style & SS_NOPREFIX) ? shown : WithoutMnemonics(shown);
}

// Static texts set between two rounds of progress: they reach their labels
// at the next round, or once the program is idle again.
std::vector<HWND> waitingTexts;

void ShowWaitingTexts() {
  for (HWND window : waitingTexts) {
    WindowObject* record = Lookup(window);
    auto* label = record ? qobject_cast<QLabel*>(record->widget.data()) : nullptr;
    if (label == nullptr) continue;
    label->setText(LabelText(record));
    label->update();
  }
  waitingTexts.clear();
}

// A busy program may set a progress line thousands of times a second; only
// the latest text of each is shown, as often as progress rounds are.
bool TextWaits(WindowObject* window) {
  if (window->frame || (window->style & 0x0F) == SS_ICON) return false;
  auto* label = qobject_cast<QLabel*>(window->widget.data());
  if (label == nullptr || !label->isVisible() || !ProgressShownRecently()) return false;
  if (std::find(waitingTexts.begin(), waitingTexts.end(), window) == waitingTexts.end()) {
    if (waitingTexts.empty()) QTimer::singleShot(0, qApp, ShowWaitingTexts);
    waitingTexts.push_back(window);
  }
  return true;
}

}  // namespace

void SetTextDirect(WindowObject* window, const std::string& text) {
  window->text = text;
  if (TextWaits(window)) return;
  const QString shown = FromProgramText(text.c_str());
  if (window->frame) {
    window->frame->setWindowTitle(shown);
    if (window->frame->isVisible()) ShowProgress(window);
    return;
  }
  QWidget* widget = window->widget;
  if (widget == nullptr) return;
  if (auto* box = qobject_cast<QGroupBox*>(widget)) {
    box->setTitle(WithoutMnemonics(shown));
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setText(shown);
    SettleButtonLetter(window);
  } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    const QSignalBlocker blocker(edit);
    edit->setText(shown);
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    if ((window->style & 0x0F) == SS_ICON) {
      HINSTANCE instance = window->instance;
      if (instance == nullptr) {
        if (WindowObject* parent = Lookup(window->parent)) instance = parent->instance;
      }
      label->setPixmap(IconPixmap(instance, text.c_str()));
    } else {
      label->setText(LabelText(window));
    }
  }
  // Shown at once, also while the program is busy inside one message, as
  // often as progress rounds are shown.
  if (widget->isVisible()) {
    if (ProgressShownRecently()) {
      widget->update();
    } else {
      widget->repaint();
      ShowProgress(window);
    }
  }
}

std::string TextOf(WindowObject* window) {
  if (auto* edit = qobject_cast<QLineEdit*>(window->widget.data())) return ToProgramText(edit->text());
  return window->text;
}

void NotifyParent(WindowObject* control, WORD code) {
  if (control->quiet) return;
  WindowObject* parent = Lookup(control->parent);
  if (parent == nullptr) return;
  const WORD id = static_cast<WORD>(control->id);
  SendMessage(parent, WM_COMMAND, id, MAKELONG(id, code));
}

void BaseUnits(const WindowObject* window, int* baseX, int* baseY) {
  const WindowObject* dialog = window;
  while (dialog && dialog->kind == WindowKind::Control) dialog = Lookup(dialog->parent);
  if (dialog && dialog->baseX > 0) {
    *baseX = dialog->baseX;
    *baseY = dialog->baseY;
    return;
  }
  BaseUnitsOfFont(SystemFont(), baseX, baseY);
}

void BaseUnitsOfFont(const QFont& font, int* baseX, int* baseY) {
  const QFontMetrics metrics(font);
  const int letters =
      metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  *baseX = (letters + 26) / 52;
  *baseY = metrics.height();
}

// ---------------------------------------------------------------------------
// List lines

ListLineDelegate::ListLineDelegate(HWND window, QObject* parent)
    : QStyledItemDelegate(parent), window_(window) {}

void ListLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  QStyleOptionViewItem item = option;
  initStyleOption(&item, index);
  const QString text = item.text;
  item.text.clear();
  const QWidget* widget = item.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);

  QTextOption layout;
  layout.setWrapMode(QTextOption::NoWrap);
  WindowObject* control = Lookup(window_);
  int baseX = 0, baseY = 0;
  if (control) BaseUnits(control, &baseX, &baseY);
  if (control == nullptr || control->tabStops.empty()) {
    layout.setTabStopDistance(kDefaultTabStop * baseX / 4.0);
  } else if (control->tabStops.size() == 1) {
    layout.setTabStopDistance(std::max(1, control->tabStops.front()));
  } else {
    QList<qreal> stops;
    for (int stop : control->tabStops) stops.append(stop);
    layout.setTabArray(stops);
  }
  painter->save();
  painter->setFont(item.font);
  painter->setPen(item.palette.color((item.state & QStyle::State_Selected) ? QPalette::HighlightedText
                                                                           : QPalette::Text));
  painter->drawText(QRectF(item.rect.adjusted(2, 0, 0, 0)), text, layout);
  painter->restore();
}

QSize ListLineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return QSize(option.rect.width(), QFontMetrics(option.font).height());
}

// ---------------------------------------------------------------------------
// Scroll bars

QScrollBar* ScrollBarOf(WindowObject* window, int bar) {
  if (window == nullptr) return nullptr;
  if (bar == SB_CTL) return qobject_cast<QScrollBar*>(window->widget.data());
  if (window->frame == nullptr) return nullptr;
  return bar == SB_VERT ? window->frame->verticalBar : bar == SB_HORZ ? window->frame->horizontalBar : nullptr;
}

void ConnectScrollBar(QScrollBar* bar, HWND target, UINT message, int id) {
  bar->setTracking(false);  // the position changes when the program sets it
  bar->setPageStep(1);
  bar->setRange(0, 100);
  const WORD control = static_cast<WORD>(id);
  QObject::connect(bar, &QAbstractSlider::actionTriggered, [bar, target, message, control](int action) {
    if (!Lookup(target)) return;
    WPARAM code = 0;
    switch (action) {
      case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
      case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
      case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
      case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
      case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
      case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
      case QAbstractSlider::SliderMove:
        // The thumb released away from the position: the release was reported
        // already; the thumb stays where the program puts it.
        if (!bar->isSliderDown()) bar->setSliderPosition(bar->value());
        return;
      default: return;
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
    return;
  }
  for (int which : {SB_HORZ, SB_VERT}) {
    if (bar != SB_BOTH && bar != which) continue;
    if (QScrollBar* scroll = ScrollBarOf(record, which)) SetWindowBarVisible(record, scroll, show != FALSE);
  }
}

// ---------------------------------------------------------------------------
// Dialog items

HWND GetDlgItem(HWND dialog, int id) {
  WindowObject* record = Lookup(dialog);
  if (record == nullptr) return nullptr;
  for (HWND child : record->children) {
    if (child->id == id && Lookup(child)) return child;
  }
  return nullptr;
}

int GetDlgCtrlID(HWND control) {
  WindowObject* record = Lookup(control);
  return record ? record->id : 0;
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SendMessage(item, message, wParam, lParam) : 0;
}

void SetDlgItemText(HWND dialog, int id, const char* text) { SetWindowText(GetDlgItem(dialog, id), text); }

int GetDlgItemText(HWND dialog, int id, char* buffer, int size) {
  return GetWindowText(GetDlgItem(dialog, id), buffer, size);
}

void SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  char text[16];
  if (isSigned) std::snprintf(text, sizeof text, "%d", static_cast<int>(static_cast<std::int16_t>(value)));
  else std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(value));
  SetDlgItemText(dialog, id, text);
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  char text[64] = "";
  GetDlgItemText(dialog, id, text, sizeof text);
  const char* p = text;
  while (*p == ' ') ++p;
  char* end = nullptr;
  const long value = std::strtol(p, &end, 10);
  while (end && *end == ' ') ++end;
  const bool number = end != p && end && *end == '\0' && (isSigned || *p != '-') &&
                      value >= (isSigned ? -32768 : 0) && value <= (isSigned ? 32767 : 65535);
  if (translated) *translated = number ? TRUE : FALSE;
  return number ? static_cast<UINT>(value) : 0;
}

void CheckDlgButton(HWND dialog, int id, UINT check) { SendDlgItemMessage(dialog, id, BM_SETCHECK, check, 0); }

UINT IsDlgButtonChecked(HWND dialog, int id) {
  return static_cast<UINT>(SendDlgItemMessage(dialog, id, BM_GETCHECK, 0, 0));
}

void CheckRadioButton(HWND dialog, int first, int last, int check) {
  for (int id = first; id <= last; ++id) CheckDlgButton(dialog, id, id == check ? BST_CHECKED : BST_UNCHECKED);
}
