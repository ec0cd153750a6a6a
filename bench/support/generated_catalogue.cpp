/*
 * Fills the global tape tables with synthetic catalogues for the benchmarks. Build allocates
 * tapes, volumes and entry tables, sets their counts and hands each one to a callback for its
 * contents; BuildWeeklyBackups supplies callbacks that grow a random directory tree in each
 * volume. An entry starts as the plain fields made by Named and reaches its table through
 * PackEntry. The result stays in the global tables, so a program that builds a catalogue releases
 * it with DeleteAllTapes.
 */
#include "bench/support/generated_catalogue.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "catalogue/entry_packing.h"
#include "catalogue/tables.h"

namespace generated_catalogue {

namespace {

const char* const kCommandLineStems[] = {"LETTER",   "REPORT",  "BUDGET",  "INVOICE",  "MEMO",    "NOTES",   "SALES",
                                         "CLIENT",   "ACCOUNT", "PROJECT", "SETUP",    "INSTALL", "README",  "CONFIG",
                                         "AUTOEXEC", "COMMAND", "SYSTEM",  "WIN",      "USER",    "PROGMAN", "DRIVER",
                                         "FONT",     "MOUSE",   "PRINTER", "BACKUP",   "DATA",    "INDEX",   "CHAPTER",
                                         "DRAFT",    "FINAL",   "PLAN",    "SCHEDULE", "PAYMENT", "ORDER",   "STOCK",
                                         "MAIL",     "GAME",    "SOUND",   "IMAGE",    "LOGO",    "LEDGER",  "MINUTES"};
const char* const kCommandLineExtensions[] = {"TXT", "DOC", "EXE", "COM", "SYS", "DAT", "BAK", "INI", "DLL", "BAT",
                                              "WK1", "DBF", "XLS", "BMP", "HLP", "C",   "H",   "OBJ", "LIB", "PCX"};
const char* const kCommandLineDirectories[] = {"DOS",    "WINDOWS", "SYSTEM", "DATA", "PROJECTS", "REPORTS",  "LETTERS",
                                               "BUDGET", "GAMES",   "UTILS",  "TEMP", "BACKUP",   "ACCOUNTS", "CLIENTS",
                                               "SOURCE", "DRIVERS", "FONTS",  "HELP", "MAIL",     "ARCHIVE",  "WORK"};

}  // namespace

// The false makes DirectoryName skip its random draw as well as the digits, so flipping it changes
// the entries that follow too.
const NameLists kCommandLineNames = {kCommandLineStems, kCommandLineExtensions, kCommandLineDirectories, false};

// Both counts are stored in 16 bits, so a size above 65,535 would wrap. A failed allocation
// aborts, as a smaller catalogue would falsify the measurements.
void Build(const CatalogueSize& size, const std::function<void(TapeRecord& tape, int t)>& fillTape,
           const std::function<void(VolumeRecord& volume, int t, int v)>& fillVolume) {
  for (int t = 0; t < size.tapes; ++t) {
    TapeRecord* begun = BeginTape();
    if (!begun) std::abort();
    TapeRecord& tape = *begun;
    fillTape(tape, t);
    if (!GrowVolumeTable(tape, size.volumes)) std::abort();
    tape.volumeCount = static_cast<std::uint16_t>(size.volumes);
    // Fetched only after GrowVolumeTable, which provides the table.
    VolumeRecord* volumes = tape.volumes;
    for (int v = 0; v < size.volumes; ++v) {
      VolumeRecord& volume = volumes[v];
      if (!CreateEntryTable(volume, size.entries)) std::abort();
      // Set before the callback runs, so fillVolume only has to write the entries.
      volume.entryCount = static_cast<std::uint16_t>(size.entries);
      fillVolume(volume, t, v);
    }
    CommitTape();
  }
}

// The name is padded with blanks and has no terminator; one longer than the field is cut. Date,
// time and size stay zero until the caller sets them.
DirFileFields Named(std::string_view name, int level, bool isDir) {
  DirFileFields fields{};
  fields.level = static_cast<std::uint8_t>(level);
  fields.isDir = isDir;
  std::memset(fields.name, ' ', sizeof fields.name);
  std::memcpy(fields.name, name.data(), std::min(name.size(), sizeof fields.name));
  return fields;
}

namespace {

// The list must not be empty: size() - 1 would wrap and the index run past the end.
const char* Pick(std::mt19937& random, std::span<const char* const> list) {
  return list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(random)];
}

// A DOS name: a stem cut to make room for digits, maybe a tilde name, most
// with an extension.
std::string FileName(std::mt19937& random, const NameLists& names) {
  std::string stem = Pick(random, names.stems);
  const unsigned roll = random() % 100;
  if (roll < 30) {
    // Rolls 0 to 9 add one digit, 10 to 29 a number up to 99. The stem gives way to keep eight
    // characters: INVOICE with 42 becomes INVOIC42.
    const std::string digits = std::to_string(random() % (roll < 10 ? 10 : 100));
    stem = stem.substr(0, 8 - digits.size()) + digits;
  } else if (roll < 35) {
    stem = stem.substr(0, 6) + "~" + std::to_string(1 + random() % 3);
  }
  // Matters for a stem longer than eight that got no suffix; the branches above already fit.
  stem = stem.substr(0, 8);
  if (random() % 10 == 0) return stem;
  return stem + "." + Pick(random, names.extensions);
}

std::string DirectoryName(std::mt19937& random, const NameLists& names) {
  std::string name = Pick(random, names.directories);
  if (names.numberedDirectories && random() % 4 == 0) name = name.substr(0, 6) + std::to_string(10 + random() % 90);
  return name;
}

// Entries form a tree by order and level alone: a directory at level 2 puts the next entry at
// level 3. From level 7, or after a file, the level stays or, one time in eight, drops by one,
// never below 1.
void FillTree(DirFileRecord* entries, int count, std::mt19937& random, const NameLists& names) {
  int level = 1;
  for (int i = 0; i < count; ++i) {
    const bool isDir = random() % 10 == 0;
    DirFileFields f = Named(isDir ? DirectoryName(random, names) : FileName(random, names), level, isDir);
    // One entry in twenty keeps the zero date and time from Named.
    if (random() % 20 != 0) {
      f.month = static_cast<std::uint8_t>(1 + random() % 12);
      f.day = static_cast<std::uint8_t>(1 + random() % 28);
      f.year = static_cast<std::uint8_t>(80 + random() % 26);
      f.hour = static_cast<std::uint8_t>(1 + random() % 12);
      f.minute = static_cast<std::uint8_t>(random() % 60);
      f.isAm = random() % 2;
    }
    f.size = isDir ? 0 : static_cast<std::uint32_t>(random() % 2000000);
    PackEntry(f, entries[i]);
    if (isDir && level < 7)
      ++level;
    else if (level > 1 && random() % 8 == 0)
      --level;
  }
}

}  // namespace

