// The name index: built in two passes over the entries on a pool of threads
// (each counts, then fills, the lists of its own run of volumes, so that the
// lists come out sorted without a sort), asked by intersecting the lists of a
// text's trigrams.
#include "zendril_cli/name_index.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <thread>

#include "catalogue/entry_format.h"
#include "catalogue/little_endian.h"
#include "zendril_cli/processors.h"

namespace {

using namespace entry_format;

constexpr int kTrigrams = 1 << (3 * kCodeBits);
// A trigram that more than 1 in kUnlistedShare names hold is not listed: its
// list would be long and narrow little.
constexpr std::size_t kUnlistedShare = 8;
// More candidates than 1 in kNarrowShare entries: the scan is the quicker.
constexpr std::size_t kNarrowShare = 16;

// The 12 codes of a name, as the search compares them.
void NameCodes(const DirFileRecord& entry, std::uint8_t codes[kNameLength]) {
  const std::uint32_t a = GetU32(entry.packedName);
  const std::uint32_t b = GetU32(entry.packedName + 4);
  const std::uint32_t c = entry.packedName[8];
  for (int i = 0; i < 5; ++i) {
    codes[i] = static_cast<std::uint8_t>((a >> kWordCodeShift[i]) & 63);
    codes[5 + i] = static_cast<std::uint8_t>((b >> kWordCodeShift[i]) & 63);
  }
  codes[10] = static_cast<std::uint8_t>(c & 63);
  codes[11] = static_cast<std::uint8_t>((a & 3) | ((b & 3) << 2) | ((c >> 6) << 4));
}

inline std::uint32_t Trigram(const std::uint8_t* codes) {
  return static_cast<std::uint32_t>(codes[0]) << 12 | static_cast<std::uint32_t>(codes[1]) << 6 | codes[2];
}

// The distinct trigrams of a name into `out`; returns how many.
int NameTrigrams(const DirFileRecord& entry, std::uint32_t out[kNameLength - 2]) {
  std::uint8_t codes[kNameLength];
  NameCodes(entry, codes);
  int n = 0;
  for (int at = 0; at + 3 <= kNameLength; ++at) {
    const std::uint32_t t = Trigram(codes + at);
    if (std::find(out, out + n, t) == out + n) out[n++] = t;
  }
  return n;
}

int Level(std::uint32_t stamp) { return static_cast<int>((stamp >> kLevel.shift) & kLevel.Mask()); }

// Runs `work(run)` for runs 0 to runs - 1 on that many threads.
template <typename Work>
void OnThreads(int runs, Work work) {
  std::vector<std::thread> threads;
  for (int r = 1; r < runs; ++r) threads.emplace_back(work, r);
  work(0);
  for (std::thread& thread : threads) thread.join();
}

}  // namespace

