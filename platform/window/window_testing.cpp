// Test helpers over the real window layer: the offscreen application, real
// clicks, menu choices and key presses through QTest, modal handlers and
// the prompt seams.
#include "platform/window/window_testing.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCompleter>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QStyleOptionSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/window/window_internal.h"

using namespace window_layer;

namespace window_testing {
namespace {

std::deque<std::function<void(const Modal&)>>& Handlers() {
  static auto* handlers = new std::deque<std::function<void(const Modal&)>>;
  return *handlers;
}

// The modals whose handler is running, innermost last.
std::vector<QPointer<QWidget>>& Running() {
  static auto* running = new std::vector<QPointer<QWidget>>;
  return *running;
}

std::vector<QPointer<QWidget>>& Handled() {
  static auto* handled = new std::vector<QPointer<QWidget>>;
  return *handled;
}

bool ClickFirstButton(QWidget* widget, std::initializer_list<const char*> texts) {
  for (const char* wanted : texts) {
    for (QAbstractButton* button : widget->findChildren<QAbstractButton*>()) {
      if (button->isVisible() && WithoutMnemonics(button->text()) == QString::fromLatin1(wanted)) {
        button->click();
        return true;
      }
    }
  }
  return false;
}

// Closes a modal that no handler closed, so a faulty test fails instead of hanging.
void CloseUnhandled(const ModalInfo& info) {
  if (info.window) {
    EndDialog(info.window, IDCANCEL);
  } else if (!ClickFirstButton(info.widget, {"Cancel", "No", "OK"})) {
    if (auto* dialog = qobject_cast<QDialog*>(info.widget)) dialog->reject();
  }
}

void OnModalWaiting(const ModalInfo& info) {
  auto& handled = Handled();
  const bool again = std::any_of(handled.begin(), handled.end(),
                                 [&info](const QPointer<QWidget>& w) { return w == info.widget; });
  if (again) {
    ADD_FAILURE() << "The " << info.kind << " \"" << info.title
                  << "\" is still open after its handler; closed as cancelled.";
    CloseUnhandled(info);
    return;
  }
  handled.erase(std::remove_if(handled.begin(), handled.end(), [](const QPointer<QWidget>& w) { return w.isNull(); }),
                handled.end());
  handled.push_back(info.widget);
  if (Handlers().empty()) {
    ADD_FAILURE() << "A " << info.kind << " \"" << info.title << "\" opened with no handler queued"
                  << (info.text.empty() ? "" : ": ") << info.text;
    CloseUnhandled(info);
    return;
  }
  auto handler = std::move(Handlers().front());
  Handlers().pop_front();
  Running().push_back(info.widget);
  handler(Modal{info.window, info.kind, info.title, info.text});
  Running().pop_back();
}

QWidget* ModalWidget(const Modal& modal) {
  if (modal.window) return WidgetOf(modal.window);
  return Running().empty() ? nullptr : Running().back().data();
}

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

Qt::Key KeyOf(int virtualKey) {
  switch (virtualKey) {
    case VK_BACK: return Qt::Key_Backspace;
    case VK_TAB: return Qt::Key_Tab;
    case VK_RETURN: return Qt::Key_Return;
    case VK_ESCAPE: return Qt::Key_Escape;
    case VK_SPACE: return Qt::Key_Space;
    case VK_PRIOR: return Qt::Key_PageUp;
    case VK_NEXT: return Qt::Key_PageDown;
    case VK_END: return Qt::Key_End;
    case VK_HOME: return Qt::Key_Home;
    case VK_LEFT: return Qt::Key_Left;
    case VK_UP: return Qt::Key_Up;
    case VK_RIGHT: return Qt::Key_Right;
    case VK_DOWN: return Qt::Key_Down;
    case VK_DELETE: return Qt::Key_Delete;
    case VK_F1: return Qt::Key_F1;
    default:
      if ((virtualKey >= '0' && virtualKey <= '9') || (virtualKey >= 'A' && virtualKey <= 'Z')) {
        return static_cast<Qt::Key>(virtualKey);
      }
      return Qt::Key_unknown;
  }
}

bool FindPath(MenuObject* menu, int command, std::vector<MenuItem*>* path) {
  for (MenuItem& item : menu->items) {
    path->push_back(&item);
    if (item.popup ? FindPath(item.popup, command, path)
                   : (!(item.flags & MF_SEPARATOR) && item.id == command)) {
      return true;
    }
    path->pop_back();
  }
  return false;
}

bool WaitVisible(QWidget* widget) {
  for (int i = 0; i < 100 && !widget->isVisible(); ++i) QTest::qWait(10);
  return widget->isVisible();
}

void CloseOpenMenus() {
  while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
}

}  // namespace

HINSTANCE StartInstance(const ResourceModule& resources) {
  static int argc = 1;
  static char name[] = "window_tests";
  static char* argv[] = {name, nullptr};
  if (QApplication::instance() == nullptr) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    new QApplication(argc, argv);  // one per process, alive to its end
  }
  TheHooks().modalWaiting = OnModalWaiting;
  return CreateInstance(resources);
}

