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

// Reading and writing both report through these three helpers, so a tape or volume gives the same
// progress text either way.
void ShowTape(Progress& progress, const TapeRecord& tape) {
  progress.Line(kProgressTape, std::string("Tape Label : ").append(FieldText(tape.label)));
}
void ShowVolume(Progress& progress, const VolumeRecord& volume) {
  progress.Line(kProgressVolume, std::string("Volume : ").append(FieldText(volume.title)));
}
void ShowEntryCount(Progress& progress, int count) {
  progress.Line(kProgressCount, std::to_string(count) + " file and directories in volume");
}

// The tapes of one file, built outside the catalogue; released unless taken.
class PendingTapes {
 public:
  // Runs on every way out of a read, including a fault halfway through, and frees the tables of
  // whatever tapes are still held here.
  ~PendingTapes() {
    for (TapeRecord& tape : tapes_) ReleaseTapeTables(tape);
  }
  // The new record is zeroed. TableBuilder::Count has reserved room for every tape by then, so
  // adding one does not move those already held.
  TapeRecord& Add() { return tapes_.emplace_back(TapeRecord{}); }
  std::vector<TapeRecord>& tapes() { return tapes_; }
  // Forgets the records without releasing their tables, which belong to the catalogue once it has
  // adopted them. Without this the destructor would free tables still in use.
  void Taken() { tapes_.clear(); }

 private:
  std::vector<TapeRecord> tapes_;
};

ReadResult Damaged(std::string detail) {
  ReadResult result = ReadResultOf(ReadStatus::kDamaged);
  result.detail = std::move(detail);
  return result;
}

// Indexes count from 0 but the text counts from 1: tape 0, volume 2 gives "tape 1, volume 3". A
// volume of -1 leaves the volume out.
std::string Where(int tape, int volume = -1) {
  std::string s = "tape " + std::to_string(tape + 1);
  if (volume >= 0) s += ", volume " + std::to_string(volume + 1);
  return s;
}

// The search is bounded by the field's own size N, so a field with no zero byte is reported
// instead of being read past its end.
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

namespace {

// The stream as the walk's source.
class StreamSource {
 public:
  explicit StreamSource(std::istream& in) : in_(in) {}
  // At the end of the stream this returns the number of bytes that were left, which the walk
  // compares with the size it asked for.
  std::size_t Read(void* to, std::size_t bytes) {
    in_.read(static_cast<char*>(to), static_cast<std::streamsize>(bytes));
    return static_cast<std::size_t>(in_.gcount());
  }
  // Tests bad() and not fail(), because a read that merely runs out of bytes also sets the fail
  // bit; an empty file would then count as unreadable instead of as an empty catalogue.
  bool Broken() const { return in_.bad(); }
  bool AtEnd() { return in_.peek() == std::istream::traits_type::eof(); }

 private:
  std::istream& in_;
};

// Builds the file's tapes aside, in tables of their own.
class TableBuilder {
 public:
  TableBuilder(StreamSource& source, Progress& progress) : source_(source), progress_(progress) {}
  bool Count(int count) {
    // The file's tapes come on top of those already loaded: with 200 in the catalogue, a file of
    // 57 makes 257 and is refused here, before any tape is read.
    if (tapeCount + count > kMaxTapes) return false;
    pending_.tapes().reserve(static_cast<std::size_t>(count));
    return true;
  }
  TapeRecord& Tape(int) { return pending_.Add(); }
  void TapeRead(const TapeRecord& tape) { ShowTape(progress_, tape); }
  VolumeRecord* Volumes(TapeRecord& tape, int count) {
    if (!GrowVolumeTable(tape, count)) return nullptr;
    return tape.volumes;
  }
  void VolumeRead(const VolumeRecord& volume) { ShowVolume(progress_, volume); }
  // Two failures return false, and the walk tells them apart by volume.entries, which it set to
  // null beforehand: still null with a count above 0 means no table, otherwise the file ended
  // inside the entries.
  bool Entries(VolumeRecord& volume, std::size_t bytes) {
    const int count = volume.entryCount;
    if (!CreateEntryTable(volume, count)) return false;
    if (count == 0) return true;
    ShowEntryCount(progress_, count);
    return source_.Read(volume.entries, bytes) == bytes;
  }
  PendingTapes& pending() { return pending_; }