std::unique_ptr<NameIndex> NameIndex::Build(const CatalogueView& view, int threads, const std::atomic<bool>* cancel) {
  std::unique_ptr<NameIndex> index(new NameIndex);
  std::vector<const VolumeRecord*> volumes;
  std::uint64_t entries = 0;
  for (int t = 0; t < view.tapeCount(); ++t) {
    const TapeRecord& tape = view.tape(t);
    index->tapeFirstVolume_.push_back(static_cast<std::uint32_t>(volumes.size()));
    for (int v = 0; v < tape.volumeCount; ++v) {
      const VolumeRecord& volume = tape.volumes[v];
      index->volumeFirst_.push_back(static_cast<std::uint32_t>(entries));
      index->volumeTape_.push_back(t);
      index->volumeNumber_.push_back(v);
      volumes.push_back(&volume);
      entries += volume.entries == nullptr ? 0 : volume.entryCount;
      if (entries >= std::numeric_limits<std::uint32_t>::max()) return nullptr;
    }
  }
  index->tapeFirstVolume_.push_back(static_cast<std::uint32_t>(volumes.size()));
  index->volumeFirst_.push_back(static_cast<std::uint32_t>(entries));

  // Runs of consecutive volumes of about the same number of entries.
  int runs = threads > 0 ? threads : static_cast<int>(zendril_cli::AllowedProcessors());
  runs = std::max(1, std::min<int>(runs, static_cast<int>(volumes.size())));
  std::vector<std::size_t> runStart(static_cast<std::size_t>(runs) + 1, volumes.size());
  runStart[0] = 0;
  for (std::size_t v = 0, r = 1; v < volumes.size() && r < static_cast<std::size_t>(runs); ++v)
    if (index->volumeFirst_[v] >= entries * r / static_cast<std::size_t>(runs)) runStart[r++] = v;
  for (int r = runs - 1; r > 0; --r) runStart[static_cast<std::size_t>(r)] = std::min(runStart[r], runStart[r + 1]);

  auto eachEntry = [&](int run, auto&& take) {
    for (std::size_t v = runStart[static_cast<std::size_t>(run)]; v < runStart[static_cast<std::size_t>(run) + 1]; ++v) {
      if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) return;
      const VolumeRecord& volume = *volumes[v];
      const int count = volume.entries == nullptr ? 0 : volume.entryCount;
      std::uint32_t place = index->volumeFirst_[v];
      for (int k = 0; k < count; ++k, ++place) {
        std::uint32_t trigrams[kNameLength - 2];
        const int n = NameTrigrams(volume.entries[k], trigrams);
        for (int i = 0; i < n; ++i) take(trigrams[i], place);
      }
    }
  };
  // Pass one: each run counts its names' trigrams.
  std::vector<std::vector<std::uint32_t>> counts(static_cast<std::size_t>(runs));
  OnThreads(runs, [&](int run) {
    std::vector<std::uint32_t>& count = counts[static_cast<std::size_t>(run)];
    count.assign(kTrigrams, 0);
    eachEntry(run, [&](std::uint32_t t, std::uint32_t) { ++count[t]; });
  });
  if (cancel != nullptr && cancel->load()) return nullptr;

  // The lists' starts; each run's counts become where its part of each list begins.
  index->listStart_.assign(kTrigrams + 1, 0);
  index->unlisted_.assign(kTrigrams, false);
  std::uint64_t total = 0;
  for (int t = 0; t < kTrigrams; ++t) {
    index->listStart_[static_cast<std::size_t>(t)] = total;
    std::uint32_t inList = 0;
    for (auto& count : counts) {
      const std::uint32_t n = count[static_cast<std::size_t>(t)];
      count[static_cast<std::size_t>(t)] = inList;
      inList += n;
    }
    if (inList > entries / kUnlistedShare && inList > 64) {
      index->unlisted_[static_cast<std::size_t>(t)] = true;
      continue;
    }
    total += inList;
  }
  index->listStart_[kTrigrams] = total;
  index->postings_.reset(new std::uint32_t[std::max<std::uint64_t>(total, 1)]);
  index->postingCount_ = total;

  // Pass two: each run writes its places into its parts of the lists.
  OnThreads(runs, [&](int run) {
    std::vector<std::uint32_t>& next = counts[static_cast<std::size_t>(run)];
    std::uint32_t* postings = index->postings_.get();
    const std::uint64_t* starts = index->listStart_.data();
    const std::vector<bool>& unlisted = index->unlisted_;
    eachEntry(run, [&](std::uint32_t t, std::uint32_t place) {
      if (!unlisted[t]) postings[starts[t] + next[t]++] = place;
    });
  });
  if (cancel != nullptr && cancel->load()) return nullptr;
  return index;
}

std::size_t NameIndex::bytes() const {
  return postingCount_ * sizeof(std::uint32_t) + listStart_.size() * sizeof(std::uint64_t) + unlisted_.size() / 8 +
         (volumeFirst_.size() + volumeTape_.size() + volumeNumber_.size() + tapeFirstVolume_.size()) * 4;
}

