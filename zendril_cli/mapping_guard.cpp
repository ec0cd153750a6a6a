#include "zendril_cli/mapping_guard.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>

#include "zendril_cli/commands.h"

namespace {

struct Guarded {
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::uintptr_t> end{0};
  std::atomic<const std::string*> line{nullptr};
};

// Enough for every catalogue a search may be given at once, as a view each.
constexpr std::size_t kGuarded = 4096;
Guarded guarded[kGuarded];

void OnBusError(int signal, siginfo_t* info, void*) {
  const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (Guarded& g : guarded) {
    const std::string* line = g.line.load();
    if (line != nullptr && at >= g.begin.load() && at < g.end.load()) {
      // One message, from the first thread to fault; the others wait for
      // the end. Only what a signal handler may call.
      static std::atomic<bool> said{false};
      if (said.exchange(true))
        for (;;) ::pause();
      [[maybe_unused]] const ssize_t written = ::write(2, line->data(), line->size());
      ::_exit(kExitError);
    }
  }
  // Not a mapping of ours: the default, as if no handler were set.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

void InstallOnce() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    return ::sigaction(SIGBUS, &action, nullptr) == 0;
  }();
  (void)installed;
}

}  // namespace

bool GuardMapping(const void* begin, std::size_t size, const std::string& line) {
  InstallOnce();
  for (Guarded& g : guarded) {
    if (g.line.load() != nullptr) continue;
    g.begin.store(reinterpret_cast<std::uintptr_t>(begin));
    g.end.store(reinterpret_cast<std::uintptr_t>(begin) + size);
    g.line.store(&line);
    return true;
  }
  return false;
}

void UnguardMapping(const void* begin) {
  for (Guarded& g : guarded)
    if (g.line.load() != nullptr && g.begin.load() == reinterpret_cast<std::uintptr_t>(begin)) g.line.store(nullptr);
}
