// The texts of messages 151 to 160, exactly as the program shows them.
#include "catalogue/fatal_messages.h"

// Returns string literals, so a caller neither frees nor changes them. The limits are written out
// in the texts, so a change to a table's limit needs its text changed here too.
const char* FatalMessageText(int id) {
  switch (id) {
    case kMsgTooManyTapes:
      return "Tapes in Data file have exceeded 256\nThe Array is limited to 256";
    case kMsgTapeTableOpen:
      return "Error opening Tape Array\n'OK' will Exit program";
    case kMsgTapeTableResize:
      return "Error ReSizing Tape Array\n'OK' will Exit program";
    case kMsgTooManyVolumes:
      return "Volumes in Tape Data has exceeded 256\nThe Array is limited to 256";
    case kMsgVolumeTableOpen:
      return "Error opening Volume Array\n'OK' will Exit program";
    case kMsgVolumeTableResize:
      return "Error ReSizing Volume Array\n'OK' will Exit program";
    case kMsgTooManyEntries:
      return "Dir Files in Volume Data has exceeded 3,850\nThe Array is limited to 3,850";
    case kMsgEntryTableOpen:
      return "Error opening Dir File Array\n'OK' will Exit program";
    case kMsgStringBlock:
      return "Error creating Character string block\n'OK' will Exit program";
    // Id 159 has no constant and lands here, so a loop over 151 to 160 meets a null before its
    // end.
    default:
      return nullptr;
  }
}
