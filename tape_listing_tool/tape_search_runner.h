// The volume loop: runs tape.exe once per volume with its SEARCH command,
// capturing its output in the scratch file "keldorin.tmp", judges how it
// ended, asks for the password of a locked volume, and turns each volume's
// output into its part of the listing. tape.exe, the scratch file, the screen
// and the keys are reached through a TapeRunner.
#pragma once

#include <cstdio>
#include <string>

#include "tape_listing_tool/options.h"
#include "tape_listing_tool/result_codes.h"
#include "tape_listing_tool/scratch_file.h"
#include "tape_listing_tool/tape_runner.h"

namespace keldorin {

inline constexpr std::size_t kMaxCommandText = 127;

// Lists the volumes `options` asks for on `listing`; returns a result code.
// A typed password is kept in `options` for the following passes.
ResultCode RunVolumes(std::FILE* listing, Options& options, TapeRunner& runner);

// The SEARCH command text for `volume`. Returns kSuccess, or kCommandTooLong
// when it would be longer than 127 characters (`command` then holds the
// whole text).
ResultCode BuildSearchCommand(const Options& options, unsigned volume, std::string& command);

// Judges a non-zero exit status of tape.exe (-1: it could not be started)
// from its output: kTapeNotRun, kUsage ("Invalid format") or kPrematureEnd
// (no error line), else tape.exe's own number from its "Error" line. `message` gets the
// text to show.
int InterpretStatus(int exitStatus, ScratchFile& scratch, std::string& message);

// Asks for the password of `volume` without echo. Returns kSuccess when
// Enter ended the input (`password` then holds it), kUserAborted on Esc, on
// Ctrl+C or when no key can come. Keys come from, and the prompt goes to, `runner`.
ResultCode AskPassword(unsigned volume, std::string& password, TapeRunner& runner);

}  // namespace keldorin
