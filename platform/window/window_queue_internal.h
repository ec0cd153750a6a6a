// What the layer's files share of the message queue: queueing, the modal
// loops of dialogs and prompts, the rounds that show an operation's
// progress, and the seams through which the test helpers act. Not for use
// outside platform/window.
#pragma once

#include <QWidget>

#include <functional>
#include <string>

#include "platform/window/window_messages.h"
#include "platform/window/window_prompts.h"

namespace window_layer {

// A modal that waits for the user.
struct ModalInfo {
  HWND window = nullptr;  // a dialog; null for a message box or file dialog
  QWidget* widget = nullptr;
  std::string kind;  // "dialog", "message", "file"
  std::string title;
  std::string text;
};

struct Hooks {
  // Called each time a modal loop waits for the user with the modal shown;
  // the test helpers act on it. Null: wait for real input.
  std::function<void(const ModalInfo&)> modalWaiting;
  // Stand in for the prompts and the fatal exit; null: the real ones.
  std::function<int(const std::string&, const std::string&, UINT)> answerMessageBox;
  std::function<BOOL(OPENFILENAME*)> answerFileDialog;
  std::function<void(const std::string&)> fatalAppExit;
};
Hooks& TheHooks();

void Enqueue(const MSG& message);
bool HasQueuedMessages();
// Takes the next message for `window` (null: any) in [first, last].
bool TakeMessage(MSG* message, HWND window, UINT first, UINT last, bool remove);
// Runs a modal loop until `done` (or WM_QUIT, which stays queued); calls the
// modal hook while it waits with `info` shown. Returns false on WM_QUIT.
// Without `dispatch` the program's messages wait until the loop ends.
bool RunModalLoop(const std::function<bool()>& done, const std::function<ModalInfo()>& info,
                  bool dispatch = true);
// Dispatches queued messages and Qt events until both are idle, without
// waiting; stops at WM_QUIT, which stays queued.
void PumpEvents();

// A modal dialog's new text or title reaches the screen (a remote one too)
// while the program is busy inside one message: Qt gets a round of events
// without user input, and other windows' paints wait until it is over.
void ShowProgress(WindowObject* window);
// Whether a round of progress was shown so recently that another waits.
bool ProgressShownRecently();
// True while such a round runs and `window` is not the dialog shown.
bool PaintWaits(HWND window);
// Repaints the widget once the round is over.
void PaintLater(QWidget* widget);

}  // namespace window_layer
