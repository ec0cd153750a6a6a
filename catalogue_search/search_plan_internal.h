// The plan of a search, inside the catalogue search: the criteria turned
// once into what the scan tests (search_criteria.cpp), and the name filter's
// lanes that both the plan and the scan (search_scan.cpp) work on. The
// filter is described at the top of search_scan.cpp.
#pragma once

#include <cstdint>
#include <cstring>

#include "catalogue/entry_format.h"
#include "catalogue/records.h"
#include "catalogue_search/catalogue_search.h"

namespace search_detail {

using namespace entry_format;

constexpr int kTextMax = 11;
// Compact date keys: year - 1950, month, day in 6 + 4 + 5 bits, in that
// order, so that they sort as the dates do.
constexpr int kCompactDates = 1 << 15;

// c0..c9 of a name side by side, c_j at bits 6j to 6j + 5 of the word.
// In the packed name they sit in bytes 0-7 at bits 2 + 6j and, from c5 on,
// two bits further up.
constexpr std::uint64_t kLowLanes = (std::uint64_t{1} << 30) - 1;  // c0..c4
inline std::uint64_t NameWord(const DirFileRecord& entry) {
  std::uint64_t word;
  std::memcpy(&word, entry.packedName, sizeof word);
  return word;
}
constexpr int kWordLanes = 10;
constexpr std::uint64_t LaneHigh(int lane) { return std::uint64_t{1} << (6 * lane + 5); }
constexpr std::uint64_t kLaneLow = [] {  // the lowest bit of each lane
  std::uint64_t low = 0;
  for (int lane = 0; lane < kWordLanes; ++lane) low |= std::uint64_t{1} << (6 * lane);
  return low;
}();

// Two name words, one per lane: plain SSE2 on x86-64, NEON on Arm.
typedef std::uint64_t Words __attribute__((vector_size(16)));

// The name words of two entries, lanes side by side.
inline Words LoadWords(const DirFileRecord& a, const DirFileRecord& b) {
  const Words packed = {NameWord(a), NameWord(b)};
  return ((packed >> 2) & kLowLanes) | ((packed >> 4) & (kLowLanes << 30));
}

// The high bit of every lane of `words` that holds `code` (in every lane
// of `spread`). A borrow may flag a lane above such a lane as well, which
// only lets more names through.
inline Words LanesHolding(Words words, Words spread) {
  const Words x = words ^ spread;
  return (x - kLaneLow) & ~x;
}

// The criteria as the scan uses them, worked out once per search.
struct ScanPlan {
  bool none = false;  // no entry can be a hit: the text holds a character no name holds
  bool skipDirs = false;
  bool dateTest = false;
  // On the date's compact key (CompactDate): it passes below beforeEnd,
  // at onKey (-1: none), or above afterStart.
  int beforeEnd = 0, onKey = -1, afterStart = kCompactDates;
  int textLength = 0;  // 0: every name passes
  std::uint8_t text[kTextMax] = {};
  // The filter, on the lanes of the name word. Stage one: lane j passes
  // when it holds text[offset] and, for the lanes in `pairLanes`, lane j + 1
  // holds text[offset + 1]; for the lanes in `singleLanes`, text[offset]
  // alone (the next lane lies outside the word). c10 and c11 lie outside it
  // too: `lane10` / `lane11` say a name also passes when they hold
  // text[offset]. Stage two: text[k] for each k in `more` must stand
  // k - offset lanes from a lane that passed; those characters fall within
  // the word wherever the text stands.
  int offset = 0;
  std::uint64_t first = 0, second = 0;  // text[offset], text[offset + 1] in every lane
  std::uint64_t pairLanes = 0, singleLanes = 0;
  bool lane10 = false, lane11 = false;
  int moreCount = 0;
  std::uint8_t more[kTextMax] = {};
};

// The filter's stage one, held in registers.
struct StageOne {
  Words first, second, pairLanes, singleLanes;
  explicit StageOne(const ScanPlan& plan)
      : first(Words{} + plan.first), second(Words{} + plan.second), pairLanes(Words{} + plan.pairLanes),
        singleLanes(Words{} + plan.singleLanes) {}
  Words operator()(Words words) const {
    return LanesHolding(words, first) & (((LanesHolding(words, second) >> 6) & pairLanes) | singleLanes);
  }
};

// The compact key of a dated stamp (of each of a vector of stamps).
template <typename Stamp>
inline Stamp CompactDate(Stamp stamp) {
  return ((stamp >> kYear.shift) & kYear.Mask()) << 9 | (stamp >> kMonth.shift) << 5 |
         ((stamp >> kDay.shift) & kDay.Mask());
}

// The plan of a search; the sample (any entries of the catalogue) helps
// choose the filter.
ScanPlan Plan(const SearchCriteria& criteria, const DirFileRecord* sample, int sampleCount);

}  // namespace search_detail
