// The Tape Data File: the whole catalogue as raw records, read and written
// in one sequential pass.
//
// Layout (no header, signature or version; little-endian):
//   2 bytes                tape count n, 16-bit signed
//   per tape, 114 bytes    bytes 0-113 of its TapeRecord (label ... volumeCount)
//     per volume, 87 bytes bytes 2-88 of its VolumeRecord (title ... entryCount)
//       per entry, 17 bytes its DirFileRecord, in table order
// Depth-first: each volume's entries follow it directly. The volume number
// and the table references are not stored. Length:
//   2 + 114 * tapes + 87 * volumes + 17 * entries.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "catalogue/records.h"
#include "catalogue/progress.h"
#include "catalogue_formats/read_result.h"

inline constexpr std::size_t kTapeCountBytes = 2;
inline constexpr std::size_t kTapeBytes = kTapeStoredSize;      // 114
inline constexpr std::size_t kVolumeBytes = kVolumeStoredSize;  // 87
inline constexpr std::size_t kEntryBytes = kDirFileRecordSize;  // 17

inline constexpr std::uint64_t TapeDataFileSize(std::uint64_t tapes, std::uint64_t volumes,
                                                std::uint64_t entries) {
  return kTapeCountBytes + kTapeBytes * tapes + kVolumeBytes * volumes + kEntryBytes * entries;
}

// Reads a Tape Data File from `in` and appends its tapes to the catalogue,
// numbering each tape's volumes from 0. The tapes are built aside and join
// the catalogue only when the whole file has been read and fits, so on any
// failure the catalogue is exactly as it was. A stream with no bytes at all
// is an empty catalogue. The status is kRead (tapesAdded tapes),
// kTooManyTapes when the file is sound but its tapes would pass 256 in all,
// or kDamaged (short, counts no Tape Data File can hold, or bytes left over;
// `detail` says which). Lines kProgressTape to kProgressCount follow the
// tapes and volumes.
// A text field without its terminator makes the file damaged; what follows
// a terminator within its field is kept, so that a file read saves as the
// same bytes.
ReadResult ReadTapeData(std::istream& in, Progress& progress);

// The program writes every text field with its terminator. A field without
// one comes from no Tape Data File; terminating it on reading would make the
// next save write other bytes than were read, so such a file is refused.
bool TextsTerminated(const TapeRecord& tape);
bool TextsTerminated(const VolumeRecord& volume);

// The user's message for a read that failed, naming the file; empty for kRead.
std::string TapeFileReadMessage(const ReadResult& result, const std::string& path);

// Writes the whole catalogue to `out` and flushes it. Lines kProgressTape to
// kProgressCount follow the tapes and volumes. Returns false when the stream
// failed.
bool WriteTapeData(std::ostream& out, Progress& progress);
