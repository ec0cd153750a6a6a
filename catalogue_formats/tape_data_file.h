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

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "catalogue/little_endian.h"
#include "catalogue/records.h"
#include "catalogue/tables.h"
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

// Where a field lies within its stored record: a tape's field where it lies
// in its TapeRecord, a volume's less the `number` that is not stored.
inline constexpr std::size_t StoredVolumeOffset(std::size_t recordOffset) { return recordOffset - kVolumeStoredOffset; }
inline constexpr std::size_t kTapeVolumeCountAt = offsetof(TapeRecord, volumeCount);                    // 112
inline constexpr std::size_t kVolumeEntryCountAt = StoredVolumeOffset(offsetof(VolumeRecord, entryCount));  // 85
// Where the first tape, its first volume and that volume's entries lie in a
// file whose first tape has a volume.
inline constexpr std::size_t kFirstTapeAt = kTapeCountBytes;
inline constexpr std::size_t kFirstVolumeAt = kFirstTapeAt + kTapeBytes;
inline constexpr std::size_t kFirstEntriesAt = kFirstVolumeAt + kVolumeBytes;

// The tape count at the start of a file's bytes (at least kTapeCountBytes).
inline int TapeCountOf(const unsigned char* bytes) { return static_cast<std::int16_t>(GetU16(bytes)); }

// What ends a walk of the layout short, in the order the walk meets them.
enum class TapeDataFault {
  kNone,
  kUnreadable,      // the first read failed
  kShortCount,      // the file ends inside the tape count
  kNegativeCount,   // the tape count is below 0
  kTooManyTapes,    // more than 256 tapes
  kRefused,         // the visitor refused the count (Count returned false)
  kShortTape,       // the file ends inside a tape's record
  kTapeText,        // a tape's text runs past its field
  kTooManyVolumes,  // more than 256 volumes (or the visitor had no table)
  kShortVolume,     // the file ends inside a volume's record
  kVolumeText,      // a volume's text runs past its field
  kTooManyEntries,  // more than 3,850 entries (or the visitor had no table)
  kShortEntries,    // the file ends inside a volume's entries
  kLeftOver,        // bytes after the last tape
};

struct TapeDataWalk {
  TapeDataFault fault = TapeDataFault::kNone;
  int tapes = 0;    // the tape count; 0 for an empty file
  int tape = -1;    // where the fault lies (from 0), -1 for none
  int volume = -1;
  bool ok() const { return fault == TapeDataFault::kNone; }
};

// The program writes every text field with its terminator. A field without
// one comes from no Tape Data File; terminating it on reading would make the
// next save write other bytes than were read, so such a file is refused.
bool TextsTerminated(const TapeRecord& tape);
bool TextsTerminated(const VolumeRecord& volume);

