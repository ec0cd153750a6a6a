// Importing a batch of tape listings: each listing is read by the listing
// reader (ImportListing, as Zendril's Open and Merge read one) in a child
// process of its own, several side by side, and comes back as a Tape Data
// File on a pipe, which the Tape Data File reader appends to the catalogue.
// So the tapes join the catalogue in the listings' order, exactly as one
// Open and Merges of the same listings would have added them, while the
// reading runs on all cores. (The reader builds its tape through the
// catalogue's shared state, so threads could not share a process.) The
// readers are this program, started with kListingReaderWord.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct ListingOutcome {
  bool added = false;     // the listing is a tape at the end of the catalogue
  std::string message;    // why it was refused, or what was left out of it
};

// The first word of a reader's command line, then the index of its first
// listing and its listings; RunListingReader (given the words after the
// first) is all it runs.
inline constexpr const char* kListingReaderWord = "--listing-reader";
int RunListingReader(int count, char** words);

// Imports `paths` into the catalogue. `report` is called for each listing,
// in order, as soon as it is known. With `progress`, a progress bar on the
// error stream shows how far the reading has gone and the listing awaited.
void ImportListings(const std::vector<std::string>& paths, bool progress,
                    const std::function<void(std::size_t, const ListingOutcome&)>& report);
