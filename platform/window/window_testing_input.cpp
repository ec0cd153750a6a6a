// Test helpers that act as a user would, through QTest: clicks on
// controls, buttons, list lines and scroll bars, menu choices, typing and
// key presses.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCompleter>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/window/window_classes_internal.h"
#include "platform/window/window_controls_internal.h"
#include "platform/window/window_menus_internal.h"
#include "platform/window/window_testing.h"
#include "platform/window/window_testing_internal.h"
#include "platform/window/window_text_internal.h"

using namespace window_layer;

namespace window_testing {
namespace {

// Turns a test's requests into the mouse, wheel and key events a user would cause, and sends them
// to the Qt widgets behind the window handles. An action first resolves its target through the
// helpers in the unnamed namespace; when there is nothing to act on, it returns without sending an
// event. Failures are recorded with ADD_FAILURE, which does not stop the test, so the code after
// it must cope with null. Actions on windows end with Pump, so the program has handled the input
// before the test looks at the outcome. The two that take a Modal skip it and leave the rest to
// the modal's own loop.
QWidget* ControlWidget(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  WindowObject* record = Lookup(control);
  if (record == nullptr || record->widget == nullptr) {
    ADD_FAILURE() << "No control " << id << " in the window \"" << Text(dialog) << "\"";
    return nullptr;
  }
  return record->widget;
}

// Fails the test when a user could not reach the widget.
bool Reachable(QWidget* widget, const char* what) {
  if (widget->isVisible()) return true;
  ADD_FAILURE() << what << ": the control is not visible";
  return false;
}

// Qt gives digits and capital letters their ASCII codes, so those need just a cast. Lower-case
// letters fall outside both ranges and give Key_unknown: 'U' (0x55) maps to Key_U, 'u' (0x75) does
// not. PressAltKey therefore raises its letter to upper case first.
Qt::Key KeyOf(int virtualKey) {
  switch (virtualKey) {
    case VK_BACK: return Qt::Key_Backspace;
    case VK_RETURN: return Qt::Key_Return;
    case VK_ESCAPE: return Qt::Key_Escape;
    case VK_PRIOR: return Qt::Key_PageUp;
    case VK_NEXT: return Qt::Key_PageDown;
    default:
      if ((virtualKey >= '0' && virtualKey <= '9') || (virtualKey >= 'A' && virtualKey <= 'Z')) {
        return static_cast<Qt::Key>(virtualKey);
      }
      return Qt::Key_unknown;
  }
}

// Searches depth first and leaves in `path` the items from the menu bar down to the command. For a
// command two pop-ups deep the path holds three items: the bar item, the item that opens the
// second pop-up, and the command. A branch without the command pops what it pushed, so a failed
// search leaves `path` as it was. The pointers lead into the menus' own item lists and hold only
// while those lists do not change.
bool FindPath(MenuObject* menu, int command, std::vector<MenuItem*>* path) {
  for (MenuItem& item : menu->items) {
    path->push_back(&item);
    // An item that opens a pop-up is searched but its own id is not compared, and a separator is
    // passed over even if its id equals the command.
    if (item.popup ? FindPath(item.popup, command, path)
                   : (!(item.flags & MF_SEPARATOR) && item.id == command)) {
      return true;
    }
    path->pop_back();
  }
  return false;
}

// Gives the widget up to 100 rounds of 10 ms, about a second. qWait runs the event loop meanwhile;
// a plain sleep would keep the pop-up from opening.
bool WaitVisible(QWidget* widget) {
  for (int i = 0; i < 100 && !widget->isVisible(); ++i) QTest::qWait(10);
  return widget->isVisible();
}

// Closes the innermost pop-up first; the one beneath then becomes the active one, until none is
// left.
void CloseOpenMenus() {
  while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
}

// The list and its line `index`, scrolled into view; null (and the test
// failed) when a user could not click it.
QListWidget* ListLine(HWND dialog, int listId, int index, const char* what, QPoint* at) {
  auto* list = qobject_cast<QListWidget*>(ControlWidget(dialog, listId));
  if (list == nullptr || !Reachable(list, what)) return nullptr;
  QListWidgetItem* item = list->item(index);
  if (item == nullptr) {
    ADD_FAILURE() << "The list " << listId << " has no line " << index;
    return nullptr;
  }
  // Scrolling comes first because visualItemRect answers in viewport coordinates for the current
  // scroll position. Taken earlier, the point could lie outside the visible part of the list.
  list->scrollToItem(item);
  *at = list->visualItemRect(item).center();
  return list;
}

// Where a key for `window` lands: the control itself, else the focused
// widget of its top-level window (or of the modal whose handler runs).
QWidget* KeyTarget(HWND window) {
  WindowObject* record = Lookup(window);
  QWidget* top = window ? WidgetOf(TopLevelOf(window)) : RunningModal();
  if (record && record->widget) return record->widget;
  if (top == nullptr) return nullptr;
  QWidget* focus = QApplication::focusWidget();
  // The application's focus may be in another window, so it counts only if it lies within `top`.
  // Otherwise the key goes to the child that `top` remembers as focused, and without one to `top`
  // itself.
  return focus && focus->window() == top ? focus : (top->focusWidget() ? top->focusWidget() : top);
}

// A hidden bar is treated like a missing one, since a user could not reach it.
QScrollBar* ScrollBarFor(HWND window, int bar) {
  QScrollBar* scroll = ScrollBarOf(Lookup(window), bar);
  if (scroll == nullptr || !scroll->isVisible()) {
    ADD_FAILURE() << "No visible scroll bar " << bar << " on \"" << Text(window) << "\"";
    return nullptr;
  }
  return scroll;
}

// The style works out where the arrows, thumb and page areas lie from the option alone, so range,
// position, steps and direction must all match the bar's present state. The rectangle is in the
// bar's own coordinates, as the mouse functions expect. It is valid only until the bar moves or
// changes its range.
QRect PartOf(QScrollBar* scroll, QStyle::SubControl part) {
  QStyleOptionSlider option;
  option.initFrom(scroll);
  option.orientation = scroll->orientation();
  option.minimum = scroll->minimum();
  option.maximum = scroll->maximum();
  option.sliderPosition = scroll->sliderPosition();
  option.sliderValue = scroll->value();
  option.singleStep = scroll->singleStep();
  option.pageStep = scroll->pageStep();
  option.upsideDown = scroll->invertedAppearance();
  option.subControls = QStyle::SC_All;
  return scroll->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, scroll);
}

}  // namespace

