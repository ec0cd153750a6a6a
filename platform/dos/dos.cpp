// The DOS-like services over POSIX: handles, text-mode streams, a child's
// standard output, programs, file deletion, keys without echo, the screen.
#include "platform/dos/dos.h"

#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <mutex>

extern char** environ;

namespace dos {
namespace {

// ---- Code page 437 on UTF-8 terminals ----------------------------------------

using Utf8Table = std::array<std::string, 128>;

// The UTF-8 form of bytes 0x80 to 0xFF, from the C library's own converter.
const Utf8Table& UpperHalfTable() {
  static const Utf8Table table = [] {
    Utf8Table t;
    iconv_t cd = iconv_open("UTF-8", "CP437");
    for (int i = 0; i < 128; ++i) {
      char in = static_cast<char>(0x80 + i);
      char out[8];
      char* inp = &in;
      char* outp = out;
      size_t inLeft = 1;
      size_t outLeft = sizeof out;
      if (cd != reinterpret_cast<iconv_t>(-1) &&
          iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<size_t>(-1)) {
        t[i].assign(out, outp);
      } else {
        t[i].assign(1, '?');
      }
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    return t;
  }();
  return table;
}

bool LocaleExpectsUtf8() {
  static const bool utf8 = [] {
    // Look at the user's locale without leaving it set for the program.
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    std::string saved = current ? current : "C";
    bool result = false;
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
      const char* codeset = nl_langinfo(CODESET);
      result = codeset != nullptr &&
               (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    }
    std::setlocale(LC_CTYPE, saved.c_str());
    return result;
  }();
  return utf8;
}

bool IsUtf8Terminal(int fd) { return isatty(fd) == 1 && LocaleExpectsUtf8(); }

void AppendShown(std::string& out, std::string_view text, bool utf8) {
  if (!utf8) {
    out.append(text);
    return;
  }
  const Utf8Table& table = UpperHalfTable();
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out.push_back(c);
    } else {
      out.append(table[byte - 0x80]);
    }
  }
}

// Writes all of `data`; false on the first failed write.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// ---- The text-mode stream ----------------------------------------------------

struct TextStream {
  int fd;
  bool utf8;
  std::string buffer;  // reused for the translated bytes of each write
};

ssize_t TextStreamWrite(void* cookie, const char* data, size_t size) {
  auto* stream = static_cast<TextStream*>(cookie);
  std::string& out = stream->buffer;
  out.clear();
  size_t start = 0;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] != '\n') continue;
    AppendShown(out, std::string_view(data + start, i - start), stream->utf8);
    out.append("\r\n");
    start = i + 1;
  }
  AppendShown(out, std::string_view(data + start, size - start), stream->utf8);
  if (!WriteAll(stream->fd, out.data(), out.size())) return -1;
  return static_cast<ssize_t>(size);
}

int TextStreamClose(void* cookie) {
  auto* stream = static_cast<TextStream*>(cookie);
  int result = close(stream->fd);
  delete stream;
  return result == 0 ? 0 : -1;
}

// A failed write to a closed pipe must come back as an error, not end us.
void IgnoreBrokenPipes() {
  static std::once_flag once;
  std::call_once(once, [] { signal(SIGPIPE, SIG_IGN); });
}

// The end requests (CatchEndRequests): the first signal that asked, and the
// child being waited for, which the handler ends at once.
volatile std::sig_atomic_t endSignal = 0;
volatile std::sig_atomic_t waitedChild = 0;
std::atomic<bool> catchingEnds{false};
constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};

void OnEndRequest(int signal) {
  if (endSignal == 0) endSignal = signal;
  const pid_t child = static_cast<pid_t>(waitedChild);
  if (child > 0) kill(child, SIGTERM);
}

