// The catalogue search's scan of the tables (see catalogue_search.h).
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

#include "catalogue/little_endian.h"
#include "catalogue/tables.h"
#include "catalogue_search/search_plan_internal.h"
#include "catalogue_search/search_walk_back_internal.h"

namespace {

using namespace search_detail;

// How far ahead of the scan the tables are fetched into the cache.
constexpr int kPrefetchBytes = 2048;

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
