// Building a search from the command line's words.
#include "zendril_cli/search_request.h"

#include <fnmatch.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "catalogue/entry_packing.h"

namespace {

// Turns a typed request into the two parts of a search: the SearchCriteria for the catalogue scan
// and the HitFilter, whose Passes tests one entry's size and shown name. BuildSearch drives this:
// it checks the text, pattern and size range, takes a search text from the pattern when none was
// given, then parses the date. It fills its outputs as it goes, so they are usable only when it
// returns true; on false, `error` holds the message.
constexpr int kFirstYear = 1900;
constexpr int kLastYear = 2099;
constexpr std::size_t kTextMax = sizeof(SearchCriteria::text) - 1;

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysIn(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : days[month - 1];
}

// The "]" that closes the bracket expression opened at `open`, as fnmatch
// reads one ("!" or "^" may begin it, and a "]" first is one of its
// characters); the pattern's size when none does.
std::size_t BracketEnd(const std::string& glob, std::size_t open) {
  // In "[!]a]" the "!" and the first "]" are stepped over, so the result is 4, the last "]".
  std::size_t end = open + 1;
  if (end < glob.size() && (glob[end] == '!' || glob[end] == '^')) ++end;
  if (end < glob.size() && glob[end] == ']') ++end;
  while (end < glob.size() && glob[end] != ']') ++end;
  return end;
}

}  // namespace

// Cuts the padding at the end only, so spaces inside a name stay; a name of nothing but padding
// comes out empty.
std::string ShownName(const DirFileFields& fields) {
  std::size_t n = sizeof fields.name;
  while (n > 0 && (fields.name[n - 1] == ' ' || fields.name[n - 1] == '\0')) --n;
  return std::string(fields.name, n);
}

bool HitFilter::Passes(const DirFileRecord& entry) const {
  const std::uint32_t size = entry.size;
  // Both bounds are inclusive, and they come first so that an entry of the wrong size is never
  // unpacked.
  if (size < minSize || size > maxSize) return false;
  if (glob.empty()) return true;
  DirFileFields fields;
  UnpackEntry(entry, fields);
  return fnmatch(glob.c_str(), ShownName(fields).c_str(), FNM_CASEFOLD | FNM_NOESCAPE) == 0;
}

bool ParseSearchDate(const std::string& text, int& year, int& month, int& day) {
  char rest = 0;
  const bool iso = text.find('-') != std::string::npos;
  // `rest` catches trailing text: one more character after the day or year makes the count 4, and
  // the date is refused.
  if (iso ? std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &rest) != 3
          : std::sscanf(text.c_str(), "%2d/%2d/%4d%c", &month, &day, &year, &rest) != 3)
    return false;
  // sscanf skips blanks and takes a plus sign before a number; this refuses both, as in "2001-
  // 5-03".
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != (iso ? '-' : '/')) return false;
  return year >= kFirstYear && year <= kLastYear && IsCalendarDate(year, month, day);
}

bool IsCalendarDate(int year, int month, int day) {
  // The month must be tested before DaysIn, which uses it as an array index.
  return month >= 1 && month <= 12 && day >= 1 && day <= DaysIn(year, month);
}

std::optional<std::uint64_t> ParseSize(const std::string& text) {
  std::size_t digits = 0;
  while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
  // At most one character may follow the digits, so "4K" passes and "4KB" does not; the cap on
  // digits keeps stoull from throwing.
  if (digits == 0 || digits > 12 || text.size() > digits + 1) return std::nullopt;
  std::uint64_t value = std::stoull(text.substr(0, digits));
  if (text.size() == digits + 1) {
    switch (std::toupper(static_cast<unsigned char>(text[digits]))) {
      case 'K':
        value <<= 10;
        break;
      case 'M':
        value <<= 20;
        break;
      case 'G':
        value <<= 30;
        break;
      default:
        return std::nullopt;
    }
  }
  return value;
}

// Finds the longest run of plain characters, the first one on a tie: "tape*back[0-9]up.txt" gives
// "up.txt".
std::string GlobLiteral(const std::string& glob) {
  std::string best, run;
  for (std::size_t i = 0; i <= glob.size(); ++i) {
    // The made-up "*" past the end closes the last run.
    const char c = i < glob.size() ? glob[i] : '*';
    if (c == '[') {
      // A bracket expression stands for one unknown character: skip to its end.
      const std::size_t end = BracketEnd(glob, i);
      if (end < glob.size()) i = end;
    }
    if (c == '*' || c == '?' || c == '[' || c == '\\') {
      if (run.size() > best.size()) best = run;
      run.clear();
    } else {
      run += c;
    }
  }
  // The start of a run is still part of every name holding the run, so cutting it only narrows
  // less.
  if (best.size() > kTextMax) best.resize(kTextMax);
  return best;
}

bool GlobIsWhole(const std::string& glob) {
  for (std::size_t i = 0; i < glob.size(); ++i) {
    if (glob[i] != '[') continue;
    i = BracketEnd(glob, i);
    if (i == glob.size()) return false;
  }
  return true;
}

bool BuildSearch(const SearchRequest& request, SearchCriteria& criteria, HitFilter& filter, std::string& error) {
  criteria = SearchCriteria{};
  filter = request.filter;
  if (request.text.size() > kTextMax) {
    error = "the search text \"" + request.text + "\" is longer than 11 characters";
    return false;
  }
  if (request.text.find('\0') != std::string::npos) {
    error = "the search text holds a NUL character";
    return false;
  }
  if (!GlobIsWhole(filter.glob)) {
    error = "--glob \"" + filter.glob + "\": a [ is not closed by ]";
    return false;
  }
  if (filter.minSize > filter.maxSize) {
    error = "--min-size is above --max-size";
    return false;
  }
  // Without a text of its own, the plain part of the pattern narrows the
  // catalogue search; the pattern itself decides.
  const std::string text = request.text.empty() ? GlobLiteral(filter.glob) : request.text;
  // No terminator is copied: the text is at most kTextMax long, and the array's last byte stays as
  // the reset above left it.
  std::memcpy(criteria.text, text.data(), text.size());
  FoldSearchText(criteria.text);
  // A pattern such as "*" has no plain part; the name search then stays off and the filter alone
  // judges names.
  if (!text.empty()) criteria.flags |= kNameSearch;
  if (request.dirs) criteria.flags |= kIncludeDirs;
  if (request.tape == 0) criteria.flags |= kAllTapes;
  if (request.dateTest != DateTest::kNone) {
    int year = 0, month = 0, day = 0;
    if (!ParseSearchDate(request.date, year, month, day)) {
      error = "\"" + request.date + "\" is no date MM/DD/YYYY or YYYY-MM-DD from 1900 to 2099";
      return false;
    }
    criteria.year = static_cast<std::int16_t>(year);
    criteria.month = static_cast<std::uint8_t>(month);
    criteria.day = static_cast<std::uint8_t>(day);
    // Either way of typing ends in one form: 2001-5-3 becomes "05/03/2001".
    std::snprintf(criteria.dateText, sizeof criteria.dateText, "%02d/%02d/%04d", month, day, year);
    criteria.flags |= kDateSearch;
    criteria.flags |= request.dateTest == DateTest::kBefore ? kDateBefore
                      : request.dateTest == DateTest::kOn   ? kDateOn
                                                            : kDateAfter;
  }
  // Choosing a tape or asking for folders does not count as something to search for.
  if (request.text.empty() && request.dateTest == DateTest::kNone && !filter.any()) {
    error = "nothing to search for: give a text, a date, --glob or a size";
    return false;
  }
  return true;
}
