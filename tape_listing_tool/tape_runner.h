// What the volume loop needs from outside: tape.exe run with its output in the
// scratch file, the screen, and keys typed at the password prompt. Abstract so
// that the loop's decisions can be tested without processes; RealTapeRunner
// does it all over the DOS services.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dos/dos.h"

namespace keldorin {

inline constexpr const char* kScratchName = "keldorin.tmp";
inline constexpr const char* kTapeProgram = "tape.exe";

// Keys typed at the console, one at a time and never echoed, for as long as
// the object lives.
class KeyInput {
 public:
  virtual ~KeyInput() = default;
  // The next key as a byte value, or -1 when no more input can come.
  virtual int ReadKey() = 0;
};

class TapeRunner {
 public:
  virtual ~TapeRunner() = default;

  // Makes the scratch file, emptied, the standard output that tape.exe will
  // inherit; returns a read/write stream on it, or nullptr when it cannot.
  virtual std::FILE* OpenScratch() = 0;
  // Runs tape.exe with `command` as its command tail and waits for it.
  // REQUIRES: the scratch file is open.
  virtual dos::ProgramStatus RunTape(const std::string& command) = 0;
  // Closes the stream OpenScratch gave and deletes the scratch file.
  virtual void CloseScratch(std::FILE* scratch) = 0;

  // Writes `text` to the screen (the error stream).
  virtual void Show(std::string_view text) = 0;
  // Starts taking keys; none shows on the screen while the result lives.
  virtual std::unique_ptr<KeyInput> OpenKeys() = 0;

  // Whether the user asked the run to end (a signal), which ends it as a
  // user abort.
  virtual bool EndRequested() { return false; }
};

// The scratch file "keldorin.tmp" in the current directory, tape.exe found
// there or on PATH, the error stream and the console.
class RealTapeRunner final : public TapeRunner {
 public:
  std::FILE* OpenScratch() override;
  dos::ProgramStatus RunTape(const std::string& command) override;
  void CloseScratch(std::FILE* scratch) override;
  void Show(std::string_view text) override;
  std::unique_ptr<KeyInput> OpenKeys() override;
  bool EndRequested() override { return dos::EndRequested() != 0; }
};

}  // namespace keldorin
