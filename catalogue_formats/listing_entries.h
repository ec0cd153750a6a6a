// The entry lines of one volume of a listing, packed into the catalogue's
// records: the run of lines handed to the packing, and the packing of it.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "catalogue/entry_packing.h"
#include "catalogue/records.h"

namespace listing_reading {

// The most of an entry line that is read: all that Keldorin writes, whose
// deepest lines pass the 126 characters kept of other lines.
inline constexpr std::size_t kEntryLineKept = 255;

// A run of one volume's entry lines, as returned by ListingText, and what
// they pack into. Entries deeper than the catalogue holds are left out, and
// so are those below them, which are deeper still; `deep` counts them.
// Packing stops after one entry more than a table holds.
struct EntryRun {
  EntryRun() = default;
  EntryRun(const EntryRun&) = delete;
  EntryRun& operator=(const EntryRun&) = delete;
  ~EntryRun() { std::free(records); }

  // Too few lines to be worth another thread.
  bool Short() const;

  // The lines, each cut to kEntryLineKept; or, when `block` is not empty,
  // the text they stand in, whole lines with their line ends (the last may
  // lack its own), root lines among them, which the packing splits and
  // passes over as ListingText and the reader would.
  std::vector<std::string_view> lines;
  std::string_view block;
  // The packed entries, in a block from malloc that may become the volume's
  // table; null when it could not be had.
  DirFileRecord* records = nullptr;
  std::size_t count = 0;
  DirFileFields last{};  // of the last entry packed
  int deep = 0;
  bool done = false;     // packed; guarded by the crew's lock while it works
};

// Packs the run's lines into a new block of records. No exception leaves it:
// it runs on the crew's threads.
void PackRun(EntryRun& run);

}  // namespace listing_reading
