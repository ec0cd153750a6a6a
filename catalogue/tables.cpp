// The catalogue's tables: growth, release and the fatal path.
#include "catalogue/tables.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

CatalogueState catalogueState;

namespace {

void (*closeViewsHook)() = nullptr;
void (*fatalExitHook)(int) = nullptr;
bool inFatalError = false;

// A zero-filled block of `count` records; null when it cannot be had.
template <typename Record>
Record* AllocRecords(int count) {
  return static_cast<Record*>(std::calloc(static_cast<std::size_t>(count), sizeof(Record)));
}

// Frees the entry tables first, because the pointers to them lie in the volume block.
void ReleaseVolumeTables(VolumeRecord* volumes, int count) {
  for (int i = 0; i < count; ++i) std::free(volumes[i].entries);
  std::free(volumes);
}

// Grows (delta > 0) or shrinks (delta < 0) the tape table's block by delta
// records, keeping the first min(old, new) records; new records are zero.
// The table becomes null at 0 records. Returns false, changing nothing, when
// the result would pass kMaxTapes. tapeCount is left to the caller.
bool ResizeTapeTable(int delta) {
  const int oldCount = tapeTable ? tapeCapacity : 0;
  const int newCount = oldCount + delta;
  if (newCount > kMaxTapes) return false;
  if (newCount <= 0) {
    std::free(tapeTable);
    tapeTable = nullptr;
    tapeCapacity = 0;
    return true;
  }
  TapeRecord* block = AllocRecords<TapeRecord>(newCount);
  if (!block) {
    // A shrink may keep the larger block: the release path must never end
    // in FatalError again.
    if (newCount < oldCount) {
      tapeCapacity = static_cast<std::int16_t>(newCount);
      return true;
    }
    FatalError(tapeTable ? kMsgTapeTableResize : kMsgTapeTableOpen);
  }
  if (tapeTable) {
    std::memcpy(static_cast<void*>(block), tapeTable,
                sizeof(TapeRecord) * static_cast<std::size_t>(std::min(oldCount, newCount)));
    std::free(tapeTable);
  }
  tapeTable = block;
  tapeCapacity = static_cast<std::int16_t>(newCount);
  return true;
}

}  // namespace


// Changes the table's size but not tape.volumeCount, which the release path relies on to find the
// entry tables.
bool GrowVolumeTable(TapeRecord& tape, int add) {
  if (add <= 0) return true;
  VolumeRecord* const old = tape.volumes;
  const int oldCount = old ? volumeTableSize : 0;
  const int newCount = oldCount + add;
  if (newCount > kMaxVolumes) return false;
  VolumeRecord* block = AllocRecords<VolumeRecord>(newCount);
  if (!block) FatalError(old ? kMsgVolumeTableResize : kMsgVolumeTableOpen);
  if (old) {
    std::memcpy(static_cast<void*>(block), old, sizeof(VolumeRecord) * static_cast<std::size_t>(oldCount));
    std::free(old);
  }
  tape.volumes = block;
  volumeTableSize = static_cast<std::int16_t>(newCount);
  return true;
}

bool CreateEntryTable(VolumeRecord& volume, int count) {
  if (count <= 0) return true;
  if (count > kMaxEntries) return false;
  DirFileRecord* block = AllocRecords<DirFileRecord>(count);
  if (!block) FatalError(kMsgEntryTableOpen);
  volume.entries = block;
  return true;
}

// Takes over `records`, which must come from malloc's family. When it returns false the caller
// still owns the block; otherwise the block is freed or belongs to the volume.
bool AdoptEntryTable(VolumeRecord& volume, DirFileRecord* records, int count) {
  if (count <= 0) {
    std::free(records);
    return true;
  }
  if (count > kMaxEntries) return false;
  // A block cut shorter stays where it is; only a failed cut would leave it
  // larger than its records, so that one is taken as a failed allocation.
  void* block = std::realloc(records, sizeof(DirFileRecord) * static_cast<std::size_t>(count));
  if (!block) FatalError(kMsgEntryTableOpen);
  volume.entries = static_cast<DirFileRecord*>(block);
  return true;
}

void SetTapeNote(int index, std::string_view note) {
  if (index < 0 || index >= tapeCount) return;
  char field[sizeof(TapeRecord::note)] = {};
  std::memcpy(field, note.data(), std::min(note.size(), sizeof field - 1));
  std::memcpy(tapeTable[index].note, field, sizeof field);
}

std::vector<TapeRecord> HandOverTapes(int from) {
  std::vector<TapeRecord> tapes;
  if (from < 0 || from >= tapeCount) return tapes;
  if (closeViewsHook) closeViewsHook();
  tapes.assign(tapeTable + from, tapeTable + tapeCount);
  const int count = tapeCount - from;
  // A tape under construction (at tapeCount) moves down with the table.
  std::memmove(static_cast<void*>(tapeTable + from), tapeTable + tapeCount,
               sizeof(TapeRecord) * static_cast<std::size_t>(tapeCapacity - tapeCount));
  std::memset(static_cast<void*>(tapeTable + tapeCapacity - count), 0,
              sizeof(TapeRecord) * static_cast<std::size_t>(count));
  ResizeTapeTable(-count);
  tapeCount = static_cast<std::int16_t>(from);
  return tapes;
}

