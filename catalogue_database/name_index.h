// The name index of a catalogue database (schema version 3 on): for each
// trigram of the case-folded names (three bytes, folded as the search folds),
// the blocks of 64 consecutive entry ids whose names hold it. A text search
// reads the blocks that hold every trigram of its text and tests their
// entries on their real names, so the index only has to be a superset.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace catalogue_database {

inline constexpr int64_t kBlockEntries = 64;
// The first id of the first block after every id up to `last`: each tape
// starts a block of its own, so that its index rows are its own.
inline int64_t NextBlockStart(int64_t last) { return (last + kBlockEntries - 1) / kBlockEntries * kBlockEntries + 1; }

// FoldCase into `out`, reusing its room.
void FoldInto(std::string_view text, std::string& out);

// Blocks of one row at most (1,048,576 entries): bounds what the writer
// holds in memory, however large the tape.
inline constexpr int64_t kRowBlocks = 16384;

// Writes the index of the entries with ids from `first` (a block's first
// id) on, in the caller's transaction, in rows of at most `rowBlocks`.
bool WriteNameIndex(sqlite3* db, int64_t first, int64_t rowBlocks = kRowBlocks);

// The blocks that may hold a name with every one of `folded` (FoldCase of
// the texts, each of at least three bytes) as a bitset, bit b for entry ids
// 64b+1 .. 64b+64 (none past its end: empty when none can).
bool CandidateBlocks(sqlite3* db, const std::vector<std::string>& folded, std::vector<uint64_t>& blocks);

}  // namespace catalogue_database
