// "LISTBOX": a QListWidget of one selection whose lines are drawn with the
// list's tab stops (dialog units) and are as high as its font; a click is
// LBN_SELCHANGE, a double click LBN_DBLCLK to the parent (with LBS_NOTIFY).
#include <QApplication>
#include <QListWidget>
#include <QScrollBar>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/window/window_controls.h"
#include "platform/window/window_controls_internal.h"
#include "platform/window/window_dialogs_internal.h"
#include "platform/window/window_text_internal.h"

namespace window_layer {
namespace {

// Backs a list box control with a QListWidget whose items carry each line twice: as converted text
// for painting and as the original bytes for reading back. MakeListBox builds the widget and turns
// its signals into parent notifications; ListBoxProcedure then serves the LB_ messages on that
// widget and leaves the rest to DefWindowProc. Tab stops live in the control's record, written by
// the procedure and read by the delegate at each paint. The delegate and the signal handlers hold
// the window handle and look it up on every use, so they cope with a record that is gone.
constexpr int kDefaultTabStop = 32;  // dialog units

// Draws list box lines with their tab stops and gives every line the
// height of the font.
class ListLineDelegate : public QStyledItemDelegate {
 public:
  ListLineDelegate(HWND window, QObject* parent) : QStyledItemDelegate(parent), window_(window) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QString text = item.text;
    // Emptied only after the copy above: the style then draws just background and selection, and
    // the text is not painted twice.
    item.text.clear();
    const QWidget* widget = item.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);

    painter->save();
    painter->setFont(item.font);
    painter->setPen(item.palette.color((item.state & QStyle::State_Selected) ? QPalette::HighlightedText
                                                                             : QPalette::Text));
    // The text starts two pixels in, and the tab stops count from there, not from the edge of the
    // item.
    painter->drawText(QRectF(item.rect.adjusted(2, 0, 0, 0)), text, Layout());
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return QSize(option.rect.width(), QFontMetrics(option.font).height());
  }

 private:
  // The record's stops are already pixels; only the default is converted here, so 32 units at a
  // baseX of 8 give 32 * 8 / 4 = 64 pixels. A single stop repeats at that interval, while several
  // are positions measured from the start of the line.
  QTextOption Layout() const {
    QTextOption layout;
    layout.setWrapMode(QTextOption::NoWrap);
    WindowObject* control = Lookup(window_);
    int baseX = 0, baseY = 0;
    if (control) BaseUnits(control, &baseX, &baseY);
    if (control == nullptr || control->control.tabStops.empty()) {
      layout.setTabStopDistance(kDefaultTabStop * baseX / 4.0);
    } else if (control->control.tabStops.size() == 1) {
      // Keeps the interval positive when the single stop is 0 or negative.
      layout.setTabStopDistance(std::max(1, control->control.tabStops.front()));
    } else {
      QList<qreal> stops;
      for (int stop : control->control.tabStops) stops.append(stop);
      layout.setTabArray(stops);
    }
    return layout;
  }

  HWND window_;
};

QListWidget* ListOf(WindowObject* control) { return qobject_cast<QListWidget*>(control->widget.data()); }

// Null text becomes an empty line. Lines are appended, so the index returned is the new count less
// one: 0 for the first.
LRESULT AddString(QListWidget* list, const char* text) {
  auto* item = new QListWidgetItem(FromProgramText(text ? text : ""));
  item->setData(Qt::UserRole, QByteArray(text ? text : ""));  // the bytes as given
  list->addItem(item);
  return list->count() - 1;
}

// An index out of range, -1 included, drops the selection and still returns LB_ERR, so a caller
// that deselects on purpose gets that result too.
LRESULT SetSelection(QListWidget* list, int index) {
  if (index < 0 || index >= list->count()) {
    list->clearSelection();
    list->setCurrentRow(-1);
    return LB_ERR;
  }
  list->setCurrentRow(index);
  list->scrollToItem(list->item(index));
  return index;
}

// The length leaves out the terminator: "abc" returns 3 but writes 4 bytes, so a buffer sized from
// LB_GETTEXTLEN needs one more.
LRESULT GetText(QListWidget* list, int index, UINT message, LPARAM lParam) {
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

// The old stops go first, so a count of 0 restores the default spacing. Units become pixels here,
// rounded down: 5 units at a baseX of 7 are 35 / 4 = 8 pixels.
LRESULT SetTabStops(WindowObject* control, QListWidget* list, WPARAM count, LPARAM lParam) {
  const int* stops = FromLParamAs<const int>(lParam);
  control->control.tabStops.clear();
  if (count > 0 && stops == nullptr) return FALSE;
  int baseX = 0, baseY = 0;
  BaseUnits(control, &baseX, &baseY);
  for (int i = 0; i < static_cast<int>(count); ++i) control->control.tabStops.push_back(stops[i] * baseX / 4);
  list->viewport()->update();
  return TRUE;
}

}  // namespace

QWidget* MakeListBox(WindowObject* control, QWidget* area) {
  auto* list = new QListWidget(area);
  list->setItemDelegate(new ListLineDelegate(control, list));
  // Qt may then measure one item and use its size for all, which holds because sizeHint depends on
  // the font and not on the line.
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
  control->control.notifyParent = (control->style & LBS_NOTIFY) != 0;
  HWND window = control;
  // After the selection has changed, so that the handler reads the new one.
  QObject::connect(list, &QListWidget::itemSelectionChanged, [window] {
    WindowObject* record = Lookup(window);
    if (record && record->control.notifyParent) NotifyParent(record, LBN_SELCHANGE);
  });
  QObject::connect(list, &QListWidget::itemDoubleClicked, [window](QListWidgetItem*) {
    WindowObject* record = Lookup(window);
    if (record && record->control.notifyParent) NotifyParent(record, LBN_DBLCLK);
  });
  return list;
}

LRESULT ListBoxProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowObject* control = Lookup(window);
  QListWidget* list = control ? ListOf(control) : nullptr;
  if (list == nullptr) return DefWindowProc(window, message, wParam, lParam);
  const Quiet quiet(control);
  // Sign-extends the 16-bit value, so that 0xFFFF arrives as -1 and is refused as an index instead
  // of being read as 65535.
  const int index = static_cast<std::int16_t>(wParam);
  switch (message) {
    case LB_ADDSTRING: return AddString(list, FromLParamAs<const char>(lParam));
    case LB_RESETCONTENT: list->clear(); return 0;
    case LB_SETCURSEL: return SetSelection(list, index);
    // Asks for the selection, not the current row, since Qt can have a current row while nothing
    // is selected.
    case LB_GETCURSEL: {
      const auto selected = list->selectedItems();
      return selected.isEmpty() ? LB_ERR : list->row(selected.first());
    }
    case LB_GETTEXT:
    case LB_GETTEXTLEN: return GetText(list, index, message, lParam);
    case LB_GETCOUNT: return list->count();
    // The list scrolls by items: the bar's value is the first one shown.
    case LB_GETTOPINDEX: return list->verticalScrollBar()->value();
    // Takes wParam itself, because here it is a count and not a signed index.
    case LB_SETTABSTOPS: return SetTabStops(control, list, wParam, lParam);
    default: return DefWindowProc(window, message, wParam, lParam);
  }
}

}  // namespace window_layer
