// The catalogue that the killed-save test has its helper save: a few
// megabytes written in pieces of a Tape Data File's record sizes, with bytes
// and a length of their own for each generation, so that a file holding
// parts of two generations, or a part of one, is told from a whole one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

inline constexpr std::size_t kSavedCatalogueBytes = 4 << 20;

inline std::string SavedCatalogue(unsigned generation) {
  std::string bytes(kSavedCatalogueBytes + 17 * (generation % 1000), '\0');
  std::mt19937_64 random(generation);
  for (std::size_t at = 0; at < bytes.size(); at += 8) {
    const std::uint64_t word = random();
    std::memcpy(bytes.data() + at, &word, std::min<std::size_t>(8, bytes.size() - at));
  }
  return bytes;
}

// A tape, a volume, a volume's entries, a volume, a few entries, one entry.
inline constexpr std::size_t kSavedCataloguePieces[] = {114, 87, 17 * 3850, 87, 17 * 100, 17};
