// The catalogues the benchmarks are timed on, generated the same in every
// run and put into the tables as a reader puts a tape in (BeginTape,
// GrowVolumeTable, CreateEntryTable, CommitTape), so that the figures are
// taken on tables laid out as the program lays them out.
#pragma once

#include <functional>
#include <span>
#include <string_view>

#include "catalogue/records.h"

namespace generated_catalogue {

struct CatalogueSize {
  int tapes;
  int volumes;  // on each tape
  int entries;  // in each volume
};

// Appends size.tapes tapes of size.volumes volumes of size.entries zero
// entries (the counts set), calling fillTape on each tape before its
// volumes and then fillVolume on each volume in turn. Ends the program when
// a table cannot take them.
void Build(const CatalogueSize& size, const std::function<void(TapeRecord& tape, int t)>& fillTape,
           const std::function<void(VolumeRecord& volume, int t, int v)>& fillVolume);

// An entry's fields: `name` padded to its 12 columns, the rest zero.
DirFileFields Named(std::string_view name, int level, bool isDir);

// What the weekly backups' names are drawn from.
struct NameLists {
  std::span<const char* const> stems;
  std::span<const char* const> extensions;
  std::span<const char* const> directories;
  bool numberedDirectories;  // one directory name in four ends in two digits
};

// The names of the catalogue that the command line's and the web server's
// benchmarks both search, so that their figures stand side by side.
extern const NameLists kCommandLineNames;

// Weekly backups: tapes "WEEKLY nn" with 123,456,789 bytes free and
// 400,000,000 used; volumes "Backup set v of weekly tape t", created
// 01-15-96 12:34:56 by version 2.0, of v million bytes, numbered from
// firstVolumeNumber; each volume's entries in listing order, a depth-first
// walk of a tree up to seven levels deep, about one entry in ten a
// directory, dated from 1980 to 2005 and one in twenty undated.
void BuildWeeklyBackups(const CatalogueSize& size, const NameLists& names, int firstVolumeNumber);

}  // namespace generated_catalogue