void ClickControl(HWND dialog, int id) {
  QWidget* widget = ControlWidget(dialog, id);
  if (widget == nullptr || !Reachable(widget, "ClickControl")) return;
  // The centre suits a push button. A check box or radio button accepts clicks only in the area
  // its style allows, which can be narrower than the widget.
  QPoint at = widget->rect().center();
  // A check box or radio button is clicked on its box, at its left.
  if (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget)) at = QPoint(6, widget->height() / 2);
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
  Pump();
}

// Clicks the bar item (path[0]), then goes down one pop-up per step, clicking path[1], path[2] and
// so on, until it has clicked the command itself.
void ChooseMenuItem(HWND window, int command) {
  WindowObject* record = Lookup(window);
  std::vector<MenuItem*> path;
  if (record == nullptr || record->frame == nullptr || !IsMenu(record->menu)) {
    ADD_FAILURE() << "The window \"" << Text(window) << "\" has no menu";
    return;
  }
  if (!FindPath(record->menu, command, &path)) {
    ADD_FAILURE() << "No menu item " << command << " in the menu of \"" << Text(window) << "\"";
    return;
  }
  FrameWidget* frame = record->frame;
  QAction* first = path.front()->action;
  // A frame can have a second menu bar, so the click must go to the one that holds the action.
  QMenuBar* bar = frame->helpMenuBar && frame->helpMenuBar->actions().contains(first) ? frame->helpMenuBar
                                                                                       : frame->menuBar;
  // Without a bar the rectangle stays invalid, and the test below stops at that before it would
  // use the null bar.
  const QRect place = bar ? bar->actionGeometry(first) : QRect();
  if (first == nullptr || !place.isValid() || !bar->isVisible()) {
    ADD_FAILURE() << "Menu item " << command << " is not on the menu bar";
    return;
  }
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, place.center());
  QMenu* menu = first->menu();
  for (std::size_t step = 1; step < path.size() && menu != nullptr; ++step) {
    if (!WaitVisible(menu)) {
      ADD_FAILURE() << "The pop-up \"" << path[step - 1]->text << "\" did not open";
      break;
    }
    QAction* action = path[step]->action;
    const QPoint at = menu->actionGeometry(action).center();
    QTest::mouseMove(menu, at);
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
    if (path[step]->popup) {
      QMenu* sub = action->menu();
      // The click may already have opened the sub-menu; if not, the Right key opens it from the
      // current item. The next step waits until it shows.
      if (!sub->isVisible()) QTest::keyClick(menu, Qt::Key_Right);
      menu = sub;
    } else {
      menu = nullptr;
    }
  }
  CloseOpenMenus();  // left open when the item was unavailable
  Pump();
}

