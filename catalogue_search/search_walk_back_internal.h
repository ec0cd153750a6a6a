// The walk back, inside the catalogue search: the rows of one hit, its
// ancestors found by walking back through its volume's table, then itself.
// Inline, as the scan calls it at every hit.
#pragma once

#include <cstdint>

#include "catalogue/entry_format.h"
#include "catalogue/records.h"
#include "catalogue_search/catalogue_search.h"

namespace search_detail {

// Writes the hits of one volume into the rows.
struct Recorder {
  SearchRow* rows;
  int capacity;
  std::int16_t tape, volume;
  SearchOutcome& outcome;

  // The volume's last hit and its block, where the walk back of the next
  // hit may stop.
  int lastHit = -1;
  int lastBlock = 0, lastSize = 0;

  // Writes the block of the hit at entries[k]: its ancestors, found by
  // walking back to the nearest entry of each lower level (rows for levels
  // the table skips name no entry), then the hit. False, writing nothing,
  // when the block does not fit: the search ends.
  //
  // The walk back stops at the volume's last hit: every entry between that
  // hit and each of its ancestors stands at least as deep as the ancestor
  // (and none at level 0), so the walk would find, before the last hit, only
  // the ancestors in its block, in turn. Many hits in one directory thus
  // cost no more than one.
  bool Record(const DirFileRecord* entries, int k) {
    const int level = Level(entries[k].stamp);
    const int size = level == 0 ? 1 : level;
    if (outcome.rowCount + size > capacity) {
      outcome.arrayFull = true;
      return false;
    }
    ++outcome.hitCount;
    SearchRow* block = rows + outcome.rowCount;
    for (int r = 0; r + 1 < size; ++r) block[r] = {tape, volume, static_cast<std::uint8_t>(r + 1), nullptr};
    block[size - 1] = {tape, volume, static_cast<std::uint8_t>(level), entries + k};
    int wanted = level;
    const int stop = lastHit;
    int d = k - 1;
    for (; d > stop && wanted > 1; --d) {
      const int found = Level(entries[d].stamp);
      if (found == 0) {
        wanted = 0;
        break;
      }
      if (found < wanted) {
        wanted = found;
        block[wanted - 1] = {tape, volume, static_cast<std::uint8_t>(found), entries + d};
      }
    }
    if (d == stop && stop >= 0 && wanted > 1) {
      // The last hit, then its ancestors, deepest first.
      const SearchRow* before = rows + lastBlock;
      for (int r = lastSize - 1; r >= 0 && wanted > 1; --r) {
        const SearchRow& row = before[r];
        if (row.entry == nullptr) continue;
        const int found = row.level;
        if (found == 0) break;
        if (found < wanted) {
          wanted = found;
          block[wanted - 1] = {tape, volume, static_cast<std::uint8_t>(found), row.entry};
        }
      }
    }
    lastHit = k;
    lastBlock = outcome.rowCount;
    lastSize = size;
    outcome.rowCount += size;
    return true;
  }

 private:
  static int Level(std::uint32_t stamp) {
    return static_cast<int>((stamp >> entry_format::kLevel.shift) & entry_format::kLevel.Mask());
  }
};

}  // namespace search_detail
