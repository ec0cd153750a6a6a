// The catalogue search (see catalogue_search.h).
//
// The scan never unpacks an entry. The directory flag, the date and the
// level are read straight from `stamp`. The name test runs on the packed
// codes: the search text becomes 6-bit codes once, and a filter compares
// them with every place of two names at a time, lane by lane in a 64-bit
// word per name that holds c0..c9 side by side (SWAR): first one pair of
// text characters on every name, then, in each eight names of which one
// passed, the other characters that fit in the word. It may pass an entry that
// does not hold the text, never the other way round; what it passes is
// tested exactly, code for code, over all 12 places.
#include "catalogue_search/catalogue_search.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <new>

#include "catalogue/entry_format.h"
#include "catalogue/little_endian.h"
#include "catalogue/tables.h"

SearchCriteria searchCriteria{};
SearchRow* searchArray = nullptr;
std::int16_t searchRowCount = 0;
std::int16_t searchHitCount = 0;
bool searchArrayFull = false;

bool AllocSearchArray() {
  FreeSearchArray();
  searchArray = new (std::nothrow) SearchRow[kSearchArrayRows]();
  return searchArray != nullptr;
}

void FreeSearchArray() {
  delete[] searchArray;
  searchArray = nullptr;
}

void FoldSearchText(char* text) {
  for (; *text != '\0'; ++text) {
    char& c = *text;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    else if (c == '[') c = '{';
    else if (c == '\\') c = '`';
    else if (c == ']') c = '}';
    else if (c == '^') c = '~';
  }
}

