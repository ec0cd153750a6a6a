// The listing export after the import, on arbitrary text: a listing that the
// import reads, exported and imported again, gives the same tape, apart from
// what the README names for the listing format.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "catalogue/entry_packing.h"
#include "catalogue_formats/listing_reader.h"
#include "catalogue_formats/listing_writer.h"
#include "fuzz/fuzz_support.h"

namespace {

// How an entry comes back.
enum class Return { kSame, kAsAnotherEntry, kNot };

struct VolumeView {
  int number = 0;
  std::string title, createdDate, createdTime, version;
  std::uint32_t size = 0;
  std::string entries;  // the packed records
  std::vector<Return> returns;  // how each entry comes back
};

struct TapeView {
  std::string label, note;
  std::uint32_t bytesTotal = 0, bytesFree = 0, bytesUsed = 0;
  std::vector<VolumeView> volumes;
};

TapeView View(const TapeRecord& tape) {
  TapeView view{FieldText(tape.label), FieldText(tape.note), tape.bytesTotal, tape.bytesFree, tape.bytesUsed, {}};
  const VolumeRecord* volumes = tape.volumes;
  for (int v = 0; v < tape.volumeCount; ++v) {
    const VolumeRecord& volume = volumes[v];
    const DirFileRecord* entries = volume.entries;
    view.volumes.push_back({volume.number, FieldText(volume.title), FieldText(volume.createdDate),
                            FieldText(volume.createdTime), FieldText(volume.version), volume.size,
                            std::string(reinterpret_cast<const char*>(entries),
                                        entries != nullptr ? kDirFileRecordSize * volume.entryCount : 0),
                            {}});
  }
  return view;
}

// An entry without a name: its line begins with what follows the name (its
// date, its size, or nothing but blanks), so the import takes it for another
// entry, at the level where that begins, or leaves it out when that level is
// deeper than the catalogue holds.
Return HowItReturns(const DirFileFields& fields) {
  if (std::string_view(fields.name, sizeof fields.name).find_first_not_of(' ') != std::string_view::npos) {
    return Return::kSame;
  }
  char line[kEntryLineSize];
  const std::string_view written(line, static_cast<std::size_t>(EntryLine(fields, line)));
  std::size_t begins = 0;
  while (begins < written.size() && (written[begins] < 0x21 || written[begins] > 0x7E)) ++begins;
  return begins / 4 <= kDeepestEntryLevel ? Return::kAsAnotherEntry : Return::kNot;
}

// The tape as it comes back, by the rules the README gives for a listing
// exported and read again.
TapeView AsReadBack(TapeView tape) {
  // A label or title that ends in blanks within its 18 or 47 characters
  // comes back without them: the import cuts it after trimming it.
  auto trimmed = [](std::string& text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
  };
  trimmed(tape.label);
  for (VolumeView& volume : tape.volumes) {
    trimmed(volume.title);
    // The created line holds the date in 10 columns, with the century before
    // the year, and the time in 8; the import reads them back by column. So
    // a shorter date or time comes back padded with blanks, and a date of
    // fewer than 6 characters takes in the century ("19", its year being no
    // number).
    std::string& date = volume.createdDate;
    if (date.size() < 8) {
      std::string written = date.substr(0, 6) + "19" + date.substr(std::min<std::size_t>(6, date.size()));
      written.resize(10, ' ');
      date = written.substr(0, 6) + written.substr(8, 2);
    }
    volume.createdTime.resize(8, ' ');
    // A "#" in the label stands after the volume number's, so the number
    // read back is what follows the label's "#".
    if (tape.label.find('#') != std::string::npos) volume.number = -1;
    for (std::size_t at = 0; at < volume.entries.size(); at += kDirFileRecordSize) {
      DirFileRecord record;
      std::memcpy(&record, volume.entries.data() + at, sizeof record);
      DirFileFields fields{};
      UnpackEntry(record, fields);
      volume.returns.push_back(HowItReturns(fields));
      // An undated entry is written without its time, so without A.M.
      if (fields.month == 0) fields.isAm = 0;
      PackEntry(fields, record);
      std::memcpy(volume.entries.data() + at, &record, sizeof record);
    }
  }
  return tape;
}

// An entry's fields, for the message of a failed check.
std::string Described(const char* packed) {
  DirFileRecord record;
  std::memcpy(&record, packed, sizeof record);
  DirFileFields f{};
  UnpackEntry(record, f);
  char text[128];
  std::snprintf(text, sizeof text, "[%.12s] level %d %s size %u date %d-%d-%d %d:%d %s", f.name, f.level,
                f.isDir ? "dir" : "file", f.size, f.month, f.day, f.year, f.hour, f.minute, f.isAm ? "AM" : "PM");
  return text;
}

template <typename T>
std::string Text(const T& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    return "[" + value + "]";
  } else {
    return std::to_string(value);
  }
}

