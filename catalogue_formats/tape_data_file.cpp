// Reading and writing the Tape Data File.
#include "catalogue_formats/tape_data_file.h"

#include <cstring>
#include <istream>
#include <ostream>
#include <vector>

#include "catalogue/fatal_messages.h"
#include "catalogue/little_endian.h"
#include "catalogue/tables.h"

namespace {

// Loads and saves the whole catalogue as a sequential stream of raw records, each tape followed by
// its volumes and each volume by its entries. Reading gathers the tapes in a PendingTapes and
// hands them to AdoptTapes only after the last byte has been checked; an early return releases
// them instead. Writing walks tapeTable in the same order, so the two functions must change
// together. Both report each tape and volume to the Progress as they go.
void ShowTape(Progress& progress, const TapeRecord& tape) {
  progress.Line(kProgressTape, std::string("Tape Label : ").append(FieldText(tape.label)));
}
void ShowVolume(Progress& progress, const VolumeRecord& volume) {
  progress.Line(kProgressVolume, std::string("Volume : ").append(FieldText(volume.title)));
}
void ShowEntryCount(Progress& progress, int count) {
  progress.Line(kProgressCount, std::to_string(count) + " file and directories in volume");
}

// Judges by the number of bytes delivered, so a file that ends partway through a record counts as
// a failure.
bool ReadBytes(std::istream& in, void* to, std::size_t size) {
  in.read(static_cast<char*>(to), static_cast<std::streamsize>(size));
  return static_cast<std::size_t>(in.gcount()) == size;
}

// The tapes of one file, built outside the catalogue; released unless taken.
class PendingTapes {
 public:
  // Runs on every early return of ReadTapeData and frees the tables built so far; after Taken()
  // the list is empty and nothing is freed.
  ~PendingTapes() {
    for (TapeRecord& tape : tapes_) ReleaseTapeTables(tape);
  }
  TapeRecord& Add() { return tapes_.emplace_back(TapeRecord{}); }
  std::vector<TapeRecord>& tapes() { return tapes_; }
  // Drops the records without releasing their tables, which belong to the catalogue by then. Call
  // it only after AdoptTapes has succeeded.
  void Taken() { tapes_.clear(); }

 private:
  std::vector<TapeRecord> tapes_;
};

ReadResult Damaged(std::string detail) {
  ReadResult result = ReadResultOf(ReadStatus::kDamaged);
  result.detail = std::move(detail);
  return result;
}

// Positions count from 0 but the message counts from 1: tape 0, volume 2 reads "tape 1, volume 3".
// A volume of -1 names the tape alone.
std::string Where(int tape, int volume = -1) {
  std::string s = "tape " + std::to_string(tape + 1);
  if (volume >= 0) s += ", volume " + std::to_string(volume + 1);
  return s;
}

// Taking the array by reference supplies its size N, so the search ends at the field's last byte
// even when no terminator is there.
template <std::size_t N>
bool Terminated(const char (&field)[N]) {
  return std::memchr(field, 0, N) != nullptr;
}

}  // namespace

bool TextsTerminated(const TapeRecord& tape) { return Terminated(tape.label) && Terminated(tape.note); }
bool TextsTerminated(const VolumeRecord& volume) {
  return Terminated(volume.title) && Terminated(volume.createdDate) && Terminated(volume.createdTime) &&
         Terminated(volume.version);
}