namespace {

using namespace entry_format;

constexpr int kTextMax = 11;
// Compact date keys: year - 1950, month, day in 6 + 4 + 5 bits, in that
// order, so that they sort as the dates do.
constexpr int kCompactDates = 1 << 15;
// How far ahead of the scan the tables are fetched into the cache.
constexpr int kPrefetchBytes = 2048;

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

inline int Level(std::uint32_t stamp) { return static_cast<int>((stamp >> kLevel.shift) & kLevel.Mask()); }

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

// The code of a text character, as names come back unpacked; -1 for a
// character no unpacked name holds ("[" and the like come back as "{").
int TextCode(unsigned char c) {
  switch (c) {
    case '{': return 59;
    case '`': return 60;
    case '}': return 61;
    case '~': return 62;
    case '_': return 63;
    default: return c >= ' ' && c <= 'Z' ? c - kFirstCodeChar : -1;
  }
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

void PlanNameFilter(ScanPlan& plan, int offset) {
  const int n = plan.textLength;
  plan.offset = offset;
  plan.first = plan.text[offset] * kLaneLow;
  plan.second = n > 1 ? plan.text[offset + 1] * kLaneLow : 0;
  plan.pairLanes = plan.singleLanes = 0;
  plan.lane10 = plan.lane11 = false;
  // The text can start at places 0 to 12 - n, so its pair at lanes
  // offset to 12 - n + offset.
  for (int lane = offset; lane <= kNameLength - n + offset; ++lane) {
    if (lane == 10) plan.lane10 = true;
    else if (lane == 11) plan.lane11 = true;
    else if (n == 1 || lane == kWordLanes - 1) plan.singleLanes |= LaneHigh(lane);
    else plan.pairLanes |= LaneHigh(lane);
  }
  // text[k] stands at lane 12 - n + k at most: within the word for k <= n - 3.
  plan.moreCount = 0;
  for (int k = 0; k <= n - 3; ++k)
    if (k != offset && k != offset + 1) plan.more[plan.moreCount++] = static_cast<std::uint8_t>(k);
}

// The pair of text characters for stage one: one that stays within c0..c9
// wherever the text stands (offset 0 to n - 4), and of those the one that
// passes the fewest names of a sample of the catalogue's own, since common
// pairs differ from one catalogue to the next.
void ChoosePair(ScanPlan& plan, const DirFileRecord* sample, int sampleCount) {
  constexpr int kSampled = 128;
  const int lastOffset = plan.textLength - 4;
  const int step = sampleCount / kSampled > 0 ? sampleCount / kSampled : 1;
  int best = 0, fewest = -1;
  for (int offset = 0; offset <= lastOffset && lastOffset > 0; ++offset) {
    PlanNameFilter(plan, offset);
    const StageOne stageOne(plan);
    int passes = 0;
    for (int i = 0; i + step < sampleCount && i < kSampled * step; i += 2 * step) {
      const Words passed = stageOne(LoadWords(sample[i], sample[i + step]));
      passes += (passed[0] != 0) + (passed[1] != 0);
    }
    if (fewest < 0 || passes < fewest) best = offset, fewest = passes;
  }
  PlanNameFilter(plan, best);
}

// The compact key of a dated stamp (of each of a vector of stamps), and
// the key year * 65536 + month * 256 + day of a compact key.
template <typename Stamp>
inline Stamp CompactDate(Stamp stamp) {
  return ((stamp >> kYear.shift) & kYear.Mask()) << 9 | (stamp >> kMonth.shift) << 5 |
         ((stamp >> kDay.shift) & kDay.Mask());
}
std::uint32_t FullDate(int compact) {
  return (1900u + kYearBase + (compact >> 9)) * 65536u + ((compact >> 5) & 15) * 256u + (compact & 31);
}

// The search date's place among the compact keys, which FullDate keeps in
// order: Before passes the keys below the first whose date is not earlier,
// After those above the last whose date is not later, Match the one key
// between, if there is one.
void PlanDateKeys(ScanPlan& plan, const SearchCriteria& criteria) {
  const std::uint32_t date = static_cast<std::uint32_t>(criteria.year) * 65536u + criteria.month * 256u + criteria.day;
  auto firstKey = [](auto passes) {  // the first key for which passes() holds; kCompactDates if none
    int low = 0, high = kCompactDates;
    while (low < high) {
      const int mid = (low + high) / 2;
      if (passes(mid)) high = mid;
      else low = mid + 1;
    }
    return low;
  };
  const int notEarlier = firstKey([date](int key) { return FullDate(key) >= date; });
  const int later = firstKey([date](int key) { return FullDate(key) > date; });
  if (criteria.flags & kDateBefore) plan.beforeEnd = notEarlier;
  if ((criteria.flags & kDateOn) && later > notEarlier) plan.onKey = notEarlier;
  if (criteria.flags & kDateAfter) plan.afterStart = later - 1;
}

// The plan of a search; the sample (any entries of the catalogue) helps
// choose the filter.
ScanPlan Plan(const SearchCriteria& criteria, const DirFileRecord* sample, int sampleCount) {
  ScanPlan plan;
  const std::uint8_t flags = criteria.flags;
  plan.skipDirs = (flags & kIncludeDirs) == 0;
  if (flags & kDateSearch) {
    plan.dateTest = true;
    PlanDateKeys(plan, criteria);
  }
  if (flags & kNameSearch) {
    const int n = static_cast<int>(strnlen(criteria.text, kTextMax));
    for (int i = 0; i < n; ++i) {
      const int code = TextCode(static_cast<unsigned char>(criteria.text[i]));
      if (code < 0) plan.none = true;
      plan.text[i] = static_cast<std::uint8_t>(code);
    }
    plan.textLength = n;
    if (n > 0 && !plan.none) ChoosePair(plan, sample, sampleCount);
  }
  return plan;
}

inline bool DateHolds(const ScanPlan& plan, std::uint32_t stamp) {
  const bool dated = (stamp >> kMonth.shift) != 0;  // an undated entry has no date to compare
  const int key = static_cast<int>(CompactDate(stamp));
  return dated & ((key < plan.beforeEnd) | (key == plan.onKey) | (key > plan.afterStart));
}

bool NameHolds(const ScanPlan& plan, const DirFileRecord& entry) {
  const std::uint32_t a = GetU32(entry.packedName);
  const std::uint32_t b = GetU32(entry.packedName + 4);
  const std::uint32_t c = entry.packedName[8];
  std::uint8_t codes[kNameLength];
  for (int i = 0; i < 5; ++i) {
    codes[i] = static_cast<std::uint8_t>((a >> kWordCodeShift[i]) & 63);
    codes[5 + i] = static_cast<std::uint8_t>((b >> kWordCodeShift[i]) & 63);
  }
  codes[10] = static_cast<std::uint8_t>(c & 63);
  codes[11] = static_cast<std::uint8_t>((a & 3) | ((b & 3) << 2) | ((c >> 6) << 4));
  const int n = plan.textLength;
  for (int at = 0; at + n <= kNameLength; ++at) {
    int i = 0;
    while (i < n && codes[at + i] == plan.text[i]) ++i;
    if (i == n) return true;
  }
  return false;
}

// The exact test of one entry.
bool IsHit(const ScanPlan& plan, const DirFileRecord& entry) {
  const std::uint32_t stamp = entry.stamp;
  if (plan.skipDirs && (stamp & 1u)) return false;
  if (plan.dateTest && !DateHolds(plan, stamp)) return false;
  return plan.textLength == 0 || NameHolds(plan, entry);
}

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
};

// The filter's stage two on the lanes that passed stage one.
inline Words MoreHolds(const ScanPlan& plan, Words words, Words passed) {
  for (int m = 0; m < plan.moreCount; ++m) {
    const int k = plan.more[m];
    const Words holds = LanesHolding(words, Words{} + plan.text[k] * kLaneLow);
    const int lanes = k - plan.offset;
    passed &= lanes > 0 ? holds >> (6 * lanes) : holds << (-6 * lanes);
  }
  return passed;
}

// Bit i: entries[i] (i < 8) holds the filter's first character in c10 or c11
// where the text may stand.
unsigned TailCandidates(const ScanPlan& plan, const DirFileRecord* entries) {
  unsigned bits = 0;
  for (int i = 0; i < 8; ++i) {
    const DirFileRecord& e = entries[i];
    const std::uint32_t c = e.packedName[8];
    const std::uint32_t code = plan.text[plan.offset];
    bool pass = plan.lane10 && (c & 63) == code;
    if (plan.lane11) {
      const std::uint32_t c11 = (e.packedName[0] & 3) | ((e.packedName[4] & 3) << 2) | ((c >> 6) << 4);
      pass = pass || c11 == code;
    }
    bits |= static_cast<unsigned>(pass) << i;
  }
  return bits;
}

// Tests the entries the filter passes in eight at entries[k], in order.
inline bool TestCandidates(const ScanPlan& plan, const DirFileRecord* entries, int k, unsigned bits,
                           Recorder& recorder) {
  for (; bits != 0; bits &= bits - 1) {
    const int at = k + std::countr_zero(bits);
    if (IsHit(plan, entries[at]) && !recorder.Record(entries, at)) return false;
  }
  return true;
}

// The name search: the filter over eight names at a time.
bool ScanNames(const ScanPlan& plan, const DirFileRecord* entries, int count, Recorder& recorder) {
  const bool tail = plan.lane10 || plan.lane11;
  const StageOne stageOne(plan);  // a copy: the stores into the rows could otherwise be taken to change the plan
  int k = 0;
  for (; k + 8 <= count; k += 8) {
    const DirFileRecord* eight = entries + k;
    const char* ahead = reinterpret_cast<const char*>(eight) + kPrefetchBytes;
    __builtin_prefetch(ahead);
    __builtin_prefetch(ahead + 64);
    __builtin_prefetch(ahead + 128);
    Words words[4], passed[4];
    for (int i = 0; i < 4; ++i) passed[i] = stageOne(words[i] = LoadWords(eight[2 * i], eight[2 * i + 1]));
    const Words any = (passed[0] | passed[1]) | (passed[2] | passed[3]);
    unsigned bits = tail ? TailCandidates(plan, eight) : 0;
    if ((any[0] | any[1]) != 0) {
      for (int i = 0; i < 4; ++i) {
        const Words lanes = MoreHolds(plan, words[i], passed[i]);
        bits |= (lanes[0] != 0 ? 1u : 0u) << (2 * i) | (lanes[1] != 0 ? 2u : 0u) << (2 * i);
      }
    }
    if (bits != 0 && !TestCandidates(plan, entries, k, bits, recorder)) return false;
  }
  for (; k < count; ++k)
    if (IsHit(plan, entries[k]) && !recorder.Record(entries, k)) return false;
  return true;
}

// Without a text: the date and directory tests on `stamp` alone, four
// stamps at a time.
typedef std::uint32_t Stamps __attribute__((vector_size(16)));
typedef std::int32_t Lanes32 __attribute__((vector_size(16)));

inline Stamps LoadStamps(const DirFileRecord* e) { return Stamps{e[0].stamp, e[1].stamp, e[2].stamp, e[3].stamp}; }

bool ScanStamps(const ScanPlan& plan, const DirFileRecord* entries, int count, Recorder& recorder) {
  const Stamps dirMask = Stamps{} + (plan.skipDirs ? 1u : 0u);
  const Lanes32 beforeEnd = Lanes32{} + plan.beforeEnd, onKey = Lanes32{} + plan.onKey,
                afterStart = Lanes32{} + plan.afterStart;
  const bool dateTest = plan.dateTest;
  auto passes = [&](Stamps stamps) {  // -1 in each lane that passes: IsHit without a text
    Lanes32 pass = (stamps & dirMask) == 0;
    if (dateTest) {
      const Lanes32 key = reinterpret_cast<Lanes32>(CompactDate(stamps));
      pass &= (stamps >> kMonth.shift) != 0;
      pass &= (key < beforeEnd) | (key == onKey) | (key > afterStart);
    }
    return pass;
  };
  int k = 0;
  for (; k + 8 <= count; k += 8) {
    const DirFileRecord* eight = entries + k;
    __builtin_prefetch(reinterpret_cast<const char*>(eight) + kPrefetchBytes);
    __builtin_prefetch(reinterpret_cast<const char*>(eight) + kPrefetchBytes + 64);
    __builtin_prefetch(reinterpret_cast<const char*>(eight) + kPrefetchBytes + 128);
    const Lanes32 low = passes(LoadStamps(eight)), high = passes(LoadStamps(eight + 4));
    const Lanes32 any = low | high;
    if ((any[0] | any[1] | any[2] | any[3]) == 0) continue;
    for (int i = 0; i < 8; ++i)
      if ((i < 4 ? low[i] : high[i - 4]) != 0 && !recorder.Record(entries, k + i)) return false;
  }
  for (; k < count; ++k)
    if (IsHit(plan, entries[k]) && !recorder.Record(entries, k)) return false;
  return true;
}

// Code run before a scan (the window system paints with wide vector
// instructions) may leave the upper halves of the vector registers in use;
// on many x86 processors every SSE instruction of the scan then pays for it
// (the search ran 1.6 times as long inside the operation dialog). Clearing
// them costs a few cycles a volume.
inline void ClearUpperVectorHalves() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool hasAvx = __builtin_cpu_supports("avx");
  if (hasAvx) __asm__ volatile("vzeroupper");
#endif
}

