// The one message queue and the loops over it: the program's own loop
// (GetMessage, PeekMessage), the modal loops of dialogs and prompts, the
// rounds that show an operation's progress, and the pointer tokens of lParam.
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QCursor>

#include <chrono>
#include <deque>
#include <unordered_map>
#include <vector>

#include "platform/window/window_classes_internal.h"
#include "platform/window/window_queue_internal.h"

namespace window_layer {
namespace {

// Runs one process-wide message queue side by side with Qt's event loop. PostMessage and
// PostQuitMessage append through Enqueue; GetMessage, PeekMessage and RunModalLoop look through
// the queue with TakeMessage, while PumpEvents works from its front. DispatchMessage passes a
// message on to SendMessage, which calls the window procedure directly, without queueing. Nested
// modal loops count themselves in modalDepth and holdDepth, which decide when widgets may be
// deleted and when PumpEvents leaves messages alone. Pointers travel in lParam as tokens made by
// ToLParam and resolved by FromLParam.
struct Queue {
  std::deque<MSG> messages;
  std::unordered_map<const void*, LPARAM> tokenOf;
  std::vector<const void*> pointerOf;
  Hooks hooks;
  int modalDepth = 0;
  int holdDepth = 0;  // loops that hold the program's messages back
};

Queue& Q() {
  static auto* queue = new Queue;  // lives as long as the process
  return *queue;
}

constexpr LPARAM kTokenBase = 0x40000000;

// Widgets of destroyed windows are deleted here, when nothing of theirs
// can be on the stack: outside every modal loop and message handler.
void DeleteDestroyedWidgets() {
  if (Q().modalDepth == 0) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

HWND progressDialog = nullptr;  // during a progress round: the dialog it shows
// A busy program may set its progress texts far faster than anyone can read
// them (the search sets two lines per volume); they are shown at most this
// often, and the latest texts are painted once the program is idle again.
constexpr auto kProgressInterval = std::chrono::milliseconds(40);
std::chrono::steady_clock::time_point lastProgressRound{};
// A QPointer turns null when its widget is deleted, so a widget that dies before the round ends is
// skipped.
std::vector<QPointer<QWidget>> paintsAfterRound;

}  // namespace

Hooks& TheHooks() { return Q().hooks; }

void Enqueue(const MSG& message) {
  Q().messages.push_back(message);
  // The deque is unknown to Qt, so a loop sleeping in WaitForMoreEvents would not notice the new
  // message without this wake-up.
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
}

bool HasQueuedMessages() { return !Q().messages.empty(); }

bool TakeMessage(MSG* message, HWND window, UINT first, UINT last, bool remove) {
  auto& queue = Q().messages;
  for (auto it = queue.begin(); it != queue.end(); ++it) {
    // WM_QUIT passes any window filter, but the range test below still applies to it.
    const bool anyWindow = window == nullptr || it->message == WM_QUIT;
    bool windowMatches = anyWindow || it->hwnd == window;
    // A filter on a top-level window also takes its controls' messages. Lookup comes first, so a
    // stale handle is not dereferenced.
    if (!windowMatches && Lookup(it->hwnd) && it->hwnd->kind == WindowKind::Control) {
      windowMatches = TopLevelOf(it->hwnd) == window;
    }
    const bool inRange = (first == 0 && last == 0) || (it->message >= first && it->message <= last);
    if (windowMatches && inRange) {
      if (message) *message = *it;
      if (remove) queue.erase(it);
      return true;
    }
  }
  return false;
}

bool RunModalLoop(const std::function<bool()>& done, const std::function<ModalInfo()>& info, bool dispatch) {
  Queue& state = Q();
  ++state.modalDepth;
  if (!dispatch) ++state.holdDepth;
  bool quit = false;
  while (!done()) {
    MSG message;
    if (dispatch && TakeMessage(&message, nullptr, 0, 0, true)) {
      if (message.message == WM_QUIT) {
        // Back at the front, it is the next message the outer loop sees, so nested loops end one
        // after another.
        state.messages.push_front(message);  // for the loop outside
        quit = true;
        break;
      }
      DispatchMessage(&message);
      continue;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // A Qt event, such as a click, may have ended the modal or queued messages; both are checked
    // before the user is waited for.
    if (done()) break;
    if (dispatch && HasQueuedMessages()) continue;
    const ModalInfo shown = info();
    if (shown.widget && shown.widget->isVisible() && state.hooks.modalWaiting) {
      state.hooks.modalWaiting(shown);
      // The hook has acted in place of the user, so the loop checks again instead of sleeping.
      continue;
    }
    // Last check before sleeping, since the info callback ran in between. Held-back messages are
    // not counted, or the loop would spin without ever waiting.
    if (done() || (dispatch && HasQueuedMessages())) continue;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  --state.modalDepth;
  if (!dispatch) --state.holdDepth;
  return !quit;
}

void PumpEvents() {
  Queue& state = Q();
  // Only three idle rounds in a row end the pump, because handling a message can cause new Qt
  // events. One busy round followed by silence makes four rounds.
  for (int idleRounds = 0; idleRounds < 3;) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    DeleteDestroyedWidgets();
    bool dispatched = false;
    while (state.holdDepth == 0 && !state.messages.empty() && state.messages.front().message != WM_QUIT) {
      const MSG message = state.messages.front();
      // Removed before dispatch, because the handler may post messages or pump the queue itself.
      state.messages.pop_front();
      DispatchMessage(&message);
      dispatched = true;
    }
    idleRounds = dispatched ? 0 : idleRounds + 1;
  }
}

bool ProgressShownRecently() {
  return lastProgressRound.time_since_epoch().count() != 0 &&
         std::chrono::steady_clock::now() - lastProgressRound < kProgressInterval;
}

void ShowProgress(WindowObject* window) {
  HWND dialog = TopLevelOf(window);
  // progressDialog doubles as a guard: a text change made during a round does not start another
  // one inside it.
  if (progressDialog != nullptr || dialog == nullptr || !dialog->dialog.modal || dialog->dialog.ended) return;
  if (ProgressShownRecently()) return;
  progressDialog = dialog;
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  // Cleared before the repaints are requested, so PaintWaits no longer holds those widgets back.
  progressDialog = nullptr;
  // Taken after the round, so the 40 ms count from its end, however long the painting took.
  lastProgressRound = std::chrono::steady_clock::now();
  for (const QPointer<QWidget>& widget : paintsAfterRound) {
    if (widget) widget->update();
  }
  paintsAfterRound.clear();
}

void PaintLater(QWidget* widget) { paintsAfterRound.emplace_back(widget); }

bool PaintWaits(HWND window) { return progressDialog != nullptr && TopLevelOf(window) != progressDialog; }

}  // namespace window_layer

using namespace window_layer;

LPARAM ToLParam(const void* pointer) {
  if (pointer == nullptr) return 0;
  Queue& state = Q();
  auto found = state.tokenOf.find(pointer);
  if (found != state.tokenOf.end()) return found->second;
  // The token is the base plus the index in pointerOf: the third distinct pointer gets 0x40000002.
  // Entries are never removed, so a token keeps its meaning.
  const LPARAM token = kTokenBase + static_cast<LPARAM>(state.pointerOf.size());
  state.pointerOf.push_back(pointer);
  state.tokenOf.emplace(pointer, token);
  return token;
}

void* FromLParam(LPARAM token) {
  const Queue& state = Q();
  if (token < kTokenBase) return nullptr;
  const std::size_t index = static_cast<std::size_t>(token - kTokenBase);
  if (index >= state.pointerOf.size()) return nullptr;
  return const_cast<void*>(state.pointerOf[index]);
}

BOOL GetMessage(MSG* message, HWND window, UINT first, UINT last) {
  for (;;) {
    MSG taken;
    if (TakeMessage(&taken, window, first, last, true)) {
      if (message) *message = taken;
      // The message is filled in for WM_QUIT too, so the caller finds the exit code in wParam.
      return taken.message == WM_QUIT ? FALSE : TRUE;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    DeleteDestroyedWidgets();
    // Only looks, without removing; the next turn takes the message. Without this check the wait
    // below could sleep although a message is ready.
    if (TakeMessage(nullptr, window, first, last, false)) continue;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
}

BOOL PeekMessage(MSG* message, HWND window, UINT first, UINT last, UINT remove) {
  // Qt gets a turn only when nothing matches yet, and this call never waits.
  if (!TakeMessage(nullptr, window, first, last, false)) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  MSG taken;
  if (!TakeMessage(&taken, window, first, last, (remove & PM_REMOVE) != 0)) return FALSE;
  if (message) *message = taken;
  return TRUE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessage(const MSG* message) {
  // A window may be destroyed while its messages are still queued; they are dropped here, as are
  // messages posted to no window.
  if (message == nullptr || !Lookup(message->hwnd)) return 0;
  return SendMessage(message->hwnd, message->message, message->wParam, message->lParam);
}

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window != nullptr && !Lookup(window)) return FALSE;
  const QPoint cursor = QCursor::pos();
  Enqueue(MSG{window, message, wParam, lParam, 0, POINT{cursor.x(), cursor.y()}});
  return TRUE;
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowObject* record = Lookup(window);
  if (record == nullptr || record->procedure == nullptr) return 0;
  return record->procedure(window, message, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
  Enqueue(MSG{nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0, 0, POINT{0, 0}});
}