void ReleaseTapeTables(TapeRecord& tape) {
  if (tape.volumes) ReleaseVolumeTables(tape.volumes, tape.volumeCount);
  tape.volumes = nullptr;
  tape.volumeCount = 0;
}

// The returned slot is zeroed and stays valid until the next resize. Follow it with CommitTape to
// keep the tape or AbandonTape to drop it.
TapeRecord* BeginTape() {
  if (!ResizeTapeTable(1)) return nullptr;
  return &tapeTable[tapeCount];
}

void CommitTape() { ++tapeCount; }

// The tables go first, while the slot that points to them still exists.
void AbandonTape() {
  ReleaseTapeTables(tapeTable[tapeCount]);
  ResizeTapeTable(-1);
}

// Copies the records but not the tables they point to, so those now belong to the catalogue. No
// tape may be begun at this time, as the copies start at its slot.
bool AdoptTapes(const TapeRecord* tapes, int count) {
  if (count <= 0) return true;
  if (!ResizeTapeTable(count)) return false;
  std::memcpy(static_cast<void*>(tapeTable + tapeCount), tapes,
              sizeof(TapeRecord) * static_cast<std::size_t>(count));
  tapeCount = static_cast<std::int16_t>(tapeCount + count);
  return true;
}

char* AllocStringBlock(int size) {
  char* block = static_cast<char*>(std::calloc(static_cast<std::size_t>(std::max(size, 1)), 1));
  if (!block) FatalError(kMsgStringBlock);
  return block;
}

void FreeStringBlock(char* block) { std::free(block); }

// Does not return: if the exit hook comes back, abort ends the program. Callers therefore use
// their block without a further check.
void FatalError(int messageId) {
  // A failure on the way out (in the release or in the exit hook) ends the
  // program here, without going round again.
  if (!inFatalError) {
    inFatalError = true;
    DeleteAllTapes();
    if (fatalExitHook) fatalExitHook(messageId);
  }
  std::fprintf(stderr, "fatal error %d\n", messageId);
  std::abort();
}

void DeleteTape(int index) {
  if (index < 0 || index >= tapeCount) return;
  if (closeViewsHook) closeViewsHook();
  // The copy keeps the pointers to the tape's tables, which are freed last, once the table no
  // longer holds the record.
  TapeRecord gone = tapeTable[index];
  // Moves up to tapeCapacity, not tapeCount, so a tape still being built shifts along. With 3
  // slots and index 1, one record moves and slot 2 is cleared.
  std::memmove(static_cast<void*>(tapeTable + index), tapeTable + index + 1,
               sizeof(TapeRecord) * static_cast<std::size_t>(tapeCapacity - index - 1));
  std::memset(static_cast<void*>(tapeTable + tapeCapacity - 1), 0, sizeof(TapeRecord));
  ResizeTapeTable(-1);
  --tapeCount;
  ReleaseTapeTables(gone);
}

// The loan must end before anything resizes the table, because a resize would free the lent block.
TapeLoan LendTapes(TapeRecord* tapes, std::int16_t count) {
  const TapeLoan saved{tapeTable, tapeCount, tapeCapacity};
  tapeTable = count > 0 ? tapes : nullptr;
  tapeCount = tapeCapacity = count > 0 ? count : 0;
  return saved;
}

void EndTapeLoan(const TapeLoan& saved) {
  tapeTable = saved.table;
  tapeCount = saved.count;
  tapeCapacity = saved.capacity;
}

void SwapTapes(int a, int b) {
  if (a < 0 || b < 0 || a >= tapeCount || b >= tapeCount) return;
  std::swap(tapeTable[a], tapeTable[b]);
}

void DeleteAllTapes() {
  if (!tapeTable) return;
  // Counts down so that no finished tape shifts before its turn; DeleteTape ignores indexes from
  // tapeCount up.
  for (int i = tapeCapacity; i >= 0; --i) DeleteTape(i);
  // Records beyond tapeCount belong to a tape still being built.
  for (int i = tapeCount; i < tapeCapacity; ++i) ReleaseTapeTables(tapeTable[i]);
  // Already null if the last deletion emptied the table, which free accepts.
  std::free(tapeTable);
  tapeTable = nullptr;
  tapeCount = 0;
  tapeCapacity = 0;
}

void ResetCatalogue() {
  DeleteAllTapes();
  catalogueState = CatalogueState{};
}

void SetCatalogueHooks(void (*closeViews)(), void (*fatalExit)(int messageId)) {
  closeViewsHook = closeViews;
  fatalExitHook = fatalExit;
}