bool ScanVolume(const ScanPlan& plan, const DirFileRecord* entries, int count, Recorder& recorder) {
  if (plan.none || entries == nullptr) return true;
  ClearUpperVectorHalves();
  return plan.textLength > 0 ? ScanNames(plan, entries, count, recorder)
                             : ScanStamps(plan, entries, count, recorder);
}

// Sets a progress line to `prefix` followed by a text field (up to its
// terminator, never past its width), without allocating.
template <std::size_t N>
void ShowLine(Progress& progress, int id, const char* prefix, const char (&field)[N]) {
  char line[128];
  const int n = std::snprintf(line, sizeof line, "%s%.*s", prefix, static_cast<int>(strnlen(field, N)), field);
  progress.Line(id, std::string_view(line, n < 0 ? 0 : std::min<std::size_t>(n, sizeof line - 1)));
}

}  // namespace

bool SearchVolumeEntries(const SearchCriteria& criteria, const DirFileRecord* entries, int entryCount,
                         int tapeIndex, int volumeIndex, SearchRow* rows, int capacity,
                         SearchOutcome& outcome) {
  const ScanPlan plan = Plan(criteria, entries, entryCount);
  Recorder recorder{rows, capacity, static_cast<std::int16_t>(tapeIndex),
                    static_cast<std::int16_t>(volumeIndex), outcome};
  return ScanVolume(plan, entries, entryCount, recorder);
}

