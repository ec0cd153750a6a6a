// The character scans that the listing reader's line helpers and its entry
// parsing share, inline since they run on every entry line of a listing.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "listing_format/listing_format.h"

namespace listing_reading {

// The largest byte count a 32-bit field of the catalogue holds.
inline constexpr std::uint64_t kLargestCount = 0xFFFFFFFFu;

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The length ReadListLine reports: the line end counts as one character.
inline int ReportedLength(std::string_view line, bool ended) {
  std::size_t n = line.size() + (ended ? 1 : 0);
  return n > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n);
}

// The line of `text` that begins at `at` (below its size), as ListingText
// returns it: without its line end, a CR before the LF taken as part of it.
// `next` is where the line after it begins; `ended` tells whether an LF
// ended it.
inline std::string_view LineAt(std::string_view text, std::size_t at, std::size_t& next, bool& ended) {
  const char* begin = text.data() + at;
  const void* lf = std::memchr(begin, '\n', text.size() - at);
  ended = lf != nullptr;
  std::size_t length = ended ? static_cast<std::size_t>(static_cast<const char*>(lf) - begin) : text.size() - at;
  next = at + length + (ended ? 1 : 0);
  if (ended && length > 0 && begin[length - 1] == '\r') --length;
  return {begin, length};
}

// The first place from `from` (below `end`) that is not a blank; `end` when
// there is none. Eight characters at a time over long runs of blanks.
inline std::size_t SkipBlanks(const char* text, std::size_t from, std::size_t end) {
  constexpr std::uint64_t kBlanks = 0x2020202020202020ull;
  while (from + 8 <= end) {
    std::uint64_t word;
    std::memcpy(&word, text + from, 8);
    if (word != kBlanks) break;
    from += 8;
  }
  while (from < end && text[from] == ' ') ++from;
  return from;
}

// Whether `c` may stand in an entry line's tree prefix: a blank or control
// character, or one of the box characters the tree is drawn with. Every other
// byte from 0x80 up is a code page letter that begins the name (Ä, É ...).
inline bool IsPrefixCharacter(unsigned char c) {
  if (c < 0x80) return c < 0x21 || c == 0x7F;
  return c == static_cast<unsigned char>(listing::kTreeBar) || c == static_cast<unsigned char>(listing::kTreeTee) ||
         c == static_cast<unsigned char>(listing::kTreeHorizontal) ||
         c == static_cast<unsigned char>(listing::kTreeCorner);
}

// The column BlankPrefix returns for a line of `length` characters; with
// `line` writable and `blank` set it also blanks the prefix.
inline std::size_t PrefixColumn(const char* line, std::size_t length, char* blank) {
  std::size_t column = SkipBlanks(line, 0, length);
  for (; column < length && line[column] != '\0'; ++column) {
    const unsigned char c = static_cast<unsigned char>(line[column]);
    if (c == ' ') continue;
    if (!IsPrefixCharacter(c)) break;
    if (blank != nullptr) blank[column] = ' ';
  }
  return column;
}

}  // namespace listing_reading
