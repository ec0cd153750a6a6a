// Test helpers over the real window layer: the offscreen application, the
// modal handlers, the prompt seams, and what the user sees (texts, lists,
// pictures). The user's input is in window_testing_input.cpp.
#include "platform/window/window_testing.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QDialog>
#include <QImage>
#include <QPixmap>
#include <QPointer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "platform/window/window_classes_internal.h"
#include "platform/window/window_queue_internal.h"
#include "platform/window/window_resources_internal.h"
#include "platform/window/window_testing_internal.h"
#include "platform/window/window_text_internal.h"

using namespace window_layer;

namespace window_testing {
namespace {

// A first-in, first-out queue: WhenModal adds at the back and OnModalWaiting takes from the front.
// The deque is allocated once and not deleted, so no static destructor can take it away while
// something late in the process still uses it.
std::deque<std::function<void(const Modal&)>>& Handlers() {
  static auto* handlers = new std::deque<std::function<void(const Modal&)>>;
  return *handlers;
}

// The modals whose handler is running, innermost last.
std::vector<QPointer<QWidget>>& Running() {
  static auto* running = new std::vector<QPointer<QWidget>>;
  return *running;
}

// The modals already offered to OnModalWaiting. QPointer turns null when its widget is destroyed,
// so a later modal allocated at the same address is not mistaken for one handled before.
std::vector<QPointer<QWidget>>& Handled() {
  static auto* handled = new std::vector<QPointer<QWidget>>;
  return *handled;
}

// The order of `texts` outranks the order of the buttons: the whole widget is searched for the
// first text before the second is tried. Hidden buttons are skipped, and the text must match
// exactly, case included, once its "&" marks are gone.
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
  // A dialog is ended through the layer; a message box or file dialog has no HWND and is answered
  // by a button. A Yes/No box has no Cancel and so gets No, and a box with OK alone gets OK.
  if (info.window) {
    EndDialog(info.window, IDCANCEL);
  } else if (!ClickFirstButton(info.widget, {"Cancel", "No", "OK"})) {
    // No such button was visible, so the QDialog is rejected directly; otherwise its loop would
    // keep waiting.
    if (auto* dialog = qobject_cast<QDialog*>(info.widget)) dialog->reject();
  }
}

// Runs each time a modal loop waits, but gives a modal one handler: a second wait with the same
// widget means that the first one left it open. That is reported as a test failure and the modal
// is cancelled, so the loop can end.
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
  // Recorded before the handler is looked for, so the next wait counts as a repeat whether or not
  // there was one.
  handled.push_back(info.widget);
  if (Handlers().empty()) {
    ADD_FAILURE() << "A " << info.kind << " \"" << info.title << "\" opened with no handler queued"
                  << (info.text.empty() ? "" : ": ") << info.text;
    CloseUnhandled(info);
    return;
  }
  // Moved out and popped before the call, because the handler may open another modal. That one
  // enters this function again and must find its own handler at the front, and the running
  // function must not be destroyed by the pop.
  auto handler = std::move(Handlers().front());
  Handlers().pop_front();
  // Nested modals stack up here: if the handler of A opens B, the list is A, B while B's handler
  // runs, and A again afterwards.
  Running().push_back(info.widget);
  handler(Modal{info.window, info.kind, info.title, info.text});
  Running().pop_back();
}

}  // namespace

// Null outside a handler, and also once the handler has closed its modal and the widget is gone.
QWidget* RunningModal() { return Running().empty() ? nullptr : Running().back().data(); }

// Message boxes and file dialogs carry no HWND, so they are found as the innermost running modal.
// For those, call this from within the modal's own handler.
QWidget* ModalWidget(const Modal& modal) {
  if (modal.window) return WidgetOf(modal.window);
  return RunningModal();
}

// May be called again by every test: the application is made once, while the hook is set and the
// resources are replaced on each call. argc and argv are static because QApplication keeps
// referring to them.
HINSTANCE StartInstance(const ResourceModule& resources) {
  static int argc = 1;
  static char name[] = "window_tests";
  static char* argv[] = {name, nullptr};
  if (QApplication::instance() == nullptr) {
    // Must precede the QApplication, which reads the variable as it starts. The final 0 keeps a
    // value already set in the environment, so a test can be watched on a real display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    new QApplication(argc, argv);  // one per process, alive to its end
  }
  TheHooks().modalWaiting = OnModalWaiting;
  return CreateInstance(resources);
}