void SelectListItem(HWND dialog, int listId, int index) {
  QPoint at;
  QListWidget* list = ListLine(dialog, listId, index, "SelectListItem", &at);
  if (list == nullptr) return;
  // An item view takes its mouse events on the viewport, and `at` is in the viewport's
  // coordinates.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  Pump();
}

void DoubleClickListItem(HWND dialog, int listId, int index) {
  QPoint at;
  QListWidget* list = ListLine(dialog, listId, index, "DoubleClickListItem", &at);
  if (list == nullptr) return;
  // A double click starts with an ordinary click, so the line is selected before the double click
  // reaches it. Pump runs once, after both.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  Pump();
}

void TypeText(HWND dialog, int id, const std::string& text) {
  QWidget* widget = ControlWidget(dialog, id);
  if (widget == nullptr || !Reachable(widget, "TypeText")) return;
  widget->window()->activateWindow();
  // With this focus reason a line edit does not select its content, as it would after Tab. The
  // text goes in at the cursor or over an existing selection; nothing is cleared first.
  widget->setFocus(Qt::OtherFocusReason);
  QTest::keyClicks(widget, FromProgramText(text.c_str()));
  Pump();
}

void PressKey(HWND window, int virtualKey) {
  QWidget* target = KeyTarget(window);
  if (target == nullptr) {
    ADD_FAILURE() << "PressKey: no such window, and no modal open";
    return;
  }
  QTest::keyClick(target, KeyOf(virtualKey));
  Pump();
}

void TurnWheel(HWND window, int notches) {
  WindowObject* record = Lookup(window);
  QWidget* target = record ? AreaOf(record) : nullptr;
  if (target == nullptr) {
    ADD_FAILURE() << "TurnWheel: no such window";
    return;
  }
  // A list takes the wheel on its viewport, as under the mouse.
  if (auto* area = qobject_cast<QAbstractScrollArea*>(target)) target = area->viewport();
  const QPointF at = QRectF(target->rect()).center();
  // Qt counts 120 units for one notch of an ordinary wheel: -2 notches give -240, a turn towards
  // the user.
  QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(target, &wheel);
  Pump();
}

void PressAltKey(HWND window, char letter) {
  QWidget* target = KeyTarget(window);
  // The cast matters because toupper is undefined for negative values, which a plain char above
  // 0x7F can have.
  const Qt::Key key = KeyOf(std::toupper(static_cast<unsigned char>(letter)));
  if (target == nullptr || key == Qt::Key_unknown) {
    ADD_FAILURE() << "PressAltKey: no such window, and no modal open, or no key " << letter;
    return;
  }
  // Keys go to the active window, as the keyboard's do.
  QWidget* top = target->window();
  // Qt matches mnemonics against the active window, so the activation has to be processed before
  // the key is sent.
  if (QApplication::activeWindow() != top) {
    top->activateWindow();
    QApplication::processEvents();
  }
  QTest::keyClick(target, key, Qt::AltModifier);
  // A button's letter presses it and lets it go a moment later; its click
  // comes then.
  for (int i = 0; i < 100; ++i) {
    // The pressed button need not be the target, so all buttons of the window are checked, for up
    // to about a second. They are looked up anew in each round because events run in between.
    const auto buttons = top->findChildren<QAbstractButton*>();
    if (std::none_of(buttons.begin(), buttons.end(), [](QAbstractButton* b) { return b->isDown(); })) break;
    QTest::qWait(10);
  }
  Pump();
}

void ClickButtonByText(const Modal& modal, const std::string& text) {
  QWidget* widget = ModalWidget(modal);
  if (widget == nullptr) {
    ADD_FAILURE() << "ClickButtonByText: no modal is open";
    return;
  }
  // Marks are removed on both sides, so "Yes" finds a button labelled "&Yes". The first visible
  // match is clicked; the texts passed over are collected for the failure message.
  const QString wanted = WithoutMnemonics(FromProgramText(text.c_str()));
  std::string seen;
  for (QAbstractButton* button : widget->findChildren<QAbstractButton*>()) {
    if (!button->isVisible()) continue;
    if (WithoutMnemonics(button->text()) == wanted) {
      QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
      return;
    }
    seen += " \"" + ToProgramText(button->text()) + "\"";
  }
  ADD_FAILURE() << "No button \"" << text << "\" in \"" << modal.title << "\"; there are" << seen;
}

