// The listing reader: turns the text of one tape listing (either form, see
// tape_listing_tool/listing_format.h) into one tape of the catalogue, with
// its volumes and their packed entries. No window: progress goes through a
// Progress, failures come back as message ids.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "catalogue/records.h"
#include "catalogue_files/progress.h"

// A listing held in memory and the place reached in it. Lines end with LF or
// CR LF; the last line may lack its line end.
struct ListingText {
  std::string_view data;
  std::size_t position = 0;
};

// The line buffer of the reader: kMaxLineText characters and a terminator.
inline constexpr int kListLineSize = 127;

// Zero-fills all `size` bytes of `buffer`, then reads the next line of
// `text`. Returns -1 at the end of the text; otherwise the length of the
// whole line with its line end counted as one character (so an empty line
// gives 1, and a last line without a line end gives its bare length). The
// line end is removed and the text cut to size - 1 characters.
int ReadListLine(char* buffer, int size, ListingText& text);

// Removes trailing and then leading blanks (0x20 only) in place; returns the
// new length.
int TrimBlanks(char* text);

// Deletes every "," in place.
void RemoveCommas(char* text);

// From column 0, replaces by a blank every character outside 0x21..0x7E (the
// tree's box characters among them), stopping at the first character inside
// that range or at the end; returns that column.
int BlankPrefix(char* line);

// The decimal value of `text`: leading blanks skipped, an optional sign,
// digits up to the first non-digit; 0 without digits. Wraps like the 32-bit
// fields it is stored in.
std::uint32_t DecimalValue(const char* text);

// True when the second line of `listing` contains "KELDORIN VERSION".
bool IsTapeListing(std::string_view listing);

// Reads `listing` into `tape`, which must be zero-filled and is the tape
// under construction for GrowVolumeTable. Returns 0, or the message id of
// the limit it would pass (154 for a 257th volume, 157 for a volume of more
// than 3,850 entries); then `tape` may hold part of the file and the caller
// releases it with ReleaseTapeTables. Does not look at line 2: see
// IsTapeListing.
int ReadListing(std::string_view listing, TapeRecord& tape, Progress& progress);

// Adds `listing` to the end of the catalogue as one new tape. Returns 0, or
// the message id why nothing was added: 162 when it is no tape listing, 151
// for a 257th tape, 154 or 157 as ReadListing.
int ImportListing(std::string_view listing, Progress& progress);

// Reads the whole file at `path` (opened for reading only) into `contents`.
// On failure returns false and sets `error` to the reason.
bool LoadListingFile(const std::string& path, std::string& contents, std::string& error);
