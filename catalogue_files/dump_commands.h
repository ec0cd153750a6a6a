// The dump commands (CMD_VOLUME_DUMP and CMD_SEARCH_DUMP) of the file list
// window and of the search results window.
#pragma once

#include "catalogue/records.h"
#include "platform/window/window_types.h"

// Asks for a file name (owned by `window`) and writes the volume dump of
// `volume` to it; the overwrite of an existing file is asked first. A file
// that cannot be written is reported naming it; an existing regular file is
// replaced only by a complete dump, while a pipe, a device or a file of
// several names is written into.
void WriteVolumeDump(HWND window, const VolumeRecord* volume);

// The same for the search dump of the rows of the search array after the
// last search (searchArray, searchRowCount); no rows without an array.
void WriteSearchDump(HWND window);