// Checks that `what` came back as it was, naming both values when not.
template <typename T>
void Same(const T& expected, const T& got, const std::string& what) {
  fuzz::Check(got == expected, what + " changed from " + Text(expected) + " to " + Text(got));
}

void Compare(const TapeView& expected, const TapeView& got) {
  Same(expected.label, got.label, "the label");
  Same(expected.note, got.note, "the note");
  Same(expected.bytesTotal, got.bytesTotal, "the tape's byte total");
  Same(expected.bytesFree, got.bytesFree, "the free bytes");
  Same(expected.bytesUsed, got.bytesUsed, "the used bytes");
  Same(expected.volumes.size(), got.volumes.size(), "the volume count");
  for (std::size_t v = 0; v < got.volumes.size(); ++v) {
    const VolumeView& e = expected.volumes[v];
    const VolumeView& g = got.volumes[v];
    const std::string volume = " of volume " + std::to_string(v);
    if (e.number != -1) Same(e.number, g.number, "the number" + volume);
    Same(e.title, g.title, "the title" + volume);
    Same(e.createdDate, g.createdDate, "the creation date" + volume);
    Same(e.createdTime, g.createdTime, "the creation time" + volume);
    Same(e.version, g.version, "the version" + volume);
    Same(e.size, g.size, "the size" + volume);
    const std::size_t count = e.entries.size() / kDirFileRecordSize;
    Same(count - static_cast<std::size_t>(std::count(e.returns.begin(), e.returns.end(), Return::kNot)),
         g.entries.size() / kDirFileRecordSize, "the entry count" + volume);
    std::size_t back = 0;  // the entry read back next
    for (std::size_t i = 0; i < count; ++i) {
      if (e.returns[i] == Return::kNot) continue;
      const std::size_t from = i * kDirFileRecordSize, to = back++ * kDirFileRecordSize;
      if (e.returns[i] == Return::kAsAnotherEntry) continue;
      if (g.entries.compare(to, kDirFileRecordSize, e.entries, from, kDirFileRecordSize) == 0) continue;
      fuzz::Check(false, "entry " + std::to_string(i) + volume + " changed from " + Described(e.entries.data() + from) +
                             " to " + Described(g.entries.data() + to));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view listing(reinterpret_cast<const char*>(data), size);
  NoProgress progress;
  fuzz::EmptyCatalogue();
  if (!ImportListing(listing, progress).read()) return 0;
  const TapeView first = View(tapeTable[0]);

  std::ostringstream out;
  fuzz::Check(WriteListing(tapeTable[0], out, progress), "the export failed");
  const std::string exported = out.str();
  DeleteAllTapes();
  const ReadResult again = ImportListing(exported, progress);
  if (first.volumes.empty()) {
    // A tape without volumes is written as an empty file: no listing.
    fuzz::Check(exported.empty(), "a tape without volumes wrote something");
    fuzz::Check(again.status == ReadStatus::kNotAListing, "an empty file was read as a listing");
    return 0;
  }
  fuzz::Check(again.read(), "the exported listing is refused");
  Compare(AsReadBack(first), View(tapeTable[0]));
  DeleteAllTapes();
  return 0;
}