// Our signal actions while a child runs, put back afterwards. Ctrl+C and
// Ctrl+\ at the terminal are the child's to act on: we live on to tell how it
// ended and to clean up after it. SIGCHLD must not be ignored, or the child
// would be reaped before we could learn its exit code.
class SignalsWhileWaiting {
 public:
  SignalsWhileWaiting() {
    // A caught interrupt keeps its handler: it ends the child and then us.
    if (catchingEnds) {
      sigaction(SIGINT, nullptr, &interrupt_);
    } else {
      Set(SIGINT, SIG_IGN, &interrupt_);
    }
    Set(SIGQUIT, SIG_IGN, &quit_);
    Set(SIGCHLD, SIG_DFL, &child_);
  }
  ~SignalsWhileWaiting() {
    sigaction(SIGINT, &interrupt_, nullptr);
    sigaction(SIGQUIT, &quit_, nullptr);
    sigaction(SIGCHLD, &child_, nullptr);
  }
  SignalsWhileWaiting(const SignalsWhileWaiting&) = delete;
  SignalsWhileWaiting& operator=(const SignalsWhileWaiting&) = delete;

 private:
  static void Set(int signal, void (*handler)(int), struct sigaction* saved) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, saved);
  }
  struct sigaction interrupt_ {};
  struct sigaction quit_ {};
  struct sigaction child_ {};
};

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::FILE* OpenTextStreamOnDuplicate(int handle) {
  IgnoreBrokenPipes();
  int fd = fcntl(handle, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) return nullptr;
  auto* stream = new TextStream{fd, IsUtf8Terminal(fd), {}};
  cookie_io_functions_t functions{};
  functions.write = TextStreamWrite;
  functions.close = TextStreamClose;
  std::FILE* file = fopencookie(stream, "w", functions);
  if (file == nullptr) {
    close(fd);
    delete stream;
  }
  return file;
}

std::FILE* ReopenStandardOutput(const char* path) {
  std::fflush(stdout);
  // O_NONBLOCK keeps a planted FIFO or device from hanging the open; it is
  // refused just below anyway.
  int fd = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  struct stat st {};
  struct stat current {};
  // A file with another name too (a planted hard link) may be someone's data;
  // so is the file that handle 1 already writes to.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink > 1 ||
      (fd != STDOUT_FILENO && fstat(STDOUT_FILENO, &current) == 0 && current.st_dev == st.st_dev &&
       current.st_ino == st.st_ino)) {
    close(fd);
    errno = EINVAL;
    return nullptr;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || ftruncate(fd, 0) != 0) {
    close(fd);
    return nullptr;
  }
  if (fd == STDOUT_FILENO) {
    // Handle 1 was closed and the open took its place: only let children have it.
    if (fcntl(fd, F_SETFD, 0) != 0) {
      close(fd);
      return nullptr;
    }
  } else {
    if (dup2(fd, STDOUT_FILENO) < 0) {
      close(fd);
      return nullptr;
    }
    close(fd);
  }
  std::FILE* stream = fdopen(STDOUT_FILENO, "w+b");
  if (stream == nullptr) close(STDOUT_FILENO);
  return stream;
}

bool SeekStream(std::FILE* stream, std::int64_t position) {
  if (std::fflush(stream) != 0) return false;
  return fseeko(stream, static_cast<off_t>(position), SEEK_SET) == 0;
}

std::int64_t StreamPosition(std::FILE* stream) {
  off_t position = ftello(stream);
  return position < 0 ? -1 : static_cast<std::int64_t>(position);
}

bool DeleteFile(const char* path) { return unlink(path) == 0; }

