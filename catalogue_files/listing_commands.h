// The listing commands of the operation dialog: reading a tape listing into
// the catalogue as a new tape (Open and Merge of an ASCII Data File) and
// writing one tape out as a listing (Save As ASCII Data File).
#pragma once

#include "platform/window/window_types.h"

// Asks for a listing file and adds it to the end of the catalogue as one new
// tape, showing its progress in `dialog`. A file that cannot be read, is no
// tape listing or would pass a table limit is reported and adds nothing.
void ReadAsciiListing(HWND dialog);

// Asks for a file name (and before overwriting a file) and writes tape `tape`
// there as a listing. A regular file is replaced only once the whole listing
// is on the disk, a pipe, a device or a file of several names is written
// into; a file that cannot be created or written is reported naming it.
void WriteAsciiListing(HWND dialog, int tape);
