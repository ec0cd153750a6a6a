// Keldorin's result codes: every routine that can fail returns one, the first
// non-zero code ends the run and becomes the exit code.
#pragma once

namespace keldorin {

inline constexpr int kSuccess = 0;
inline constexpr int kInvalidArgument = 1;      // message and usage already shown
inline constexpr int kUsage = 2;                // /H, or tape.exe said "Invalid format"
inline constexpr int kScratchNotOpened = 3;     // keldorin.tmp not usable as standard output
inline constexpr int kOutOfMemory = 4;
inline constexpr int kPrematureEnd = 5;         // the scratch file ended too early
inline constexpr int kSeekFailed = 6;           // positioning in the scratch file failed
inline constexpr int kUserAborted = 7;          // Esc at the password prompt
inline constexpr int kListingNotOpened = 8;     // the listing stream could not be set up
inline constexpr int kTapeNotRun = 9;           // tape.exe could not be run
// The run was ended by a tape.exe failure whose message is already on the
// screen, so that a script never takes a cut listing for a whole one.
inline constexpr int kTapeFailed = 10;
inline constexpr int kTapeAbnormalEnd = 11;     // tape.exe ended by a signal, or unknown how
inline constexpr int kListingWriteFailed = 12;  // the listing could not be written whole
inline constexpr int kCommandTooLong = 13;      // the SEARCH command would pass 127 characters
inline constexpr int kLineTooLong = 14;         // a tape.exe line of more than 255 characters
inline constexpr int kNameTooLong = 15;         // a directory name of more than 12 characters
inline constexpr int kTreeTooDeep = 16;         // directories deeper than 32 levels

// tape.exe's own error numbers the run looks for.
inline constexpr int kTapeNoSuchVolume = 45;
inline constexpr int kTapeVolumeLocked = 65;

}  // namespace keldorin
