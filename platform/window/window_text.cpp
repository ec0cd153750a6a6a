// Window text: code page 437 to Qt and back, the title of a top-level window
// and the text of a control, shown at once also while the program is busy.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>

#include "platform/window/window_classes_internal.h"
#include "platform/window/window_controls_internal.h"
#include "platform/window/window_messages.h"
#include "platform/window/window_queue_internal.h"
#include "platform/window/window_text.h"
#include "platform/window/window_text_internal.h"

namespace window_layer {
namespace {

// Text is held as code page 437 bytes in the window record and turned into UTF-16 when Qt shows it
// as a title. SetWindowText goes through a WM_SETTEXT message so that the window's procedure sees
// the change, while SetTextDirect stores and shows the text without one. GetWindowText and
// GetWindowTextLength send no message and read through TextOf. The table is indexed by byte minus
// 0x80 and holds no value twice, so a search by value leads back to a single byte.
const char16_t kCodePage437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
    0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
    0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
    0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
    0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
    0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
    0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
    0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
    0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

}  // namespace

// A negative length measures up to the NUL; a given length is taken as it is, so NUL bytes inside
// it are converted too.
QString FromProgramText(const char* text, int length) {
  QString result;
  if (text == nullptr) return result;
  if (length < 0) length = static_cast<int>(std::strlen(text));
  result.reserve(length);
  for (int i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Byte 0xC4 takes index 0x44, which is U+2500, the horizontal line.
    result.append(c < 0x80 ? QChar(c) : QChar(kCodePage437High[c - 0x80]));
  }
  return result;
}

// Each UTF-16 unit gives one byte, so the length stays the same; a surrogate pair becomes two
// question marks.
std::string ToProgramText(const QString& text) {
  std::string result;
  result.reserve(text.size());
  for (QChar c : text) {
    if (c.unicode() < 0x80) {
      result.push_back(static_cast<char>(c.unicode()));
      continue;
    }
    // U+00E9 stands at index 2 and becomes 0x82.
    const char16_t* found = std::find(std::begin(kCodePage437High), std::end(kCodePage437High), c.unicode());
    result.push_back(found == std::end(kCodePage437High)
                         ? '?'
                         : static_cast<char>(0x80 + (found - std::begin(kCodePage437High))));
  }
  return result;
}

int CopyOut(const std::string& text, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  // One byte is kept for the NUL: "Budget" into a size of 5 copies "Budg" and returns 4.
  const int count = std::min(static_cast<int>(text.size()), size - 1);
  std::memcpy(buffer, text.data(), count);
  buffer[count] = '\0';
  return count;
}

QString WithoutMnemonics(const QString& text) {
  QString result;
  for (int i = 0; i < text.size(); ++i) {
    // The character after a mark is appended unexamined, which turns "&&" into "&"; a mark at the
    // very end has nothing to mark and stays.
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    result.append(text[i]);
  }
  return result;
}

bool SameName(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return false;
  for (; *a && *b; ++a, ++b) {
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) {
      return false;
    }
  }
  // The loop stops at the shorter name's end, so a mere prefix is unequal here.
  return *a == *b;
}

void SetTextDirect(WindowObject* window, const std::string& text) {
  // Stored before anything is shown, so the record has the text even without a widget.
  window->text = text;
  if (window->frame) {
    window->frame->setWindowTitle(FromProgramText(text.c_str()));
    if (window->frame->isVisible()) ShowProgress(window);
    return;
  }
  QWidget* widget = window->widget;
  if (widget == nullptr || !ShowControlText(window)) return;
  // Shown at once, also while the program is busy inside one message, as
  // often as progress rounds are shown.
  if (widget->isVisible()) {
    if (ProgressShownRecently()) {
      // update() queues a paint for the event loop, whereas repaint() paints before it returns.
      widget->update();
    } else {
      widget->repaint();
      ShowProgress(window);
    }
  }
}

std::string TextOf(WindowObject* window) {
  if (window->control.kind == ControlKind::Edit) return EditText(window);
  return window->text;
}

}  // namespace window_layer

using namespace window_layer;

void SetWindowText(HWND window, const char* text) {
  if (!Lookup(window)) return;
  // Null is sent as an empty text, so the receiver still gets a token.
  SendMessage(window, WM_SETTEXT, 0, ToLParam(text ? text : ""));
}

int GetWindowText(HWND window, char* buffer, int size) {
  WindowObject* record = Lookup(window);
  if (record == nullptr) {
    // An unknown window still leaves a terminated empty string in the buffer.
    CopyOut("", buffer, size);
    return 0;
  }
  return CopyOut(TextOf(record), buffer, size);
}

int GetWindowTextLength(HWND window) {
  WindowObject* record = Lookup(window);
  // The NUL is not counted; a buffer for the whole text needs one byte more.
  return record ? static_cast<int>(TextOf(record).size()) : 0;
}
