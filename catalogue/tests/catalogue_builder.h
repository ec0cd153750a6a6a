// Test helpers: building a catalogue in the tables from short descriptions,
// and a text picture of the whole catalogue for comparisons.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/entry_packing.h"
#include "catalogue/tables.h"

namespace testing_catalogue {

// An entry's fields; month 0 leaves it undated. year is year - 1900.
inline DirFileFields Entry(const char* name, int level, bool isDir, std::uint32_t size = 0,
                           int month = 0, int day = 0, int year = 0, int hour = 0,
                           int minute = 0, bool am = false) {
  DirFileFields f{};
  f.size = size;
  f.month = static_cast<std::uint8_t>(month);
  f.day = static_cast<std::uint8_t>(day);
  f.year = static_cast<std::uint8_t>(year);
  f.hour = static_cast<std::uint8_t>(hour);
  f.minute = static_cast<std::uint8_t>(minute);
  f.level = static_cast<std::uint8_t>(level);
  f.isAm = am;
  f.isDir = isDir;
  std::memset(f.name, ' ', sizeof f.name);
  std::memcpy(f.name, name, std::min<std::size_t>(std::strlen(name), sizeof f.name));
  return f;
}

struct VolumeShape {
  std::string title;
  std::uint32_t size = 0;
  std::vector<DirFileFields> entries;
  int number = 0;
  std::string date = "01-02-95";
  std::string time = "10:20:30";
  std::string version = "2.0";
  // Stored as they are after the packed entries: zero records for a volume
  // whose entries are only counted, or records packed elsewhere.
  std::vector<DirFileRecord> records = {};
};

// Appends a tape the way the readers do (begin it, fill it, commit it) and
// returns it. Without bytesTotal the volumes' sizes are summed as the
// listing reader sums them, stopping at the largest count.
inline TapeRecord& AddTape(const std::string& label, const std::string& note,
                           const std::vector<VolumeShape>& volumes, std::uint32_t bytesFree = 0,
                           std::uint32_t bytesUsed = 0,
                           std::optional<std::uint32_t> bytesTotal = std::nullopt) {
  TapeRecord* begun = BeginTape();
  if (!begun) std::abort();
  TapeRecord& tape = *begun;
  std::snprintf(tape.label, sizeof tape.label, "%s", label.c_str());
  std::snprintf(tape.note, sizeof tape.note, "%s", note.c_str());
  tape.bytesFree = bytesFree;
  tape.bytesUsed = bytesUsed;
  if (!GrowVolumeTable(tape, static_cast<int>(volumes.size()))) std::abort();
  tape.volumeCount = static_cast<std::uint16_t>(volumes.size());
  std::uint64_t total = 0;
  for (std::size_t v = 0; v < volumes.size(); ++v) {
    const VolumeShape& shape = volumes[v];
    VolumeRecord& volume = tape.volumes[v];
    volume.number = static_cast<std::int16_t>(shape.number);
    std::snprintf(volume.title, sizeof volume.title, "%s", shape.title.c_str());
    std::snprintf(volume.createdDate, sizeof volume.createdDate, "%s", shape.date.c_str());
    std::snprintf(volume.createdTime, sizeof volume.createdTime, "%s", shape.time.c_str());
    std::snprintf(volume.version, sizeof volume.version, "%s", shape.version.c_str());
    volume.size = shape.size;
    total += shape.size;
    const std::size_t packed = shape.entries.size();
    const int count = static_cast<int>(packed + shape.records.size());
    if (!CreateEntryTable(volume, count)) std::abort();
    volume.entryCount = static_cast<std::uint16_t>(count);
    DirFileRecord* entries = volume.entries;
    for (std::size_t e = 0; e < packed; ++e) PackEntry(shape.entries[e], entries[e]);
    std::copy(shape.records.begin(), shape.records.end(), entries + packed);
  }
  tape.bytesTotal = bytesTotal.value_or(static_cast<std::uint32_t>(std::min<std::uint64_t>(total, 0xFFFFFFFFu)));
  CommitTape();
  return tapeTable[tapeCount - 1];
}

// Every stored byte of the catalogue, and the volume numbers, as text.
inline std::string CatalogueDigest() {
  std::string s = "tapes " + std::to_string(tapeCount) + "/" + std::to_string(tapeCapacity) + "\n";
  auto hex = [&s](const void* p, std::size_t n) {
    char b[3];
    for (std::size_t i = 0; i < n; ++i) {
      std::snprintf(b, sizeof b, "%02x", static_cast<const unsigned char*>(p)[i]);
      s += b;
    }
    s += "\n";
  };
  for (int t = 0; t < tapeCount; ++t) {
    const TapeRecord& tape = tapeTable[t];
    s += std::string("tape ") + tape.label + ": ";
    hex(&tape, kTapeStoredSize);
    const VolumeRecord* volumes = tape.volumes;
    for (int v = 0; v < tape.volumeCount; ++v) {
      s += " volume " + std::to_string(volumes[v].number) + " " + volumes[v].title + ": ";
      hex(reinterpret_cast<const char*>(&volumes[v]) + kVolumeStoredOffset, kVolumeStoredSize);
      const DirFileRecord* entries = volumes[v].entries;
      if (volumes[v].entryCount) hex(entries, kDirFileRecordSize * volumes[v].entryCount);
    }
  }
  return s;
}

}  // namespace testing_catalogue