bool NameIndex::Candidates(const SearchCriteria& criteria, int tapeIndex, std::vector<std::uint32_t>& places) const {
  places.clear();
  if (!(criteria.flags & kNameSearch)) return false;
  const int n = static_cast<int>(strnlen(criteria.text, sizeof criteria.text - 1));
  if (n < 3) return false;
  std::uint8_t codes[sizeof criteria.text];
  for (int i = 0; i < n; ++i) {
    const int code = SearchTextCode(static_cast<unsigned char>(criteria.text[i]));
    if (code < 0) return false;  // no name holds it: the scan says so at once
    codes[i] = static_cast<std::uint8_t>(code);
  }
  // The place range searched.
  std::uint32_t from = 0, to = volumeFirst_.back();
  if (!(criteria.flags & kAllTapes)) {
    if (tapeIndex < 0 || tapeIndex + 1 >= static_cast<int>(tapeFirstVolume_.size())) return true;  // no such tape: no hit
    from = volumeFirst_[tapeFirstVolume_[static_cast<std::size_t>(tapeIndex)]];
    to = volumeFirst_[tapeFirstVolume_[static_cast<std::size_t>(tapeIndex) + 1]];
  }
  struct List {
    const std::uint32_t *begin, *end;
  };
  std::vector<List> lists;
  for (int at = 0; at + 3 <= n; ++at) {
    const std::uint32_t t = Trigram(codes + at);
    if (unlisted_[t]) continue;
    const std::uint32_t* base = postings_.get();
    List list{base + listStart_[t], base + listStart_[t + 1]};
    list.begin = std::lower_bound(list.begin, list.end, from);
    list.end = std::lower_bound(list.begin, list.end, to);
    lists.push_back(list);
  }
  if (lists.empty()) return false;
  std::sort(lists.begin(), lists.end(), [](const List& a, const List& b) { return a.end - a.begin < b.end - b.begin; });
  const std::size_t shortest = static_cast<std::size_t>(lists[0].end - lists[0].begin);
  if (shortest > static_cast<std::size_t>(to - from) / kNarrowShare && shortest > 4096) return false;
  places.assign(lists[0].begin, lists[0].end);
  std::vector<std::uint32_t> kept;
  for (std::size_t l = 1; l < lists.size() && !places.empty(); ++l) {
    kept.clear();
    std::set_intersection(places.begin(), places.end(), lists[l].begin, lists[l].end, std::back_inserter(kept));
    places.swap(kept);
  }
  return true;
}

NameIndex::Place NameIndex::PlaceOf(std::uint32_t place) const {
  const std::size_t v =
      static_cast<std::size_t>(std::upper_bound(volumeFirst_.begin(), volumeFirst_.end() - 1, place) - volumeFirst_.begin()) - 1;
  return {volumeTape_[v], volumeNumber_[v], static_cast<int>(place - volumeFirst_[v])};
}

bool SearchIndexed(const std::vector<const CatalogueView*>& views, const std::vector<const NameIndex*>& indexes,
                   const SearchCriteria& criteria, int tapeIndex, const HitFilter& filter, const HitSink& sink,
                   ParallelSearchResult* result) {
  if (indexes.size() != views.size()) return false;
  std::vector<std::vector<std::uint32_t>> candidates(views.size());
  for (std::size_t c = 0; c < views.size(); ++c)
    if (indexes[c] == nullptr || !indexes[c]->Candidates(criteria, tapeIndex, candidates[c])) return false;

  ParallelSearchResult found;
  int firstTape = 0;  // the rows' tape numbers go on from view to view
  std::vector<SearchRow> rows(32);
  for (std::size_t c = 0; c < views.size() && !found.stopped; firstTape += views[c]->tapeCount(), ++c) {
    for (const std::uint32_t place : candidates[c]) {
      const NameIndex::Place at = indexes[c]->PlaceOf(place);
      const VolumeRecord& volume = views[c]->tape(at.tape).volumes[at.volume];
      const DirFileRecord* entries = volume.entries;
      // The scan's own test of the one entry: text, date, directories.
      SearchOutcome outcome{0, 0, false};
      SearchVolumeEntries(criteria, entries + at.entry, 1, firstTape + at.tape, at.volume, rows.data(),
                          static_cast<int>(rows.size()), outcome);
      if (outcome.hitCount != 1) continue;
      const SearchRow& hit = rows[static_cast<std::size_t>(outcome.rowCount) - 1];
      if (filter.any() && !filter.Passes(*hit.entry)) continue;
      // Its ancestors, as the scan's walk back finds them: the nearest
      // entry of each lower level, up to an entry of level 0.
      int wanted = hit.level;
      for (int d = at.entry - 1; d >= 0 && wanted > 1; --d) {
        const int level = Level(entries[d].stamp);
        if (level == 0) break;
        if (level < wanted) {
          wanted = level;
          rows[static_cast<std::size_t>(wanted) - 1].entry = entries + d;
        }
      }
      ++found.hits;
      if (!sink(SearchHit{static_cast<int>(c), at.tape, at.volume, rows.data(), outcome.rowCount})) {
        found.stopped = true;
        break;
      }
    }
  }
  if (result != nullptr) *result = found;
  return true;
}
