// The search criteria: the text folded as names come back, and the plan the
// scan follows, worked out once per search (see search_plan_internal.h).
#include "catalogue_search/catalogue_search.h"

#include <cstring>

#include "catalogue/entry_format.h"
#include "catalogue_search/search_plan_internal.h"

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

int SearchTextCode(unsigned char folded) {
  switch (folded) {
    case '{': return 59;
    case '`': return 60;
    case '}': return 61;
    case '~': return 62;
    case '_': return 63;
    default: return folded >= ' ' && folded <= 'Z' ? folded - entry_format::kFirstCodeChar : -1;
  }
}

namespace search_detail {

namespace {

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

// The key year * 65536 + month * 256 + day of a compact key.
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

}  // namespace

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
      const int code = SearchTextCode(static_cast<unsigned char>(criteria.text[i]));
      if (code < 0) plan.none = true;
      plan.text[i] = static_cast<std::uint8_t>(code);
    }
    plan.textLength = n;
    if (n > 0 && !plan.none) ChoosePair(plan, sample, sampleCount);
  }
  return plan;
}

}  // namespace search_detail
