// The Tape Data File commands of the operation dialog: Open, Merge and the
// command-line open (read), Save and Save As (write).
#pragma once

#include "platform/files/writer_lock.h"
#include "platform/window/window_types.h"

// What a read of a Tape Data File is for.
enum TapeFileReadKind { kReadOpen, kReadMerge, kReadCommandLine };

// Reads a Tape Data File into the catalogue (the dialog has already emptied
// it for Open). kReadCommandLine reads program.tapeFilePath when it names a file,
// else asks.
// Open and the command-line open make the file current; Merge keeps the
// current file. A file that cannot be opened, or is damaged, is reported
// naming the file, and the catalogue stays as it was before the file.
void ReadTapeFile(HWND dialog, TapeFileReadKind kind);

// Open empties the catalogue before anything is read, and with it goes the
// current file: none is current until a Tape Data File is read, so that a
// Save asks for a name instead of writing over the file the emptied
// catalogue came from.
void ForgetTapeFile();

// Takes the writers' lock of the Tape Data File at `path` into `lock` at
// once, for a save of it: while zendril-cli imports into the file or sets a
// note in it, it says who holds the file, that the file is unchanged, and
// returns false. Held from here to the replace, no other writer's save can
// fall in between; what a save checks of the file on the disk is checked
// after this.
bool LockTapeFileForSaving(const char* path, WriterLock& lock);

// Saves the catalogue: to program.tapeFilePath, or, when `ask` or when no path is
// known, to a file the user chooses, which then becomes current. The old
// file is replaced only once the new one is completely on the disk; a
// failure is reported naming the file, and nothing else changes. Another
// writer holding the file (LockTapeFileForSaving) stops it before it writes.
void WriteTapeFile(HWND dialog, bool ask);
