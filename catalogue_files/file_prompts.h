// The file-name prompts through which every file that the program reads or
// writes is named.
#pragma once

#include "platform/window/window_types.h"

enum FileKind { kTapeDataFile = 0, kAsciiDataFile = 1 };

// chooseDataFile's mode: the file is about to be read or written.
enum DataFileMode { kFileToRead = 0, kFileToWrite = 1 };

// Shows the file chooser titled by string IDS_VERB_FIRST + verb (a FileVerb)
// and IDS_TYPE_FIRST + kind, with the filter pairs of IDS_FILTER_FIRST + kind. keep = 0 empties
// both buffers first; keep = 1 offers the path buffer as the initial name.
// Returns nonzero when a file was chosen (its whole path in `path`), 0 when
// cancelled.
int askFileName(HWND owner, HINSTANCE instance, int kind, char* name, int nameSize,
                char* path, int pathSize, int keep, int verb);

// True when no file exists at path, or the user answers Yes to
// "File exist, Overwrite file".
bool confirmOverwrite(const char* path);

// kFileToWrite: about to be written (asks before overwriting); kFileToRead:
// about to be read. Creates the file empty when writing, or when reading a name that does
// not exist. Returns 1 when a file was chosen and allowed, else 0.
int chooseDataFile(int kind, char* name, int nameSize, char* path, int pathSize, int mode);