std::string FindProgram(const char* name) {
  std::string here = std::string("./") + name;
  if (IsExecutableFile(here)) return here;
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  std::string_view dirs(path);
  while (true) {
    size_t colon = dirs.find(':');
    std::string_view dir = dirs.substr(0, colon);
    // An empty entry names the current directory, already looked at.
    if (!dir.empty()) {
      std::string candidate = std::string(dir) + "/" + name;
      if (IsExecutableFile(candidate)) return candidate;
    }
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  return {};
}

ProgramStatus RunProgram(const char* name, const char* commandText) {
  ProgramStatus status;
  std::string found = FindProgram(name);
  if (found.empty()) return status;

  // The child gets the default signal actions, whatever we ignore.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all;
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  posix_spawnattr_setsigdefault(&attr, &all);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::string arg0 = name;
  std::string arg1 = commandText;
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  pid_t pid = -1;
  int wstatus = 0;
  pid_t waited = -1;
  int rc;
  {
    SignalsWhileWaiting signals;
    // An end request between the start and the note of the child would miss
    // it: the requests wait until the child is known.
    sigset_t ends;
    sigset_t before;
    sigemptyset(&ends);
    for (int signal : kEndSignals) sigaddset(&ends, signal);
    sigprocmask(SIG_BLOCK, &ends, &before);
    rc = endSignal != 0 ? ECANCELED : posix_spawn(&pid, found.c_str(), nullptr, &attr, argv, environ);
    if (rc == 0) waitedChild = pid;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    while (rc == 0) {
      waited = waitpid(pid, &wstatus, 0);
      if (waited >= 0 || errno != EINTR) break;
    }
    waitedChild = 0;
  }
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return status;
  if (waited != pid) {
    status.kind = ProgramStatus::Kind::kUnknown;
  } else if (WIFEXITED(wstatus)) {
    status.kind = ProgramStatus::Kind::kExited;
    status.value = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    status.kind = ProgramStatus::Kind::kSignalled;
    status.value = WTERMSIG(wstatus);
  } else {
    status.kind = ProgramStatus::Kind::kUnknown;
  }
  return status;
}

// ---- Console ------------------------------------------------------------------

struct KeyReader::State {
  int fd = STDIN_FILENO;
  bool ownsFd = false;
  bool restore = false;
  termios saved{};
};

KeyReader::KeyReader() : state_(std::make_unique<State>()) {
  int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return;  // no controlling terminal: keys come from standard input
  state_->fd = tty;
  state_->ownsFd = true;
  if (tcgetattr(tty, &state_->saved) == 0) {
    termios raw = state_->saved;
    // Keys one by one, unechoed, Enter as CR. Ctrl+C comes as a key too, so
    // that the reader, not a signal, ends the input and the terminal is put
    // back as it was.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN | ISIG);
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    state_->restore = tcsetattr(tty, TCSANOW, &raw) == 0;
  }
}

KeyReader::~KeyReader() {
  if (state_->restore) tcsetattr(state_->fd, TCSANOW, &state_->saved);
  if (state_->ownsFd) close(state_->fd);
}

int KeyReader::ReadKey() {
  unsigned char key = 0;
  while (true) {
    ssize_t n = read(state_->fd, &key, 1);
    if (n == 1) return key;
    if (n < 0 && errno == EINTR && endSignal == 0) continue;
    return -1;
  }
}

// ---- Ending on request ----------------------------------------------------------

void CatchEndRequests() {
  struct sigaction action {};
  action.sa_handler = OnEndRequest;
  sigemptyset(&action.sa_mask);
  for (int signal : kEndSignals) sigaddset(&action.sa_mask, signal);
  // No SA_RESTART: a wait for a key ends, so that the request is seen.
  action.sa_flags = 0;
  catchingEnds = true;
  for (int signal : kEndSignals) sigaction(signal, &action, nullptr);
}

int EndRequested() { return static_cast<int>(endSignal); }

// ---- The error stream ------------------------------------------------------------

void WriteError(std::string_view text) {
  static const bool utf8 = IsUtf8Terminal(STDERR_FILENO);
  if (!utf8) {
    WriteAll(STDERR_FILENO, text.data(), text.size());
    return;
  }
  std::string shown;
  AppendShown(shown, text, true);
  WriteAll(STDERR_FILENO, shown.data(), shown.size());
}

std::string Cp437ToUtf8(std::string_view text) {
  std::string out;
  AppendShown(out, text, true);
  return out;
}

}  // namespace dos