void Pump() { PumpEvents(); }

void ClickControl(HWND dialog, int id) {
  QWidget* widget = ControlWidget(dialog, id);
  if (widget == nullptr || !Reachable(widget, "ClickControl")) return;
  QPoint at = widget->rect().center();
  // A check box or radio button is clicked on its box, at its left.
  if (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget)) at = QPoint(6, widget->height() / 2);
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
  Pump();
}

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
  QMenuBar* bar = frame->helpMenuBar && frame->helpMenuBar->actions().contains(first) ? frame->helpMenuBar
                                                                                       : frame->menuBar;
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
  auto* list = qobject_cast<QListWidget*>(ControlWidget(dialog, listId));
  if (list == nullptr || !Reachable(list, "SelectListItem")) return;
  QListWidgetItem* item = list->item(index);
  if (item == nullptr) {
    ADD_FAILURE() << "The list " << listId << " has no line " << index;
    return;
  }
  list->scrollToItem(item);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(item).center());
  Pump();
}

void DoubleClickListItem(HWND dialog, int listId, int index) {
  auto* list = qobject_cast<QListWidget*>(ControlWidget(dialog, listId));
  if (list == nullptr || !Reachable(list, "DoubleClickListItem")) return;
  QListWidgetItem* item = list->item(index);
  if (item == nullptr) {
    ADD_FAILURE() << "The list " << listId << " has no line " << index;
    return;
  }
  list->scrollToItem(item);
  const QPoint at = list->visualItemRect(item).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  Pump();
}

void TypeText(HWND dialog, int id, const std::string& text) {
  QWidget* widget = ControlWidget(dialog, id);
  if (widget == nullptr || !Reachable(widget, "TypeText")) return;
  widget->window()->activateWindow();
  widget->setFocus(Qt::OtherFocusReason);
  QTest::keyClicks(widget, FromProgramText(text.c_str()));
  Pump();
}

namespace {

// Where a key for `window` lands: the control itself, else the focused
// widget of its top-level window (or of the modal whose handler runs).
QWidget* KeyTarget(HWND window) {
  WindowObject* record = Lookup(window);
  QWidget* top = window ? WidgetOf(TopLevelOf(window)) : (Running().empty() ? nullptr : Running().back().data());
  if (record && record->widget) return record->widget;
  if (top == nullptr) return nullptr;
  QWidget* focus = QApplication::focusWidget();
  return focus && focus->window() == top ? focus : (top->focusWidget() ? top->focusWidget() : top);
}

}  // namespace

void PressKey(HWND window, int virtualKey) {
  QWidget* target = KeyTarget(window);
  if (target == nullptr) {
    ADD_FAILURE() << "PressKey: no such window, and no modal open";
    return;
  }
  QTest::keyClick(target, KeyOf(virtualKey));
  Pump();
}

void PressAltKey(HWND window, char letter) {
  QWidget* target = KeyTarget(window);
  const Qt::Key key = KeyOf(std::toupper(static_cast<unsigned char>(letter)));
  if (target == nullptr || key == Qt::Key_unknown) {
    ADD_FAILURE() << "PressAltKey: no such window, and no modal open, or no key " << letter;
    return;
  }
  // Keys go to the active window, as the keyboard's do.
  QWidget* top = target->window();
  if (QApplication::activeWindow() != top) {
    top->activateWindow();
    QApplication::processEvents();
  }
  QTest::keyClick(target, key, Qt::AltModifier);
  // A button's letter presses it and lets it go a moment later; its click
  // comes then.
  for (int i = 0; i < 100; ++i) {
    const auto buttons = top->findChildren<QAbstractButton*>();
    if (std::none_of(buttons.begin(), buttons.end(), [](QAbstractButton* b) { return b->isDown(); })) break;
    QTest::qWait(10);
  }
  Pump();
}

void WhenModal(std::function<void(const Modal&)> handler) { Handlers().push_back(std::move(handler)); }

void ClickButtonByText(const Modal& modal, const std::string& text) {
  QWidget* widget = ModalWidget(modal);
  if (widget == nullptr) {
    ADD_FAILURE() << "ClickButtonByText: no modal is open";
    return;
  }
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
  QLineEdit* edit = dialog ? dialog->findChild<QLineEdit*>("fileNameEdit") : nullptr;
  if (edit == nullptr) {
    ADD_FAILURE() << "TypeFileName: \"" << modal.title << "\" is not a file dialog";
    return;
  }
  edit->setFocus(Qt::OtherFocusReason);
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, QFile::decodeName(pathOrName.c_str()));
  if (QCompleter* completer = edit->completer(); completer && completer->popup()->isVisible()) {
    completer->popup()->hide();  // Enter would choose a completion instead
  }
  QTest::keyClick(edit, Qt::Key_Return);
}

void AnswerMessageBoxes(std::function<int(const std::string&, const std::string&, UINT)> answer) {
  TheHooks().answerMessageBox = std::move(answer);
}

