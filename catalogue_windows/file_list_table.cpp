// The global table of file list windows and closing them all at once.
#include "catalogue_windows/file_list_table.h"

#include "catalogue_windows/windows_state.h"
#include "platform/window/window_layer.h"

void DestroyAllFileListWindows() {
  for (FileListSlot& slot : fileListTable) {
    if (slot.volume == nullptr) continue;
    if (slot.window != nullptr) DestroyWindow(slot.window);
    // The window's WM_DESTROY frees the slot; clear both fields in case the
    // window was already gone, so no slot keeps a reference into the tables.
    slot.volume = nullptr;
    slot.window = nullptr;
  }
}

int FindFreeFileListSlot() {
  for (int n = 0; n < kFileListSlotCount; ++n) {
    if (fileListTable[n].volume == nullptr) return n;
  }
  return -1;
}
