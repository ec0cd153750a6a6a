// Writing the volume dump.
#include "catalogue_files/volume_dump.h"

#include <cstdio>
#include <ostream>

#include "catalogue/entry_packing.h"
#include "catalogue/tables.h"
#include "catalogue/thousands.h"

namespace {

constexpr const char* kLineEnd = "\r\n";

// Checked at once, so that errno still tells why a write failed.
bool WriteLine(std::ostream& out, const std::string& line) {
  out << line << kLineEnd;
  return static_cast<bool>(out);
}

}  // namespace

std::string VolumeDumpEntryLine(const DirFileFields& f) {
  std::string line;
  // Level 1 gives 3 blanks and level 2 gives 7. Without the test, level 0 would give -1, which
  // turns into a huge length.
  if (f.level > 0) line.assign(4 * f.level - 1, ' ');
  line.append(f.name, sizeof f.name);
  if (f.isDir) line += " <Dir > -----";
  // Pads but never cuts: a directory at level 6 takes 23 + 12 + 13 = 48 characters, and deeper
  // ones push their date to the right.
  if (line.size() < kVolumeDumpNameWidth) line.resize(kVolumeDumpNameWidth, ' ');
  // Month 0 means no date, and the size is then left out too, even for a file.
  if (f.month != 0) {
    const std::string size = f.isDir ? std::string() : ThousandsText(f.size);
    // Four-digit years: the catalogue holds years from 1950 to 2013.
    char date[64];
    std::snprintf(date, sizeof date, "%02d-%02d-%04d  %02d:%02d %cM  %10s", f.month, f.day,
                  1900 + f.year, f.hour, f.minute, f.isAm ? 'A' : 'P', size.c_str());
    line += date;
  }
  return line;
}

bool DumpVolume(std::ostream& out, const VolumeRecord& volume) {
  const std::string rule(80, '-');
  if (!WriteLine(out, rule) ||
      !WriteLine(out, std::string(30, '-') + " Volume Dump " + std::string(37, '-')) ||
      !WriteLine(out, rule) ||
      !WriteLine(out, " Volume # " + std::to_string(volume.number) + ",   Title : " +
                          FieldText(volume.title) + ",  " + ThousandsText(volume.size) + " bytes")) {
    return false;
  }
  // A volume without a table gets the four heading lines alone.
  const DirFileRecord* const entries = volume.entries;
  if (entries) {
    for (int i = 0; i < volume.entryCount; ++i) {
      UnpackEntry(entries[i], entryFields);
      if (!WriteLine(out, VolumeDumpEntryLine(entryFields))) return false;
    }
  }
  // Buffered text may fail only when it is written out, so the state is read after the flush.
  out.flush();
  return static_cast<bool>(out);
}