ReadResult ReadTapeData(std::istream& in, Progress& progress) {
  unsigned char countBytes[kTapeCountBytes];
  in.read(reinterpret_cast<char*>(countBytes), sizeof countBytes);
  // Tested before the byte count, since a read error can also deliver no bytes and would otherwise
  // pass for an empty catalogue.
  if (in.bad()) return Damaged("it cannot be read");
  if (in.gcount() == 0) return {};  // a new, empty catalogue file
  if (in.gcount() != sizeof countBytes) return Damaged("it ends inside the tape count");
  // The cast brings back the sign: bytes FF FF give 65535, which becomes -1 and is refused below.
  const int count = static_cast<std::int16_t>(GetU16(countBytes));
  if (count < 0) return Damaged("its tape count is below 0");
  if (count > kMaxTapes) return Damaged(FatalMessageText(kMsgTooManyTapes));
  // A count over the limit by itself is damage, while this is a sound count that does not fit
  // beside the loaded tapes: 250 loaded and 7 in the file make 257, over 256.
  if (tapeCount + count > kMaxTapes) return ReadResultOf(ReadStatus::kTooManyTapes);

  PendingTapes pending;
  pending.tapes().reserve(static_cast<std::size_t>(count));
  for (int t = 0; t < count; ++t) {
    TapeRecord& tape = pending.Add();
    if (!ReadBytes(in, &tape, kTapeBytes)) return Damaged("it ends inside " + Where(t));
    if (!TextsTerminated(tape)) return Damaged("a text of " + Where(t) + " runs past its field");
    // Held aside because the stored count arrives before any table does; it goes back into the
    // record once GrowVolumeTable has succeeded.
    const int volumeCount = tape.volumeCount;
    // Until its table exists the tape owns no volumes.
    tape.volumeCount = 0;
    ShowTape(progress, tape);
    if (!GrowVolumeTable(tape, volumeCount)) {
      return Damaged(Where(t) + ": " + FatalMessageText(kMsgTooManyVolumes));
    }
    tape.volumeCount = static_cast<std::uint16_t>(volumeCount);
    VolumeRecord* const volumes = tape.volumes;
    for (int v = 0; v < volumeCount; ++v) {
      VolumeRecord& volume = volumes[v];
      // The number at the front of the record is not in the file, so reading starts behind it, at
      // kVolumeStoredOffset.
      if (!ReadBytes(in, reinterpret_cast<char*>(&volume) + kVolumeStoredOffset, kVolumeBytes)) {
        return Damaged("it ends inside " + Where(t, v));
      }
      if (!TextsTerminated(volume)) return Damaged("a text of " + Where(t, v) + " runs past its field");
      volume.number = static_cast<std::int16_t>(v);
      ShowVolume(progress, volume);
      const int entryCount = volume.entryCount;
      if (!CreateEntryTable(volume, entryCount)) {
        return Damaged(Where(t, v) + ": " + FatalMessageText(kMsgTooManyEntries));
      }
      if (entryCount > 0) {
        ShowEntryCount(progress, entryCount);
        // The table is filled by one read: 100 entries take 1,700 bytes.
        if (!ReadBytes(in, volume.entries, kEntryBytes * static_cast<std::size_t>(entryCount))) {
          return Damaged("it ends inside the entries of " + Where(t, v));
        }
      }
    }
  }
  // Peeking finds surplus bytes while the tapes are still pending, so the catalogue has not been
  // touched when the file is refused.
  if (in.peek() != std::istream::traits_type::eof()) {
    return Damaged("it goes on after its last tape");
  }

  if (count > 0) {
    // If this fails, Taken() is not reached and the pending tapes are released on return.
    if (!AdoptTapes(pending.tapes().data(), count)) return ReadResultOf(ReadStatus::kTooManyTapes);
    pending.Taken();
  }
  return ReadResultOf(ReadStatus::kRead, count);
}

// Too many tapes has a catalogue message of its own, so the path goes below it; damage is
// explained by the detail text, with the path first.
std::string TapeFileReadMessage(const ReadResult& result, const std::string& path) {
  switch (result.status) {
    case ReadStatus::kRead:
      return {};
    case ReadStatus::kTooManyTapes:
      return std::string(FatalMessageText(result.messageId())) + "\n" + path + " was not read.";
    default:
      break;  // kDamaged: the reader of this file gives no other
  }
  return path + "\nis damaged or is no Tape Data File (" + result.detail + ").\nNothing was read from it.";
}

// One tape with two volumes and five entries in all comes to 2 + 114 + 174 + 85 = 375 bytes.
bool WriteTapeData(std::ostream& out, Progress& progress) {
  // Each write is checked at once, so that errno still tells why it failed.
  auto put = [&out](const void* data, std::size_t size) {
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
  };
  unsigned char countBytes[kTapeCountBytes];
  PutU16(countBytes, static_cast<std::uint16_t>(tapeCount));
  if (!put(countBytes, sizeof countBytes)) return false;
  for (int t = 0; t < tapeCount; ++t) {
    const TapeRecord& tape = tapeTable[t];
    if (!put(&tape, kTapeBytes)) return false;
    ShowTape(progress, tape);
    const VolumeRecord* const volumes = tape.volumes;
    for (int v = 0; v < tape.volumeCount; ++v) {
      const VolumeRecord& volume = volumes[v];
      ShowVolume(progress, volume);
      // Starts at the same offset as the read in ReadTapeData, leaving out the volume number,
      // which is given afresh from the position on loading.
      if (!put(reinterpret_cast<const char*>(&volume) + kVolumeStoredOffset, kVolumeBytes)) return false;
      ShowEntryCount(progress, volume.entryCount);
      const DirFileRecord* const entries = volume.entries;
      if (entries) {
        if (!put(entries, kEntryBytes * volume.entryCount)) return false;
      } else {
        // A count without a table cannot arise; zero records keep the file
        // readable if it ever does.
        static const DirFileRecord kZero = {};
        for (int e = 0; e < volume.entryCount; ++e) {
          if (!put(&kZero, kEntryBytes)) return false;
        }
      }
    }
  }
  // Buffered bytes may fail only when they are pushed out, so the result is taken after the flush.
  out.flush();
  return static_cast<bool>(out);
}
