// Listings made at random for comparing two ways of reading them.
#pragma once

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

#include "catalogue/tables.h"

namespace listing_test {

// A listing made at random of every kind of line the reader meets: entry
// lines at any level (some past level 31, some longer than is kept), root
// lines among them, lines of a lone CR, volumes without entries or of more
// than a table holds, totals anywhere, either line end, and a last line
// with or without its own.
inline std::string RandomListing(unsigned seed) {
  std::mt19937 random(seed);
  auto chance = [&random](int percent) { return static_cast<int>(random() % 100) < percent; };
  const std::string end = chance(30) ? "\n" : "\r\n";
  std::string text = "----\r\n-- KELDORIN VERSION --" + end;
  const int volumes = static_cast<int>(random() % 6);
  for (int v = 0; v < volumes; ++v) {
    text += "Volume #" + std::to_string(v) + "  Volume label: R" + std::to_string(seed) +
            "  Volume size: " + std::to_string(random() % 100000) + end;
    text += "Created on 01-15-1991 at 12:34:56   Ver: 2.0" + end + "Volume Title: v" + std::to_string(v) + end;
    const int entries = chance(10)  ? 0
                        : chance(8) ? kMaxEntries + 300 + static_cast<int>(random() % 3)
                                    : static_cast<int>(random() % 900);
    if (!chance(10)) text += "\\" + end;
    for (int e = 0; e < entries; ++e) {
      const int kind = static_cast<int>(random() % 100);
      if (kind < 2) {
        text += "\\ROOT" + end;
      } else if (kind < 3) {
        text += "\r" + end;  // a lone CR: no empty line
      } else {
        const int level = kind < 6 ? 30 + static_cast<int>(random() % 4) : 1 + static_cast<int>(random() % 8);
        char name[32], rest[80];
        std::snprintf(name, sizeof name, "N%uE%04d.%s", seed % 100, e, kind % 2 ? "DAT" : "TXT");
        std::snprintf(rest, sizeof rest, "%02d-%02d-19%02d  %02d:%02d %cM  %10u", 1 + e % 12, 1 + e % 28,
                      50 + e % 50, 1 + e % 12, e % 60, e % 2 ? 'A' : 'P', static_cast<unsigned>(random()));
        // The name at 4 * level, the rest from column 44 or after the name.
        std::string line = std::string(static_cast<std::size_t>(4 * level), ' ') + name;
        line.resize(std::max<std::size_t>(44, line.size() + 2), ' ');
        if (kind % 7 != 0) line += rest;
        if (kind % 23 == 0) line += std::string(300, 'X');
        text += line + end;
      }
    }
    text += end;
    if (v == 0 || chance(60)) text += "Bytes available: 12,345" + end + "Bytes used: 67,890" + end;
  }
  if (chance(20)) text += "Bytes used: 1" + end;
  if (chance(10)) text += "x";  // a last line without its line end
  return text;
}

}  // namespace listing_test