void AnswerFileDialogs(std::function<BOOL(OPENFILENAME*)> answer) { TheHooks().answerFileDialog = std::move(answer); }

void OnFatalAppExit(std::function<void(const std::string&)> handler) { TheHooks().fatalAppExit = std::move(handler); }

std::vector<std::string> ListItems(HWND dialog, int listId) {
  std::vector<std::string> lines;
  const LRESULT count = SendDlgItemMessage(dialog, listId, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = SendDlgItemMessage(dialog, listId, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    std::string line(static_cast<std::size_t>(std::max<LRESULT>(0, length)) + 1, '\0');
    SendDlgItemMessage(dialog, listId, LB_GETTEXT, static_cast<WPARAM>(i), ToLParam(line.data()));
    line.resize(std::strlen(line.c_str()));
    lines.push_back(line);
  }
  return lines;
}

std::string Text(HWND window) {
  std::string text(static_cast<std::size_t>(GetWindowTextLength(window)) + 1, '\0');
  GetWindowText(window, text.data(), static_cast<int>(text.size()));
  text.resize(std::strlen(text.c_str()));
  return text;
}

std::string ItemText(HWND dialog, int id) { return Text(GetDlgItem(dialog, id)); }

bool IsVisible(HWND window) { return IsWindowVisible(window) != FALSE; }

bool IsEnabled(HWND window) { return IsWindowEnabled(window) != FALSE; }

RECT ScreenRect(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return rect;
}

std::uint32_t Picture::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  return argb[static_cast<std::size_t>(y) * width + x];
}

namespace {

Picture PictureOf(const QPixmap& pixmap) {
  Picture picture;
  if (pixmap.isNull()) return picture;
  const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
  picture.width = image.width();
  picture.height = image.height();
  picture.argb.resize(static_cast<std::size_t>(picture.width) * picture.height);
  for (int y = 0; y < picture.height; ++y) {
    const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
    std::copy(line, line + picture.width, picture.argb.begin() + static_cast<std::ptrdiff_t>(y) * picture.width);
  }
  return picture;
}

Picture PictureOf(QWidget* area) { return area ? PictureOf(area->grab()) : Picture(); }

}  // namespace

Picture GrabClient(HWND window) {
  WindowObject* record = Lookup(window);
  return PictureOf(record ? (record->client ? static_cast<QWidget*>(record->client) : record->widget.data())
                          : nullptr);
}

Picture GrabModal(const Modal& modal) { return PictureOf(ModalWidget(modal)); }

Picture GrabWindow(HWND window) { return PictureOf(WidgetOf(window)); }

Picture DrawIcon(HINSTANCE instance, const char* iconName, int size) {
  return PictureOf(IconPixmap(instance, iconName, size));
}

bool SavePicture(const Picture& picture, const std::string& path) {
  if (picture.width <= 0 || picture.height <= 0) return false;
  QImage image(picture.width, picture.height, QImage::Format_ARGB32);
  for (int y = 0; y < picture.height; ++y) {
    std::copy_n(picture.argb.begin() + static_cast<std::ptrdiff_t>(y) * picture.width, picture.width,
                reinterpret_cast<std::uint32_t*>(image.scanLine(y)));
  }
  return image.save(QString::fromStdString(path), "PNG");
}

std::vector<HWND> TopLevelWindows(const char* className) {
  std::vector<HWND> windows;
  for (HWND window : LiveTopLevels()) {
    if (!window->destroying && SameName(window->className.c_str(), className)) windows.push_back(window);
  }
  return windows;
}

}  // namespace window_testing

namespace window_testing {
namespace {

QScrollBar* ScrollBarFor(HWND window, int bar) {
  QScrollBar* scroll = ScrollBarOf(Lookup(window), bar);
  if (scroll == nullptr || !scroll->isVisible()) {
    ADD_FAILURE() << "No visible scroll bar " << bar << " on \"" << Text(window) << "\"";
    return nullptr;
  }
  return scroll;
}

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
  const int span = (vertical ? groove.height() - thumb.height() : groove.width() - thumb.width());
  const int offset = QStyle::sliderPositionFromValue(scroll->minimum(), scroll->maximum(), position, span);
  const QPoint from = thumb.center();
  const QPoint to = vertical ? QPoint(from.x(), groove.top() + offset + thumb.height() / 2)
                             : QPoint(groove.left() + offset + thumb.width() / 2, from.y());
  QTest::mousePress(scroll, Qt::LeftButton, Qt::NoModifier, from);
  const QPoint middle = (from + to) / 2;
  QMouseEvent halfway(QEvent::MouseMove, middle, scroll->mapToGlobal(middle), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(scroll, &halfway);
  QMouseEvent there(QEvent::MouseMove, to, scroll->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(scroll, &there);
  QTest::mouseRelease(scroll, Qt::LeftButton, Qt::NoModifier, to);
  Pump();
}

}  // namespace window_testing

// Under the leak checker: fontconfig keeps a few blocks of its cache to the
// end of the process by design; they are not ours to free.
extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