void TypeFileName(const Modal& modal, const std::string& pathOrName) {
  auto* dialog = qobject_cast<QFileDialog*>(ModalWidget(modal));
  // Qt's own file dialog gives its name field this object name. A modal of another kind leaves
  // `dialog` null, so the one check below covers both cases.
  QLineEdit* edit = dialog ? dialog->findChild<QLineEdit*>("fileNameEdit") : nullptr;
  if (edit == nullptr) {
    ADD_FAILURE() << "TypeFileName: \"" << modal.title << "\" is not a file dialog";
    return;
  }
  edit->setFocus(Qt::OtherFocusReason);
  // Clears a suggested name, to which the typed one would otherwise be added.
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  // A path is in the file system's encoding, not in code page 437 like the text of TypeText.
  QTest::keyClicks(edit, QFile::decodeName(pathOrName.c_str()));
  if (QCompleter* completer = edit->completer(); completer && completer->popup()->isVisible()) {
    completer->popup()->hide();  // Enter would choose a completion instead
  }
  QTest::keyClick(edit, Qt::Key_Return);
}

void ClickScrollBar(HWND window, int bar, WPARAM code) {
  QScrollBar* scroll = ScrollBarFor(window, bar);
  if (scroll == nullptr) return;
  QStyle::SubControl part = QStyle::SC_None;
  switch (code) {
    case SB_LINEUP: part = QStyle::SC_ScrollBarSubLine; break;
    case SB_LINEDOWN: part = QStyle::SC_ScrollBarAddLine; break;
    case SB_PAGEUP: part = QStyle::SC_ScrollBarSubPage; break;
    case SB_PAGEDOWN: part = QStyle::SC_ScrollBarAddPage; break;
    default: ADD_FAILURE() << "ClickScrollBar: code " << code << " is not a click"; return;
  }
  const QRect place = PartOf(scroll, part);
  // A page area can be empty: with the thumb at the top there is nothing above it to click, and
  // SB_PAGEUP fails the test.
  if (!place.isValid() || place.isEmpty()) {
    ADD_FAILURE() << "ClickScrollBar: that part of the bar is not there";
    return;
  }
  QTest::mouseClick(scroll, Qt::LeftButton, Qt::NoModifier, place.center());
  Pump();
}

void DragScrollThumb(HWND window, int bar, int position) {
  QScrollBar* scroll = ScrollBarFor(window, bar);
  if (scroll == nullptr) return;
  const QRect thumb = PartOf(scroll, QStyle::SC_ScrollBarSlider);
  const QRect groove = PartOf(scroll, QStyle::SC_ScrollBarGroove);
  const bool vertical = scroll->orientation() == Qt::Vertical;
  // The thumb's near edge can travel the groove's length less its own. With a groove of 100, a
  // thumb of 20 and a range of 0 to 40, the span is 80 and position 10 gives offset 20. The drag
  // then ends 30 pixels into the groove, at the thumb's middle.
  const int span = (vertical ? groove.height() - thumb.height() : groove.width() - thumb.width());
  const int offset = QStyle::sliderPositionFromValue(scroll->minimum(), scroll->maximum(), position, span);
  const QPoint from = thumb.center();
  const QPoint to = vertical ? QPoint(from.x(), groove.top() + offset + thumb.height() / 2)
                             : QPoint(groove.left() + offset + thumb.width() / 2, from.y());
  QTest::mousePress(scroll, Qt::LeftButton, Qt::NoModifier, from);
  const QPoint middle = (from + to) / 2;
  // The moves are built by hand to carry the left button as held, since a scroll bar ignores moves
  // without it. The stop halfway gives the program a position in between, as a real drag does.
  QMouseEvent halfway(QEvent::MouseMove, middle, scroll->mapToGlobal(middle), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(scroll, &halfway);
  QMouseEvent there(QEvent::MouseMove, to, scroll->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(scroll, &there);
  // The release is at the point of the last move, so it ends the drag without shifting the thumb
  // again.
  QTest::mouseRelease(scroll, Qt::LeftButton, Qt::NoModifier, to);
  Pump();
}

}  // namespace window_testing
