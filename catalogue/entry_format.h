// The packed form of a directory or file entry, which is also what the Tape
// Data File stores: the bit fields of `stamp` and the 6-bit character codes
// of `packedName`.
//
// stamp, bit 0 least significant:
//   0 isDir | 1 isAm | 2-6 level | 7-12 minute | 13-16 hour | 17-22 year-50
//   | 23-27 day | 28-31 month.  An undated entry (month 0) has bits 7-31 zero.
// packedName, 9 bytes: word A = bytes 0-3, word B = bytes 4-7 (little-endian),
// byte C = byte 8. Characters c0..c4 sit in A at bits 2, 8, 14, 20, 26;
// c5..c9 in B likewise; c10 in C bits 0-5; c11 is split in three 2-bit
// pieces: bits 0-1 in A bits 0-1, bits 2-3 in B bits 0-1, bits 4-5 in C
// bits 6-7.
// A character's code is its value minus 32 (" " to "_"); "{", "`", "}" and
// "~" are stored as "[", "\", "]" and "^", and always come back as the former.
#pragma once

#include <array>
#include <cstdint>

namespace entry_format {

struct BitField {
  int shift;
  int width;
  constexpr std::uint32_t Mask() const { return (1u << width) - 1u; }
};

inline constexpr BitField kIsDir{0, 1};
inline constexpr BitField kIsAm{1, 1};
inline constexpr BitField kLevel{2, 5};
inline constexpr BitField kMinute{7, 6};
inline constexpr BitField kHour{13, 4};
inline constexpr BitField kYear{17, 6};    // holds year - kYearBase
inline constexpr BitField kDay{23, 5};
inline constexpr BitField kMonth{28, 4};

inline constexpr int kYearBase = 50;       // 1950
inline constexpr int kYearLast = kYearBase + 63;  // 113: 2013

inline constexpr int kNameLength = 12;
inline constexpr int kCodeBits = 6;
inline constexpr int kFirstCodeChar = ' ';
inline constexpr int kLastCodeChar = '_';
// Placement of c0..c4 in word A and c5..c9 in word B.
inline constexpr int kWordCodeShift[5] = {2, 8, 14, 20, 26};

// The 6-bit code of every byte a name may hold. The four characters above
// "_" share the codes of the four below it; lower case is stored as upper
// case, and what has no code at all as "_". A table, because the import packs
// millions of names.
inline constexpr std::array<std::uint8_t, 256> kNameCode = [] {
  std::array<std::uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    int stored = c;
    if (c == '`') stored = '\\';
    else if (c == '{') stored = '[';
    else if (c == '}') stored = ']';
    else if (c == '~') stored = '^';
    else if (c >= 'a' && c <= 'z') stored = c - 'a' + 'A';
    else if (c < kFirstCodeChar || c > kLastCodeChar) stored = '_';
    table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(stored - kFirstCodeChar);
  }
  return table;
}();

// The character of every code: " " to "_", but "`", "{", "}" and "~" for
// the codes of "\\", "[", "]" and "^".
inline constexpr std::array<char, 64> kCodeChar = [] {
  std::array<char, 64> table{};
  for (int code = 0; code < 64; ++code) {
    const char c = static_cast<char>(code + kFirstCodeChar);
    table[static_cast<std::size_t>(code)] = c == '\\' ? '`' : c == '[' ? '{' : c == ']' ? '}' : c == '^' ? '~' : c;
  }
  return table;
}();

}  // namespace entry_format
