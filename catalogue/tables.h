// The program-wide catalogue: the tape table, each tape's volume table and
// each volume's dir/file table, their limits, growth and release, and the
// fatal path taken when a table cannot be allocated.
//
// Every table is one heap block of exactly its record count, zero-filled
// when created. A limit reached while a file is read is reported to the
// caller (false, nothing changed), who shows kMsgTooManyTapes,
// kMsgTooManyVolumes or kMsgTooManyEntries and rolls back; a failed
// allocation ends the program through FatalError.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "catalogue/fatal_messages.h"
#include "catalogue/records.h"

inline constexpr int kMaxTapes = 256;
inline constexpr int kMaxVolumes = 256;
inline constexpr int kMaxEntries = 3850;
inline constexpr int kStringBlockSize = 2048;

// The catalogue's state, one record, written only through the operations
// below (selectedTape and entryFields by the parts that set and read them).
struct CatalogueState {
  TapeRecord* tapeTable = nullptr;      // null whenever the table has no records
  std::int16_t tapeCount = 0;           // tapes in the catalogue
  std::int16_t tapeCapacity = 0;        // records in tapeTable's block
  std::int16_t volumeTableSize = 0;     // records of the volume table last grown
  std::int32_t selectedTape = 0;        // tape of the volume list / single export
  DirFileFields entryFields = {};       // the entry every reader unpacks into
};
extern CatalogueState catalogueState;

// The names the program's parts use for the catalogue's state.
inline TapeRecord*& tapeTable = catalogueState.tapeTable;
inline std::int16_t& tapeCount = catalogueState.tapeCount;
inline std::int16_t& tapeCapacity = catalogueState.tapeCapacity;
inline std::int16_t& volumeTableSize = catalogueState.volumeTableSize;
inline std::int32_t& selectedTape = catalogueState.selectedTape;
inline DirFileFields& entryFields = catalogueState.entryFields;

// Empties the catalogue (DeleteAllTapes) and puts its whole state back as
// the program starts: no selected tape, an empty entryFields. The hooks stay.
void ResetCatalogue();

// Appends `add` zero records to tape.volumes (creating it when null) and
// sets volumeTableSize; add <= 0 does nothing. Only the tape under
// construction may be grown: volumeTableSize must be its table's size.
// Returns false, changing nothing, past kMaxVolumes. volumeCount is left to
// the caller.
bool GrowVolumeTable(TapeRecord& tape, int add);

// Gives volume.entries (which must be null) a zero table of `count`
// records; count <= 0 does nothing. Returns false, changing nothing, past
// kMaxEntries. entryCount is left to the caller.
bool CreateEntryTable(VolumeRecord& volume, int count);

// Gives volume.entries (which must be null) `records`, a block from malloc
// of at least `count` records that the caller has filled, cut to exactly
// `count`; the block is then the table. count <= 0 frees the block and
// leaves the field empty. Returns false, changing nothing (the block stays
// the caller's), past kMaxEntries. For a reader that packs the entries where
// they will stay, on threads of its own, instead of copying them into a table
// made by CreateEntryTable: no second copy, and the block's pages are first
// touched by the thread that fills them.
bool AdoptEntryTable(VolumeRecord& volume, DirFileRecord* records, int count);

// A tape is put into the catalogue in three steps, the same for every
// reader: BeginTape grows the tape table by one and returns the zero record
// at tapeCount, or null (nothing changed) when the table holds kMaxTapes;
// the caller fills it, then CommitTape counts it, or AbandonTape frees its
// tables and gives the record back, leaving the catalogue as it was.
TapeRecord* BeginTape();
void CommitTape();
void AbandonTape();

// Appends `count` tapes read whole into records of the caller's; their
// volume and dir/file tables become the catalogue's, the records stay the
// caller's. Returns false, changing nothing, past kMaxTapes.
bool AdoptTapes(const TapeRecord* tapes, int count);

// For a program that holds tapes of its own (zendril-cli's mapped files) and
// lets the routines that read the tape table (the search, the search dump's
// heading) read them: the table stands for the `count` records at `tapes`,
// which may be more than kMaxTapes, until EndTapeLoan puts back the table
// that LendTapes returns. Nothing may grow, shrink or free the tables
// meanwhile; the records stay the caller's.
struct TapeLoan {
  TapeRecord* table;
  std::int16_t count;
  std::int16_t capacity;
};
TapeLoan LendTapes(TapeRecord* tapes, std::int16_t count);
void EndTapeLoan(const TapeLoan& saved);

// Sets the note of tape `index` (nothing when it is not below tapeCount) to
// at most its first 80 characters. The whole field is written, so that
// nothing of a longer former note stays behind its terminator (the Tape Data
// File stores all 81 bytes).
void SetTapeNote(int index, std::string_view note);

// Takes the tapes from `from` on out of the tape table and hands them over,
// with their volume and dir/file tables, to the caller, who frees those with
// ReleaseTapeTables. Closes the views first, as DeleteTape does (they point
// into the tables); nothing when `from` is not below tapeCount.
std::vector<TapeRecord> HandOverTapes(int from);

// Frees a tape's dir/file tables and volume table and empties them
// (volumes null, volumeCount 0). For tapes that are not, or no longer, in
// the tape table: the readers' set-aside tapes.
void ReleaseTapeTables(TapeRecord& tape);

// A zero-filled block of `size` bytes (the Data Information box's text);
// release it with FreeStringBlock.
char* AllocStringBlock(int size);
void FreeStringBlock(char* block);

// Releases the catalogue and ends the program with message `id`. Never
// enters itself twice.
[[noreturn]] void FatalError(int messageId);

// Removes tape `index` (nothing when not below tapeCount): closes the views
// that point into the tables, moves the later tapes down, shrinks the table
// and frees the tape's volume and dir/file tables.
void DeleteTape(int index);

// Swaps tapes a and b, whole records (their volume tables go with them);
// nothing when either is not below tapeCount. The caller closes the views
// first: they point at tapes by their place.
void SwapTapes(int a, int b);

// Removes every tape; afterwards tapeTable is null and both counts are 0.
void DeleteAllTapes();

// Installed by the program at start-up. closeViews closes the search results
// window and every file list window (they point into the tables); fatalExit
// shows message `id` and ends the program. Either may be null: without
// fatalExit, FatalError writes the id to stderr and aborts.
void SetCatalogueHooks(void (*closeViews)(), void (*fatalExit)(int messageId));