void Pump() { PumpEvents(); }

// Queue the handler before the call that opens the modal, since that call does not return until
// the modal is closed. Several handlers serve successive modals in the order queued.
void WhenModal(std::function<void(const Modal&)> handler) { Handlers().push_back(std::move(handler)); }

// An empty function brings back the real message box, which then needs a handler from WhenModal.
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
    // One more than the reported length leaves room for the NUL: "abc" gives a buffer of 4, cut
    // back to 3 below. A negative length, an error reply, counts as 0.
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

// Measures, in pixels, the width each child's text needs and the width its control leaves for it,
// so a test can find texts that are cut off. Controls of other kinds, and those without text, are
// left out.
std::vector<TextRoom> TextRooms(HWND window) {
  std::vector<TextRoom> rooms;
  WindowObject* record = Lookup(window);
  if (record == nullptr) return rooms;
  for (HWND control : record->children) {
    QWidget* widget = WidgetOf(control);
    if (widget == nullptr) continue;
    QString text;
    int room = 0;
    const QFontMetrics metrics = widget->fontMetrics();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      text = button->text();
      QStyleOptionButton option;
      option.initFrom(button);
      option.text = text;
      // A check box or radio button loses part of its width to the indicator, so the style is
      // asked for the rectangle that belongs to the kind of button.
      const QStyle::SubElement contents = qobject_cast<QCheckBox*>(button)       ? QStyle::SE_CheckBoxContents
                                          : qobject_cast<QRadioButton*>(button) ? QStyle::SE_RadioButtonContents
                                                                                : QStyle::SE_PushButtonContents;
      room = button->style()->subElementRect(contents, &option, button).width();
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      text = edit->text();
      QStyleOptionFrame option;
      option.initFrom(edit);
      option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
      const QMargins margins = edit->textMargins();
      // QLineEdit keeps two pixels beside its text inside the contents.
      room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit).width() - margins.left() -
             margins.right() - 2 * 2;
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
      // A label showing an icon keeps its text empty and is skipped below. The margin counts on
      // both sides, and a negative indent as 0: contents of 100 with margin 2 and indent -1 leave
      // 96.
      if (label->pixmap().isNull()) text = label->text();
      room = label->contentsRect().width() - 2 * label->margin() - std::max(0, label->indent());
    }
    if (text.isEmpty()) continue;
    // With TextShowMnemonic a single "&" adds no width. The text is measured unwrapped, and with
    // line breaks the widest line counts.
    const int needed = metrics.size(Qt::TextShowMnemonic, text).width();
    rooms.push_back({control, ToProgramText(WithoutMnemonics(text)), needed, room});
  }
  return rooms;
}

// Pixels are stored row by row: with a width of 10, (3, 2) is element 23. A point outside the
// picture gives 0, the same value as a fully transparent black pixel.
std::uint32_t Picture::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  return argb[static_cast<std::size_t>(y) * width + x];
}

namespace {

Picture PictureOf(const QPixmap& pixmap) {
  Picture picture;
  if (pixmap.isNull()) return picture;
  // The conversion makes every pixel one 32-bit word, which the cast of the scan lines below
  // relies on.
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
  return PictureOf(record ? AreaOf(record) : nullptr);
}

Picture GrabModal(const Modal& modal) { return PictureOf(ModalWidget(modal)); }

Picture GrabWindow(HWND window) { return PictureOf(WidgetOf(window)); }

Picture DrawIcon(HINSTANCE instance, const char* iconName, int size) {
  return PictureOf(IconPixmap(instance, iconName, size));
}

// False for an empty picture as well as for a failed write. `argb` must hold width × height
// pixels, as PictureOf fills it.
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
    // Windows in the middle of being destroyed may still be listed as live, so they are passed
    // over.
    if (!window->destroying && SameName(window->className.c_str(), className)) windows.push_back(window);
  }
  return windows;
}

}  // namespace window_testing

// Under the leak checker: fontconfig keeps a few blocks of its cache to the
// end of the process by design; they are not ours to free.
extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_suppressions() {
  // The leak checker finds this function by its fixed C name, so it must stay exported and keep
  // that name. Each line of the string is one rule, matched against the modules and functions in a
  // leak's allocation stack.
  return "leak:libfontconfig.so\n";
}