 private:
  StreamSource& source_;
  Progress& progress_;
  PendingTapes pending_;
};

std::string FaultDetail(const TapeDataWalk& walk) {
  const int t = walk.tape, v = walk.volume;
  switch (walk.fault) {
    case TapeDataFault::kUnreadable: return "it cannot be read";
    case TapeDataFault::kShortCount: return "it ends inside the tape count";
    case TapeDataFault::kNegativeCount: return "its tape count is below 0";
    case TapeDataFault::kTooManyTapes: return FatalMessageText(kMsgTooManyTapes);
    case TapeDataFault::kShortTape: return "it ends inside " + Where(t);
    case TapeDataFault::kTapeText: return "a text of " + Where(t) + " runs past its field";
    case TapeDataFault::kTooManyVolumes: return Where(t) + ": " + FatalMessageText(kMsgTooManyVolumes);
    case TapeDataFault::kShortVolume: return "it ends inside " + Where(t, v);
    case TapeDataFault::kVolumeText: return "a text of " + Where(t, v) + " runs past its field";
    case TapeDataFault::kTooManyEntries: return Where(t, v) + ": " + FatalMessageText(kMsgTooManyEntries);
    case TapeDataFault::kShortEntries: return "it ends inside the entries of " + Where(t, v);
    case TapeDataFault::kLeftOver: return "it goes on after its last tape";
    // Neither value describes damage: ReadTapeData deals with a refusal itself and asks for a
    // detail only when the walk failed.
    case TapeDataFault::kNone:
    case TapeDataFault::kRefused: break;
  }
  return {};
}

}  // namespace

ReadResult ReadTapeData(std::istream& in, Progress& progress) {
  StreamSource source(in);
  TableBuilder builder(source, progress);
  const TapeDataWalk walk = WalkTapeData(source, builder);
  // Must come before the ok() test, since a refusal is also a fault to the walk and would
  // otherwise be reported as a damaged file.
  if (walk.fault == TapeDataFault::kRefused) return ReadResultOf(ReadStatus::kTooManyTapes);
  if (!walk.ok()) return Damaged(FaultDetail(walk));
  const int count = walk.tapes;
  if (count > 0) {
    // If adoption fails, the builder still holds the tapes and releases them on return.
    if (!AdoptTapes(builder.pending().tapes().data(), count)) return ReadResultOf(ReadStatus::kTooManyTapes);
    builder.pending().Taken();
  }
  return ReadResultOf(ReadStatus::kRead, count);
}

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

void PutTapeCount(unsigned char (&bytes)[kTapeCountBytes], int count) {
  // Two bytes, low byte first: 256 tapes are stored as 0, 1.
  PutU16(bytes, static_cast<std::uint16_t>(count));
}

namespace {
// Each write is checked at once, so that errno still tells why it failed.
bool Put(std::ostream& out, const void* data, std::size_t size) {
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}
}  // namespace

bool WriteTapeCount(std::ostream& out, int count) {
  unsigned char countBytes[kTapeCountBytes];
  PutTapeCount(countBytes, count);
  return Put(out, countBytes, sizeof countBytes);
}

bool WriteTapeRecord(std::ostream& out, const TapeRecord& tape, Progress& progress) {
  // Only the leading 114 bytes are stored, ending with volumeCount; the reference to the volume
  // table stays out of the file.
  if (!Put(out, &tape, kTapeBytes)) return false;
  ShowTape(progress, tape);
  return true;
}

bool WriteVolume(std::ostream& out, const VolumeRecord& volume, Progress& progress) {
  ShowVolume(progress, volume);
  // Starting at the stored offset skips `number`, which the reader assigns again from the volume's
  // position.
  if (!Put(out, reinterpret_cast<const char*>(&volume) + kVolumeStoredOffset, kVolumeBytes)) return false;
  ShowEntryCount(progress, volume.entryCount);
  const DirFileRecord* const entries = volume.entries;
  // The table goes out in one write of 17 bytes per entry, so 3,850 entries make 65,450 bytes.
  if (entries) return Put(out, entries, kEntryBytes * volume.entryCount);
  // A count without a table cannot arise; zero records keep the file
  // readable if it ever does.
  static const DirFileRecord kZero = {};
  for (int e = 0; e < volume.entryCount; ++e) {
    if (!Put(out, &kZero, kEntryBytes)) return false;
  }
  return true;
}

bool WriteTape(std::ostream& out, const TapeRecord& tape, Progress& progress) {
  if (!WriteTapeRecord(out, tape, progress)) return false;
  const VolumeRecord* const volumes = tape.volumes;
  for (int v = 0; v < tape.volumeCount; ++v)
    if (!WriteVolume(out, volumes[v], progress)) return false;
  return true;
}

bool WriteTapeData(std::ostream& out, Progress& progress) {
  if (!WriteTapeCount(out, tapeCount)) return false;
  for (int t = 0; t < tapeCount; ++t)
    if (!WriteTape(out, tapeTable[t], progress)) return false;
  // Buffered bytes may reach the disk only now, so the stream's state is tested after the flush; a
  // full disk might not show before it.
  out.flush();
  return static_cast<bool>(out);
}