SearchOutcome SearchTables(const SearchCriteria& criteria, int tapeIndex, SearchRow* rows, int capacity,
                           Progress& progress) {
  SearchOutcome outcome{0, 0, false};
  if (tapeCount <= 0 || tapeTable == nullptr) return outcome;
  char text[kTextMax] = {};  // empty when only the date is searched
  if (criteria.flags & kNameSearch) std::memcpy(text, criteria.text, strnlen(criteria.text, kTextMax));
  ShowLine(progress, kProgressWhat, "Searching data file for : ", text);

  int first = 0, last = tapeCount;
  if (!(criteria.flags & kAllTapes)) {
    if (tapeIndex < 0 || tapeIndex >= tapeCount) return outcome;
    first = tapeIndex;
    last = tapeIndex + 1;
  }
  const DirFileRecord* sample = nullptr;  // the first volume's entries
  int sampleCount = 0;
  for (int t = first; t < last && sample == nullptr; ++t) {
    const VolumeRecord* volumes = tapeTable[t].volumes;
    for (int j = 0; volumes != nullptr && j < tapeTable[t].volumeCount && sample == nullptr; ++j)
      if (volumes[j].entries != nullptr) sample = volumes[j].entries, sampleCount = volumes[j].entryCount;
  }
  const ScanPlan plan = Plan(criteria, sample, sampleCount);
  for (int t = first; t < last; ++t) {
    const TapeRecord& tape = tapeTable[t];
    ShowLine(progress, kProgressTape, "Tape Label : ", tape.label);
    const VolumeRecord* volumes = tape.volumes;
    const int volumeCount = volumes == nullptr ? 0 : tape.volumeCount;
    for (int j = 0; j < volumeCount; ++j) {
      const VolumeRecord& volume = volumes[j];
      ShowLine(progress, kProgressVolume, "Volume : ", volume.title);
      char count[8];
      std::snprintf(count, sizeof count, "%u", static_cast<unsigned>(volume.entryCount));
      ShowLine(progress, kProgressCount, count, " file and directories in volume");
      Recorder recorder{rows, capacity, static_cast<std::int16_t>(t), static_cast<std::int16_t>(j), outcome};
      if (!ScanVolume(plan, volume.entries, volume.entryCount, recorder)) return outcome;
    }
  }
  return outcome;
}
