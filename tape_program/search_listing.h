// What tape.exe prints for one volume: the volume header, one entry line per
// directory and file found, each directory's entries together and before
// those of its subdirectories, then the trailer with the tape's totals.
//
// An entry line: columns 0-11 the DOS name, 15-25 the size with separators
// ("<DIR>" at 19-23 for a directory), 28-48 the date and time, from 49 the
// path of the holding directory, beginning and ending with "\".
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "tape_program/search_command.h"
#include "tape_program/volume_tree.h"

struct VolumeHeader {
  unsigned number = 1;
  std::string label;    // at most 18 characters are shown
  uint64_t size = 0;    // bytes
  std::time_t created = 0;
  std::string version;  // at most 12 characters
  std::string title;    // at most 47 characters
};

struct TapeTotals {
  uint64_t bytesAvailable = 0;
  uint64_t bytesUsed = 0;
};

// Collects the output and hands it on in large pieces, so that a volume of
// a million members is not built up in memory as one text.
class ListingOutput {
 public:
  explicit ListingOutput(std::function<void(std::string_view)> sink) : sink_(std::move(sink)) {}
  ~ListingOutput() { Flush(); }
  void Line(std::string_view text);  // adds CR LF
  void Flush();

 private:
  std::function<void(std::string_view)> sink_;
  std::string buffer_;
};

// Writes the header, the entries that `command` selects and the trailer.
// Entries are selected by the path's directory (and, with subdirs, all
// below it), the wildcard name and the date filter; every directory on the
// way to a selected entry is listed too, so that the tree shows where it is.
void WriteSearchListing(const VolumeHeader& header, const VolumeTree& tree, const SearchCommand& command,
                        const TapeTotals& totals, ListingOutput* out);

// "1,234,567": the digits of `value` with a comma before every group of three.
std::string WithSeparators(uint64_t value);
