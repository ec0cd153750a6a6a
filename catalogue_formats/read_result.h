// What the catalogue's readers (the Tape Data File, the tape listing) tell
// their callers: how the read ended, what it added or left out, and the
// message the user is shown for it. One type for both, so that the file
// commands and zendril-cli answer every reader alike.
#pragma once

#include <string>

#include "catalogue/fatal_messages.h"

// The message of a text that is no tape listing; the limits have theirs in
// catalogue/fatal_messages.h.
inline constexpr int kMsgNotAListing = 162;

enum class ReadStatus {
  kRead,            // read whole: tapesAdded tapes joined the catalogue (none for an empty file)
  kNotAListing,     // the text is no tape listing
  kTooManyTapes,    // the file is sound, but its tapes would pass 256 in all
  kTooManyVolumes,  // a tape of a 257th volume
  kTooManyEntries,  // a volume of more than 3,850 entries
  kReadFailed,      // the file could not be read: the listing's error() says why
  kDamaged,         // no sound Tape Data File: short, counts none can hold, or bytes left over
  kCutShort,        // a listing that ends before its totals: a write that stopped, or a cut copy
};

// What the user is told of a listing that is cut short (kCutShort), before
// the file's name.
inline constexpr const char* kCutShortText =
    "The ASCII Data File is cut short: it ends before the tape's totals (Bytes used:),"
    " so it is no whole listing";

// The message id `status` is shown with: kMsgNotAListing or the limit's;
// 0 for a read, a read error (shown with its errno), damage (shown with
// its detail) and a cut listing (shown with kCutShortText).
constexpr int ReadMessageId(ReadStatus status) {
  switch (status) {
    case ReadStatus::kNotAListing:
      return kMsgNotAListing;
    case ReadStatus::kTooManyTapes:
      return kMsgTooManyTapes;
    case ReadStatus::kTooManyVolumes:
      return kMsgTooManyVolumes;
    case ReadStatus::kTooManyEntries:
      return kMsgTooManyEntries;
    case ReadStatus::kRead:
    case ReadStatus::kReadFailed:
    case ReadStatus::kDamaged:
    case ReadStatus::kCutShort:
      break;
  }
  return 0;
}

struct ReadResult {
  ReadStatus status = ReadStatus::kRead;
  int tapesAdded = 0;
  // Entry lines of a listing deeper than the catalogue holds; counted up to
  // where the read ended.
  int leftOut = 0;
  std::string detail;  // for kDamaged: what is wrong, for the message

  bool read() const { return status == ReadStatus::kRead; }
  int messageId() const { return ReadMessageId(status); }
};

// A result of `status` alone, as the readers give it at an early end.
inline ReadResult ReadResultOf(ReadStatus status, int tapesAdded = 0) {
  ReadResult result;
  result.status = status;
  result.tapesAdded = tapesAdded;
  return result;
}
