// What a search on the command line asks for: the catalogue search's
// criteria (the text, a date test, directories) and the tests the command
// line adds on each hit (shell wildcards on the name, a size range), built
// from the words the user typed.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "catalogue/records.h"
#include "catalogue_search/catalogue_search.h"

// Tests on a hit beyond the catalogue search's own.
struct HitFilter {
  std::string glob;  // empty: any name; else shell wildcards, case ignored
  std::uint64_t minSize = 0;
  std::uint64_t maxSize = std::numeric_limits<std::uint64_t>::max();

  bool any() const {
    return !glob.empty() || minSize != 0 || maxSize != std::numeric_limits<std::uint64_t>::max();
  }
  // True when the entry passes. Its name is tested as shown, trailing
  // blanks left out; a directory's size is 0.
  bool Passes(const DirFileRecord& entry) const;
};

// The date test a search may ask for.
enum class DateTest { kNone, kBefore, kOn, kAfter };

struct SearchRequest {
  std::string text;  // as typed; at most 11 characters
  DateTest dateTest = DateTest::kNone;
  std::string date;  // MM/DD/YYYY or YYYY-MM-DD
  bool dirs = false;
  int tape = 0;  // from 1; 0: all tapes
  HitFilter filter;
};

// The criteria and the filter of `request`. On a word the search cannot
// take, returns false with `error` set.
bool BuildSearch(const SearchRequest& request, SearchCriteria& criteria, HitFilter& filter, std::string& error);

// "MM/DD/YYYY" or "YYYY-MM-DD" (one-digit month and day allowed) as a day from 1900 to 2099,
// the years the search dialog steps through.
bool ParseSearchDate(const std::string& text, int& year, int& month, int& day);

// A day that the calendar has (month 1 to 12, its days, February 29th in
// leap years).
bool IsCalendarDate(int year, int month, int day);

// A size in bytes: digits, optionally followed by K, M or G (1,024, 1,024²,
// 1,024³; either case).
std::optional<std::uint64_t> ParseSize(const std::string& text);

// The longest run of plain characters in a wildcard pattern, cut to the 11
// characters of a search text: every name the pattern matches holds it, so
// the catalogue search can pass over the rest. Empty when it has none.
std::string GlobLiteral(const std::string& glob);

// False when a bracket of the wildcard pattern is not closed, which fnmatch
// would take as matching nothing.
bool GlobIsWhole(const std::string& glob);

// The name of an entry as shown, without its trailing blanks.
std::string ShownName(const DirFileFields& fields);
