// Writing the volume dump, and the lines it shares with the search dump.
#include "catalogue_formats/volume_dump.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ostream>

#include "catalogue/entry_packing.h"
#include "catalogue/tables.h"
#include "catalogue/thousands.h"

// Each dump line is built as a string and goes through one writer, which adds the line end and
// returns the stream's state. The banner and the dump test that result line by line, so the first
// failed write stops the rest. Entries pass one at a time from the packed table through the shared
// entryFields into text, overwriting what entryFields held before.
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

char* PutTwoDigits(char* at, unsigned value) {
  at[0] = static_cast<char>('0' + value / 10 % 10);
  at[1] = static_cast<char>('0' + value % 10);
  return at + 2;
}

}  // namespace

void AppendDumpEntryText(std::string& out, const DirFileFields& f, std::size_t indent, std::size_t width) {
  // Put together in place, then appended once: the dumps write millions of
  // lines. The catalogue's 31 levels indent at most 127 columns.
  char line[256];
  const std::size_t start = std::min<std::size_t>(indent, 160);
  out.append(indent - start, ' ');
  std::memset(line, ' ', start);
  char* at = line + start;
  std::memcpy(at, f.name, sizeof f.name);
  at += sizeof f.name;
  if (f.isDir) {
    std::memcpy(at, " <Dir > -----", 13);
    at += 13;
  }
  if (static_cast<std::size_t>(at - line) < width) {
    std::memset(at, ' ', width - static_cast<std::size_t>(at - line));
    at = line + width;
  }
  if (f.month != 0) {
    // A name part that reaches the date's column is kept apart from it.
    if (at[-1] != ' ') *at++ = ' ';
    // "MM-DD-YYYY  HH:MM AM  " and the size 10 wide. Four-digit years: the
    // catalogue holds years from 1950 to 2013.
    at = PutTwoDigits(at, f.month);
    *at++ = '-';
    at = PutTwoDigits(at, f.day);
    *at++ = '-';
    const unsigned year = 1900u + f.year;
    at = PutTwoDigits(at, year / 100);
    at = PutTwoDigits(at, year % 100);
    std::memcpy(at, "  ", 2);
    at = PutTwoDigits(at + 2, f.hour);
    *at++ = ':';
    at = PutTwoDigits(at, f.minute);
    std::memcpy(at, f.isAm ? " AM  " : " PM  ", 5);
    at += 5;
    char size[16] = "";
    if (!f.isDir) {
      *std::to_chars(size, size + 10, f.size).ptr = '\0';
      InsertThousands(size);
    }
    const std::size_t length = std::strlen(size);
    if (length < 10) {
      std::memset(at, ' ', 10 - length);
      at += 10 - length;
    }
    std::memcpy(at, size, length);
    at += length;
  }
  out.append(line, static_cast<std::size_t>(at - line));
}

std::string DumpEntryText(const DirFileFields& f, std::size_t indent, std::size_t width) {
  std::string line;
  AppendDumpEntryText(line, f, indent, width);
  return line;
}

std::string VolumeDumpEntryLine(const DirFileFields& f) {
  // Level 0 needs its own case because 4u * 0 - 1 would wrap to a huge unsigned indent; level 1
  // gives 3 blanks, level 2 gives 7.
  std::string line = DumpEntryText(f, f.level > 0 ? 4u * f.level - 1 : 0u, kVolumeDumpNameWidth);
  if (f.month == 0 && !f.isDir) {
    // An undated file still shows its size in the size column, with blanks
    // for the date and time.
    char size[64];
    // The 22 blanks stand for the date (10), two blanks, the time (8) and two blanks.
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
  // Flushing before the test lets a failure to write buffered text show in the result.
  out.flush();
  return static_cast<bool>(out);
}