void BuildWeeklyBackups(const CatalogueSize& size, const NameLists& names, int firstVolumeNumber) {
  // The fixed seed repeats the same catalogue on each run. One generator serves all volumes in
  // turn, so an added or removed draw changes everything after it.
  std::mt19937 random(1994);
  Build(
      size,
      [](TapeRecord& tape, int t) {
        std::snprintf(tape.label, sizeof tape.label, "WEEKLY %02d", t + 1);
        tape.bytesFree = 123456789;
        tape.bytesUsed = 400000000;
      },
      [&](VolumeRecord& volume, int t, int v) {
        // Only the number follows firstVolumeNumber; the title counts from 1 regardless.
        volume.number = static_cast<std::int16_t>(firstVolumeNumber + v);
        const std::string title = "Backup set " + std::to_string(v + 1) + " of weekly tape " + std::to_string(t + 1);
        std::snprintf(volume.title, sizeof volume.title, "%s", title.c_str());
        std::strcpy(volume.createdDate, "01-15-96");
        std::strcpy(volume.createdTime, "12:34:56");
        std::strcpy(volume.version, "2.0");
        volume.size = 1000000u * static_cast<unsigned>(v + 1);
        FillTree(volume.entries, size.entries, random, names);
      });
}

}  // namespace generated_catalogue