// The one walk of the layout, over any source of the file's bytes, with the
// checks every reader makes: counts within the limits, every record whole,
// texts terminated, nothing after the last tape; an empty file is an empty
// catalogue. The records go where the visitor says; the entries are the
// visitor's to take.
//
//   Source:  std::size_t Read(void* to, std::size_t bytes)  the next bytes,
//              as many as there are up to `bytes`
//            bool Broken()  the last read failed (not merely ended)
//            bool AtEnd()   no byte is left
//   Visitor: bool Count(int tapes)              false stops the walk (kRefused)
//            TapeRecord& Tape(int t)            where tape t's record goes
//            VolumeRecord* Volumes(TapeRecord& tape, int count)
//                                               its table, null if it cannot have one
//            bool Entries(VolumeRecord& volume, std::size_t bytes)
//                                               takes the volume's entries from
//                                               the source; false: the file ends
//                                               inside them
//   and, for the progress lines, void TapeRead(const TapeRecord&) and
//   void VolumeRead(const VolumeRecord&).
template <class Source, class Visitor>
TapeDataWalk WalkTapeData(Source& source, Visitor& visitor) {
  TapeDataWalk walk;
  auto fail = [&walk](TapeDataFault fault, int tape = -1, int volume = -1) {
    walk.fault = fault;
    walk.tape = tape;
    walk.volume = volume;
    return walk;
  };
  unsigned char countBytes[kTapeCountBytes];
  const std::size_t got = source.Read(countBytes, sizeof countBytes);
  if (source.Broken()) return fail(TapeDataFault::kUnreadable);
  if (got == 0) return walk;  // a new, empty catalogue file
  if (got != sizeof countBytes) return fail(TapeDataFault::kShortCount);
  const int count = TapeCountOf(countBytes);
  walk.tapes = count;
  if (count < 0) return fail(TapeDataFault::kNegativeCount);
  if (count > kMaxTapes) return fail(TapeDataFault::kTooManyTapes);
  if (!visitor.Count(count)) return fail(TapeDataFault::kRefused);
  for (int t = 0; t < count; ++t) {
    TapeRecord& tape = visitor.Tape(t);
    if (source.Read(&tape, kTapeBytes) != kTapeBytes) return fail(TapeDataFault::kShortTape, t);
    if (!TextsTerminated(tape)) return fail(TapeDataFault::kTapeText, t);
    const int volumeCount = tape.volumeCount;
    // Until its table exists the tape owns no volumes.
    tape.volumeCount = 0;
    tape.volumes = nullptr;
    visitor.TapeRead(tape);
    VolumeRecord* const volumes = volumeCount > kMaxVolumes ? nullptr : visitor.Volumes(tape, volumeCount);
    if (volumeCount > 0 && volumes == nullptr) return fail(TapeDataFault::kTooManyVolumes, t);
    tape.volumeCount = static_cast<std::uint16_t>(volumeCount);
    for (int v = 0; v < volumeCount; ++v) {
      VolumeRecord& volume = volumes[v];
      if (source.Read(reinterpret_cast<char*>(&volume) + kVolumeStoredOffset, kVolumeBytes) != kVolumeBytes)
        return fail(TapeDataFault::kShortVolume, t, v);
      if (!TextsTerminated(volume)) return fail(TapeDataFault::kVolumeText, t, v);
      volume.number = static_cast<std::int16_t>(v);
      volume.entries = nullptr;
      visitor.VolumeRead(volume);
      const int entryCount = volume.entryCount;
      if (entryCount > kMaxEntries) return fail(TapeDataFault::kTooManyEntries, t, v);
      if (!visitor.Entries(volume, kEntryBytes * static_cast<std::size_t>(entryCount)))
        return fail(volume.entries == nullptr && entryCount > 0 ? TapeDataFault::kTooManyEntries
                                                                : TapeDataFault::kShortEntries,
                    t, v);
    }
  }
  if (!source.AtEnd()) return fail(TapeDataFault::kLeftOver);
  return walk;
}

// The writer of the layout: the tape count, then each tape with its volumes
// and their entries (a volume without its table as zero records). Each
// returns false when the stream failed; errno then still tells why.
void PutTapeCount(unsigned char (&bytes)[kTapeCountBytes], int count);
bool WriteTapeCount(std::ostream& out, int count);
bool WriteTape(std::ostream& out, const TapeRecord& tape, Progress& progress);
// The two halves of WriteTape, for a writer that makes one volume at a
// time: the tape's record (its volumeCount as it stands), then each volume.
bool WriteTapeRecord(std::ostream& out, const TapeRecord& tape, Progress& progress);
bool WriteVolume(std::ostream& out, const VolumeRecord& volume, Progress& progress);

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

// The user's message for a read that failed, naming the file; empty for kRead.
std::string TapeFileReadMessage(const ReadResult& result, const std::string& path);

// Writes the whole catalogue to `out` and flushes it. Lines kProgressTape to
// kProgressCount follow the tapes and volumes. Returns false when the stream
// failed.
bool WriteTapeData(std::ostream& out, Progress& progress);
