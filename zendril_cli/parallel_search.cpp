// The search over the views, volume by volume on a pool of threads.
//
// Threads take volumes in catalogue order from a shared counter and search
// each into a slot of a ring; the caller's thread hands the slots' hits to
// the sink in volume order. A thread waits before it takes a volume more
// than a ring's length ahead of the one being handed on, so that a search
// with many hits holds only a few volumes' rows at a time.
#include "zendril_cli/parallel_search.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "catalogue/tables.h"

namespace {

// The most rows a volume's hits can take: every entry a hit 31 levels deep.
constexpr int kMostRows = kMaxEntries * 31;

struct VolumeWork {
  int catalogue, tape, volume, tableTape;
  const VolumeRecord* record;
};

struct Slot {
  std::vector<SearchRow> rows;
  std::vector<int> blockEnds;  // the end of each hit's block in rows
  bool done = false;
};

// Searches one volume into `slot`: all its hits' blocks, those that the
// filter refuses taken out again.
void SearchVolume(const SearchCriteria& criteria, const HitFilter& filter, const VolumeWork& work, Slot& slot) {
  const VolumeRecord& volume = *work.record;
  const DirFileRecord* entries = volume.entries;
  const int count = entries == nullptr ? 0 : volume.entryCount;
  int capacity = 1024;
  SearchOutcome outcome{};
  for (;;) {
    if (slot.rows.size() < static_cast<std::size_t>(capacity)) slot.rows.resize(static_cast<std::size_t>(capacity));
    outcome = SearchOutcome{0, 0, false};
    if (SearchVolumeEntries(criteria, entries, count, work.tableTape, work.volume, slot.rows.data(), capacity,
                            outcome))
      break;
    capacity = std::min(capacity * 8, kMostRows);
  }
  // Blocks begin at rows of level 0 or 1.
  slot.blockEnds.clear();
  int kept = 0;
  const bool filtering = filter.any();
  for (int r = 0; r < outcome.rowCount;) {
    int end = r + 1;
    while (end < outcome.rowCount && slot.rows[static_cast<std::size_t>(end)].level > 1) ++end;
    const SearchRow& hit = slot.rows[static_cast<std::size_t>(end - 1)];
    if (!filtering || (hit.entry != nullptr && filter.Passes(*hit.entry))) {
      if (kept != r) std::copy(slot.rows.begin() + r, slot.rows.begin() + end, slot.rows.begin() + kept);
      kept += end - r;
      slot.blockEnds.push_back(kept);
    }
    r = end;
  }
}

}  // namespace

ParallelSearchResult SearchViews(const std::vector<const CatalogueView*>& views, const SearchCriteria& criteria,
                                 int tapeIndex, const HitFilter& filter, const HitSink& sink, int threads) {
  std::vector<VolumeWork> work;
  int tableTape = 0;
  for (std::size_t c = 0; c < views.size(); ++c) {
    const CatalogueView& view = *views[c];
    for (int t = 0; t < view.tapeCount(); ++t, ++tableTape) {
      if (!(criteria.flags & kAllTapes) && t != tapeIndex) continue;
      const TapeRecord& tape = view.tape(t);
      const VolumeRecord* volumes = tape.volumes;
      for (int v = 0; v < tape.volumeCount; ++v)
        work.push_back({static_cast<int>(c), t, v, tableTape, volumes + v});
    }
  }
  ParallelSearchResult result;
  if (work.empty()) return result;

  if (threads <= 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  threads = std::min<int>(threads, static_cast<int>(work.size()));
  const std::size_t ring = static_cast<std::size_t>(threads) * 4;
  std::vector<Slot> slots(ring);
  std::mutex mutex;
  std::condition_variable changed;
  std::atomic<std::size_t> next{0};
  std::size_t handed = 0;  // volumes handed to the sink; under mutex
  bool stop = false;       // under mutex

  auto worker = [&] {
    for (;;) {
      const std::size_t i = next.fetch_add(1);
      if (i >= work.size()) return;
      {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return stop || i < handed + ring; });
        if (stop) return;
      }
      Slot& slot = slots[i % ring];
      SearchVolume(criteria, filter, work[i], slot);
      {
        std::lock_guard<std::mutex> lock(mutex);
        slot.done = true;
      }
      changed.notify_all();
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(static_cast<std::size_t>(threads));
  for (int n = 0; n < threads; ++n) pool.emplace_back(worker);

  for (std::size_t i = 0; i < work.size() && !result.stopped; ++i) {
    Slot& slot = slots[i % ring];
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return slot.done; });
    }
    const VolumeWork& w = work[i];
    int begin = 0;
    for (const int end : slot.blockEnds) {
      ++result.hits;
      if (!sink(SearchHit{w.catalogue, w.tape, w.volume, slot.rows.data() + begin, end - begin})) {
        result.stopped = true;
        break;
      }
      begin = end;
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      slot.done = false;
      ++handed;
      if (result.stopped) stop = true;
    }
    changed.notify_all();
  }
  for (std::thread& thread : pool) thread.join();
  return result;
}
