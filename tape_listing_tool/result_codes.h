// Keldorin's result codes: every routine that can fail returns one, the first
// non-zero code ends the run and becomes the exit code. The values are the
// exit codes the manual page lists, so they never change.
#pragma once

namespace keldorin {

// Unscoped, so that a code is also the exit code it stands for.
enum ResultCode : int {
  kSuccess = 0,
  kInvalidArgument = 1,      // message and usage already shown
  kUsage = 2,                // /H, or tape.exe said "Invalid format"
  kScratchNotOpened = 3,     // keldorin.tmp not usable as standard output
  kOutOfMemory = 4,
  kPrematureEnd = 5,         // the scratch file ended too early
  kSeekFailed = 6,           // positioning in the scratch file failed
  kUserAborted = 7,          // Esc at the password prompt
  kListingNotOpened = 8,     // the listing stream could not be set up
  kTapeNotRun = 9,           // tape.exe could not be run
  // The run was ended by a tape.exe failure whose message is already on the
  // screen, so that a script never takes a cut listing for a whole one.
  kTapeFailed = 10,
  kTapeAbnormalEnd = 11,     // tape.exe ended by a signal, or unknown how
  kListingWriteFailed = 12,  // the listing could not be written whole
  kCommandTooLong = 13,      // the SEARCH command would pass 127 characters
  kLineTooLong = 14,         // a tape.exe line of more than 255 characters
  kNameTooLong = 15,         // a directory name of more than 12 characters
  kTreeTooDeep = 16,         // directories deeper than 32 levels
  // tape.exe's error number for a volume that does not exist; with /V the
  // run ends with it.
  kTapeNoSuchVolume = 45,
};

// tape.exe's error number for a locked volume, which asks for the password.
inline constexpr int kTapeVolumeLocked = 65;

}  // namespace keldorin
