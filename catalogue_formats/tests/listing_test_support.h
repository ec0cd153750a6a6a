// Helpers shared by the listing tests: fixtures, listings built from lines,
// and a plain-text account of a tape for comparing whole tapes.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/entry_packing.h"
#include "catalogue/records.h"
#include "catalogue/progress.h"
#include "testing/files.h"

namespace listing_test {

using test_support::ReadAll;

inline std::string Fixture(const std::string& name) {
  std::string text = ReadAll(std::string(TESTDATA_DIR) + "/" + name);
  EXPECT_FALSE(text.empty()) << "missing fixture " << name;
  return text;
}

// The lines joined, each followed by `end`.
inline std::string Lines(std::initializer_list<std::string_view> lines, std::string_view end = "\r\n") {
  std::string text;
  for (std::string_view line : lines) {
    text += line;
    text += end;
  }
  return text;
}

// The first two lines of a Zendril listing, which make a file a listing.
inline constexpr std::string_view kHead =
    "--------------------------------------------------------------------------------\r\n"
    "---------------------------- KELDORIN VERSION ----------------------------------\r\n";

// What closes a listing made of bare lines: an empty line (ending a last
// entry line), and the totals, which every writer puts last.
inline constexpr std::string_view kClosingTotals = "\r\n\r\nBytes used: 0\r\n";

inline std::string Without(std::string text, char c) {
  std::erase(text, c);
  return text;
}

inline DirFileFields Entry(const VolumeRecord& volume, int index) {
  DirFileFields fields{};
  const DirFileRecord* entries = volume.entries;
  UnpackEntry(entries[index], fields);
  return fields;
}

inline std::string NameOf(const DirFileFields& fields) { return std::string(fields.name, 12); }

// One line per entry: level, kind, name, date and time (when dated), size.
inline std::string DescribeEntry(const DirFileFields& e) {
  char text[128];
  std::snprintf(text, sizeof text, "%d %s [%s]", e.level, e.isDir ? "dir " : "file",
                NameOf(e).c_str());
  std::string s = text;
  if (e.month != 0) {
    std::snprintf(text, sizeof text, " %02d-%02d-%04d %02d:%02d %cM", e.month, e.day, 1900 + e.year,
                  e.hour, e.minute, e.isAm ? 'A' : 'P');
    s += text;
  }
  return s + " " + std::to_string(e.size);
}

// Everything a listing carries of a tape, for comparing two tapes.
inline std::string Describe(const TapeRecord& tape) {
  std::ostringstream out;
  out << "label [" << tape.label << "] note [" << tape.note << "] total " << tape.bytesTotal
      << " free " << tape.bytesFree << " used " << tape.bytesUsed << " volumes "
      << tape.volumeCount << "\n";
  const VolumeRecord* volumes = tape.volumes;
  for (int v = 0; v < tape.volumeCount; ++v) {
    const VolumeRecord& volume = volumes[v];
    out << "volume " << volume.number << " [" << volume.title << "] [" << volume.createdDate
        << "] [" << volume.createdTime << "] [" << volume.version << "] size " << volume.size
        << " entries " << volume.entryCount << "\n";
    for (int i = 0; i < volume.entryCount; ++i) out << "  " << DescribeEntry(Entry(volume, i)) << "\n";
  }
  return out.str();
}

// Keeps every progress line shown, by line id.
class RecordingProgress final : public Progress {
 public:
  void Line(int id, std::string_view text) override { lines[id].emplace_back(text); }
  std::map<int, std::vector<std::string>> lines;
};

}  // namespace listing_test
