// The table of the 16 file list windows: which volume each shows, how far it
// is scrolled and how many lines fit. A slot's number is its window's identity.
#pragma once

#include <cstdint>

#include "platform/window/window_types.h"

struct VolumeRecord;

inline constexpr int kFileListSlotCount = 16;

// The window word of a file list window that holds its slot number; the tape
// list window's word of that number hands the number to a window being made.
inline constexpr int kSlotWord = 0;

// A slot is free while `volume` is null. The volume list dialog fills `volume`
// and `lineCount` before it creates the window; the window's destruction
// clears `volume` again.
struct FileListSlot {
  int16_t lineCount;     // the volume's entryCount when the window was opened
  int16_t linesPerPage;  // entry lines that fit, recomputed at every paint
  int16_t firstLine;     // index of the entry drawn on the first line
  VolumeRecord* volume;  // not owned; points into the tape's volume table
  HWND window;
};

// The table itself, fileListTable, is part of the windows' state
// (windows_state.h).

// Destroys the window of every slot that has a volume; each window frees its
// own slot while it is destroyed, and any slot left over is cleared here too.
void DestroyAllFileListWindows();

// The lowest free slot number, or -1 when all 16 are taken.
int FindFreeFileListSlot();
