// Writing the volume dump, and the lines it shares with the search dump.
#include "catalogue_formats/volume_dump.h"

#include <cstdio>
#include <ostream>

#include "catalogue/entry_packing.h"
#include "catalogue/tables.h"
#include "catalogue/thousands.h"

bool WriteDumpLine(std::ostream& out, const std::string& line) {
  out << line << "\r\n";
  return static_cast<bool>(out);
}

bool WriteDumpBanner(std::ostream& out, const std::string& title) {
  const std::string rule(80, '-');
  return WriteDumpLine(out, rule) &&
         WriteDumpLine(out, std::string(30, '-') + " " + title + " " + std::string(37, '-')) &&
         WriteDumpLine(out, rule);
}

std::string DumpEntryText(const DirFileFields& f, std::size_t indent, std::size_t width) {
  std::string line(indent, ' ');
  line.append(f.name, sizeof f.name);
  if (f.isDir) line += " <Dir > -----";
  if (line.size() < width) line.resize(width, ' ');
  if (f.month != 0) {
    // A name part that reaches the date's column is kept apart from it.
    if (line.back() != ' ') line += ' ';
    const std::string size = f.isDir ? std::string() : ThousandsText(f.size);
    // Four-digit years: the catalogue holds years from 1950 to 2013.
    char date[64];
    std::snprintf(date, sizeof date, "%02d-%02d-%04d  %02d:%02d %cM  %10s", f.month, f.day,
                  1900 + f.year, f.hour, f.minute, f.isAm ? 'A' : 'P', size.c_str());
    line += date;
  }
  return line;
}

std::string VolumeDumpEntryLine(const DirFileFields& f) {
  std::string line = DumpEntryText(f, f.level > 0 ? 4u * f.level - 1 : 0u, kVolumeDumpNameWidth);
  if (f.month == 0 && !f.isDir) {
    // An undated file still shows its size in the size column, with blanks
    // for the date and time.
    char size[64];
    std::snprintf(size, sizeof size, "%22s%10s", "", ThousandsText(f.size).c_str());
    line += size;
  }
  return line;
}

bool DumpVolume(std::ostream& out, const VolumeRecord& volume) {
  if (!WriteDumpBanner(out, "Volume Dump") ||
      !WriteDumpLine(out, " Volume # " + std::to_string(volume.number) + ",   Title : " +
                              FieldText(volume.title) + ",  " + ThousandsText(volume.size) + " bytes")) {
    return false;
  }
  const DirFileRecord* const entries = volume.entries;
  if (entries) {
    for (int i = 0; i < volume.entryCount; ++i) {
      UnpackEntry(entries[i], entryFields);
      if (!WriteDumpLine(out, VolumeDumpEntryLine(entryFields))) return false;
    }
  }
  out.flush();
  return static_cast<bool>(out);
}
