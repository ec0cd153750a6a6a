// Reading a batch of tape listings: each listing is read by the listing
// reader (ImportListing, as Zendril's Open and Merge read one) in a reader
// process, one per core, and comes back as the Tape Data File of that one
// tape (WriteTapeData), in shared memory, with its outcome on a pipe. The caller gets each listing's outcome
// and its tape's records in the listings' order, while the reading runs on
// all cores. (The reader builds its tape through the catalogue's shared
// state, so threads could not share a process.) The readers are this
// program, started with kListingReaderWord; a single reader (one listing,
// or one core) is the program itself.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/files/replacing_file.h"

struct ListingOutcome {
  bool added = false;   // the listing was read as a tape
  std::string message;  // why it was refused, or what was left out of it
};

// The first word of a reader's command line, then the threads it may pack
// entry lines on, the index of its first listing, the step from one of its
// listings' indexes to the next, and its listings; RunListingReader (given
// the words after the first) is all it runs.
inline constexpr const char* kListingReaderWord = "--listing-reader";
int RunListingReader(int count, char** words);

// Writes the records of a listing's tape, as the Tape Data File holds them
// after its tape count, to the new catalogue; false when the write failed.
using TapeRecords = std::function<bool(ReplacingFile& file)>;

// Called for each listing, in order, as soon as it is known: its outcome,
// and for a listing added the writer of its tape's records (to be called
// during the call only).
using ListingReport = std::function<void(std::size_t, const ListingOutcome&, const TapeRecords& records)>;

// Reads `paths`. With `progress`, a progress bar on the error stream shows
// how far the reading has gone and the listing awaited.
void ImportListings(const std::vector<std::string>& paths, bool progress, const ListingReport& report);
