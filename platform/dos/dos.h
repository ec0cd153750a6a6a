// The DOS-like services Keldorin is written against, over POSIX: handles and
// text-mode streams, standard output on a file for a child, starting a program
// and waiting for its exit code, deleting files, reading a key without echo,
// and the error stream (the screen).
//
// Text handed to these services is code page 437, one byte per character. It
// stays so in files; a terminal whose locale expects UTF-8 is sent UTF-8, so
// box characters look right on the screen.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace dos {

// ---- Streams ----------------------------------------------------------------

// Duplicates `handle` and opens a text-mode stream for writing on the copy:
// every "\n" written becomes CR LF. The copy is not inherited by programs that
// are started later. A broken pipe or a full disk shows as a failed write
// (ferror, fflush, fclose), never as a signal. Returns nullptr when the handle
// cannot be duplicated or the stream cannot be made.
std::FILE* OpenTextStreamOnDuplicate(int handle);

// Makes handle 1 (standard output) refer to `path`, created or emptied, open
// for reading and writing, so that a program started next inherits it as its
// standard output; returns a binary read/write stream over handle 1 (closing
// the stream closes handle 1). A symbolic link at `path` is not followed, and
// anything but a regular file of that one name is refused, as is the file
// handle 1 refers to already, so nothing else is ever emptied.
// Returns nullptr on failure, with handle 1 unchanged.
std::FILE* ReopenStandardOutput(const char* path);

// Flushes `stream` and sets its position; false when that fails.
bool SeekStream(std::FILE* stream, std::int64_t position);
// The position of `stream`, or -1 when it cannot be told.
std::int64_t StreamPosition(std::FILE* stream);

// Deletes a file; false when it could not be deleted.
bool DeleteFile(const char* path);

// ---- Programs ---------------------------------------------------------------

struct ProgramStatus {
  enum class Kind {
    kExited,      // ended normally; `value` is its exit code (0 to 255)
    kNotStarted,  // not found, or found but could not be started
    kSignalled,   // ended by a signal; `value` is the signal number
    kUnknown,     // started, but how it ended could not be learned
  };
  Kind kind = Kind::kNotStarted;
  int value = 0;
};

// Where `name` is found: in the current directory, else in each directory of
// PATH in turn ("" when nowhere). Only regular files that may be executed.
std::string FindProgram(const char* name);

// Starts the program `name` (found as FindProgram does) without a shell, with
// `name` as argument 0 and `commandText` as argument 1, inheriting handles 0,
// 1 and 2, and waits for it to end. While it runs, a quit from the terminal
// ends the child only (it shows as kSignalled), and so does an interrupt
// unless CatchEndRequests was called (then the request ends the child too);
// the exit code is learned even when the caller was started with SIGCHLD
// ignored. Nothing is started once an end was requested.
ProgramStatus RunProgram(const char* name, const char* commandText);

// ---- Ending on request ----------------------------------------------------------

// From now on an interrupt, a termination or a hang-up (SIGINT, SIGTERM,
// SIGHUP) sent to this program no longer ends it at once: the request is
// noted for EndRequested, the program RunProgram is waiting for is ended
// (SIGTERM), and a key being read comes back as -1, so that the caller can
// clean up and end in its own way.
void CatchEndRequests();

// The signal that asked this program to end since CatchEndRequests, or 0.
int EndRequested();

// ---- Console ----------------------------------------------------------------

// Reads single keys without echo: from the controlling terminal, switched to
// raw input for the reader's lifetime, or from standard input when there is
// no terminal. Keys typed while the reader exists are not echoed, and Ctrl+C
// arrives as the key 0x03 instead of interrupting. After an end request
// (CatchEndRequests), ReadKey gives -1.
class KeyReader {
 public:
  KeyReader();
  ~KeyReader();
  KeyReader(const KeyReader&) = delete;
  KeyReader& operator=(const KeyReader&) = delete;

  // The next key as a byte value, or -1 when no more input can come.
  int ReadKey();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// ---- The error stream ---------------------------------------------------------

// Writes `text` to handle 2 at once (unbuffered), shown in UTF-8 when handle 2
// is a terminal that expects it.
void WriteError(std::string_view text);

// Code page 437 text as UTF-8 (control bytes below 0x80 are kept as they are).
std::string Cp437ToUtf8(std::string_view text);

}  // namespace dos
