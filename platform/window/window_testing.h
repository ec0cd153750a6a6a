// Test helpers for windows built on the window layer: they run the real layer
// on Qt's offscreen platform and act as a user would (real clicks, menu
// choices and key presses), and they answer prompts through seams.
// No Qt type appears here, so tests need not include Qt.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/window/window_layer.h"

// The keys PressKey presses, besides letters and digits (their own codes).
inline constexpr int VK_BACK = 0x08;
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_ESCAPE = 0x1B;

namespace window_testing {

// Creates the application on the offscreen platform (once per process; later
// calls return the same instance, with `resources` replacing the former ones).
HINSTANCE StartInstance(const ResourceModule& resources);

// Delivers queued messages and Qt events until nothing is left; never blocks.
// Inside a system-modal message box the messages wait, as they would.
void Pump();

// A real mouse click on the centre of a dialog control (a button, check box...).
void ClickControl(HWND dialog, int id);
// Opens the menu bar item and its pop-ups down to the item with `command`
// and triggers it as a user would. Fails the test when there is none.
void ChooseMenuItem(HWND window, int command);
// A real click (or double click) on line `index` of a list box.
void SelectListItem(HWND dialog, int listId, int index);
void DoubleClickListItem(HWND dialog, int listId, int index);
// Real mouse actions on a scroll bar (SB_VERT of a window, SB_CTL for a
// scroll bar control): a click on an arrow (SB_LINEUP, SB_LINEDOWN) or
// on the page area beside the thumb (SB_PAGEUP, SB_PAGEDOWN)...
void ClickScrollBar(HWND window, int bar, WPARAM code);
// ...and a drag of the thumb to `position`, released there.
void DragScrollThumb(HWND window, int bar, int position);
// Focuses the control and types `text` key by key.
void TypeText(HWND dialog, int id, const std::string& text);
// A key press (VK_RETURN, VK_ESCAPE, VK_BACK, VK_PRIOR, VK_NEXT, a letter or digit) to the
// window's focused widget, or to the window itself; with a null window, to
// the modal whose handler is running (a message box, a file dialog).
void PressKey(HWND window, int virtualKey);
// The same with Alt held: the mnemonic `letter` ('U' for "Move &Up").
void PressAltKey(HWND window, char letter);
// Turns the mouse wheel over the middle of the window's client area (or of
// the control) by `notches`: away from the user (up) when positive.
void TurnWheel(HWND window, int notches);

// Modal dialogs, message boxes and file dialogs run their own loop: queue
// what to do with the next one that opens (handlers are used in the order
// queued, one per modal). A modal takes its handler once it is shown and
// waits for the user: a dialog box that ends within its first messages
// (before it shows) takes none, so a prompt it opens gets the handler. The
// handler runs inside that loop and sees the real thing; it must close it
// (a click, a key, EndDialog...). A modal left open, or one with no handler
// queued, fails the test and is closed as cancelled.
struct Modal {
  HWND window;       // the dialog (null for message boxes and file dialogs)
  std::string kind;  // "dialog", "message", "file"
  std::string title;
  std::string text;  // a message box's text
};
void WhenModal(std::function<void(const Modal&)> handler);
// Clicks the modal's button whose text is `text`, with or without its "&".
void ClickButtonByText(const Modal& modal, const std::string& text);
// Types into the file dialog's name field and accepts with Enter.
void TypeFileName(const Modal& modal, const std::string& pathOrName);

// Seams that answer prompts without showing them; nullptr restores the real one.
void AnswerMessageBoxes(
    std::function<int(const std::string& text, const std::string& caption, UINT style)> answer);
void AnswerFileDialogs(std::function<BOOL(OPENFILENAME*)> answer);
// Called instead of ending the process (the handler may throw to unwind).
void OnFatalAppExit(std::function<void(const std::string& text)> handler);

// What the user sees.
std::vector<std::string> ListItems(HWND dialog, int listId);
std::string Text(HWND window);  // the title of a window, the text of a control
std::string ItemText(HWND dialog, int id);
bool IsVisible(HWND window);
bool IsEnabled(HWND window);
RECT ScreenRect(HWND window);  // the whole window, in screen pixels

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> argb;  // row by row
  std::uint32_t At(int x, int y) const;  // 0 outside the picture
};
// The client area as painted now (forces a paint).
Picture GrabClient(HWND window);

// The open modal (a message box, a file dialog, a dialog) as painted now.
Picture GrabModal(const Modal& modal);

// A top-level window as painted now: menu bar, client area, scroll bars.
Picture GrabWindow(HWND window);
// An icon of the resources drawn at size × size pixels (empty if none).
Picture DrawIcon(HINSTANCE instance, const char* iconName, int size);
// Writes the picture as a PNG file; false when it cannot.
bool SavePicture(const Picture& picture, const std::string& path);

// A control's text as the user reads it, the pixels it takes in the font
// the control draws with, and the pixels of the control that its text may
// use (a button's or a box's label area, an edit's text area, a static's
// inside). A text wider than its room is cut on the screen.
struct TextRoom {
  HWND control = nullptr;
  std::string text;
  int needed = 0;
  int room = 0;
};
// Each control of the window that shows a text (not lists, scroll bars,
// icons or empty texts), in creation order.
std::vector<TextRoom> TextRooms(HWND window);

// The open windows of a registered class (or a dialog template's class).
std::vector<HWND> TopLevelWindows(const char* className);

}  // namespace window_testing
