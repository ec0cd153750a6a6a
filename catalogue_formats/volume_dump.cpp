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

namespace {

void AppendTwoDigits(std::string& out, unsigned value) {
  out += static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}

}  // namespace

void AppendDumpEntryText(std::string& out, const DirFileFields& f, std::size_t indent, std::size_t width) {
  const std::size_t start = out.size();
  out.append(indent, ' ');
  out.append(f.name, sizeof f.name);
  if (f.isDir) out += " <Dir > -----";
  if (out.size() - start < width) out.append(width - (out.size() - start), ' ');
  if (f.month == 0) return;
  // A name part that reaches the date's column is kept apart from it.
  if (out.back() != ' ') out += ' ';
  // "MM-DD-YYYY  HH:MM AM  " and the size 10 wide. Four-digit years: the
  // catalogue holds years from 1950 to 2013.
  AppendTwoDigits(out, f.month);
  out += '-';
  AppendTwoDigits(out, f.day);
  out += "-";
  const unsigned year = 1900u + f.year;
  AppendTwoDigits(out, year / 100);
  AppendTwoDigits(out, year % 100);
  out += "  ";
  AppendTwoDigits(out, f.hour);
  out += ':';
  AppendTwoDigits(out, f.minute);
  out += f.isAm ? " AM  " : " PM  ";
  if (f.isDir) {
    out.append(10, ' ');
    return;
  }
  const std::size_t sizeAt = out.size();
  AppendThousands(out, f.size);
  const std::size_t length = out.size() - sizeAt;
  if (length < 10) out.insert(sizeAt, 10 - length, ' ');
}

std::string DumpEntryText(const DirFileFields& f, std::size_t indent, std::size_t width) {
  std::string line;
  AppendDumpEntryText(line, f, indent, width);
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
