// Numbers of the string-table texts that the file commands load; the
// program's resources give the texts under these names.
#pragma once

#include "catalogue_formats/listing_reader.h"

// The program's name, the caption of the file commands' messages.
inline constexpr int IDS_APP_NAME = 100;
// + FileKind: the file chooser's filter pairs and the kind's name.
inline constexpr int IDS_FILTER_FIRST = 101;
inline constexpr int IDS_TYPE_FIRST = 104;
inline constexpr int IDS_OVERWRITE = 106;
// + FileVerb: the verb that begins a prompt's or the operation dialog's title.
inline constexpr int IDS_VERB_FIRST = 107;
inline constexpr int IDS_READ_LISTING = 120;
inline constexpr int IDS_WRITE_LISTING = 125;
inline constexpr int IDS_TAPE_DATA = 130;
inline constexpr int IDS_NAME_TOO_LONG = 141;
// Text 162, for a file that is no tape listing, is the listing reader's
// kMsgNotAListing.

enum FileVerb {
  kVerbOpen = 0,
  kVerbCreate = 1,
  kVerbSave = 2,
  kVerbSaveAs = 3,
  kVerbWrite = 4,
  kVerbMerge = 5,
  kVerbRead = 6,
};
