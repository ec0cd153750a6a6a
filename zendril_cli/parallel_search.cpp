// The search over the views, volume by volume on a pool of threads.
//
// Threads take runs of consecutive volumes (about 2 MB of entries, so that
// no two threads fault in pages under the same page table) from a shared
// counter, search each volume and leave its hits in the volume's slot; the
// caller's thread hands the slots' hits to the sink in volume order. A
// thread waits before it takes more while the hits not yet handed on hold
// many rows, so that a search with many hits holds only a few volumes' rows
// at a time.
#include "zendril_cli/parallel_search.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "catalogue/tables.h"
#include "zendril_cli/processors.h"

namespace {

// The most rows a volume's hits can take: every entry a hit 31 levels deep.
constexpr int kMostRows = kMaxEntries * 31;
constexpr std::size_t kRunBytes = std::size_t{2} << 20;
// About what a row of a hit takes when formatted (a dump line, or a part of
// a CSV or JSON record).
constexpr std::size_t kBytesPerRow = 96;

struct VolumeWork {
  int catalogue, tape, volume, tableTape;
  const VolumeRecord* record;
};

struct Slot {
  std::vector<SearchRow> rows;
  std::vector<int> blockEnds;  // the end of each hit's block in rows
  std::string text;                   // formatted: the hits' output
  std::vector<std::size_t> textEnds;  // formatted: the end of each hit's output in text
  std::size_t held = 0;               // the rows of its hits, handed on or not
  bool done = false;
};

// Searches one volume into `slot`: all its hits' blocks (through `scratch`,
// grown as needed), less those that the filter refuses.
void SearchVolume(const SearchCriteria& criteria, const HitFilter& filter, const HitFormatter* format,
                  const VolumeWork& work, std::vector<SearchRow>& scratch, Slot& slot) {
  const VolumeRecord& volume = *work.record;
  const DirFileRecord* entries = volume.entries;
  const int count = entries == nullptr ? 0 : volume.entryCount;
  SearchOutcome outcome{};
  for (;;) {
    outcome = SearchOutcome{0, 0, false};
    if (SearchVolumeEntries(criteria, entries, count, work.tableTape, work.volume, scratch.data(),
                            static_cast<int>(scratch.size()), outcome) ||
        scratch.size() >= static_cast<std::size_t>(kMostRows))
      break;
    scratch.resize(std::min(scratch.size() * 8, static_cast<std::size_t>(kMostRows)));
  }
  // Blocks begin at rows of level 0 or 1.
  const bool filtering = filter.any();
  // Room for the volume's output at once, rather than grown and copied.
  if (format != nullptr && outcome.hitCount > 0)
    slot.text.reserve(static_cast<std::size_t>(outcome.rowCount) * kBytesPerRow);
  for (int r = 0; r < outcome.rowCount;) {
    int end = r + 1;
    while (end < outcome.rowCount && scratch[static_cast<std::size_t>(end)].level > 1) ++end;
    const SearchRow& hit = scratch[static_cast<std::size_t>(end - 1)];
    if (!filtering || (hit.entry != nullptr && filter.Passes(*hit.entry))) {
      slot.held += static_cast<std::size_t>(end - r);
      if (format != nullptr) {
        (*format)(SearchHit{work.catalogue, work.tape, work.volume, scratch.data() + r, end - r}, slot.text);
        slot.textEnds.push_back(slot.text.size());
      } else {
        slot.rows.insert(slot.rows.end(), scratch.begin() + r, scratch.begin() + end);
        slot.blockEnds.push_back(static_cast<int>(slot.rows.size()));
      }
    }
    r = end;
  }
}

// Hands one searched volume's hits on; false when that ends the search.
using SlotTaker = std::function<bool(const VolumeWork& work, Slot& slot, ParallelSearchResult& result)>;

ParallelSearchResult Search(const std::vector<const CatalogueView*>& views, const SearchCriteria& criteria,
                            int tapeIndex, const HitFilter& filter, const HitFormatter* format,
                            const SlotTaker& take, SearchPool pool) {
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

  // Runs of volumes: run r is work[runStart[r]] to work[runStart[r + 1]].
  std::vector<std::size_t> runStart = {0};
  std::size_t runBytes = 0;
  for (std::size_t i = 0; i < work.size(); ++i) {
    runBytes += sizeof(DirFileRecord) * work[i].record->entryCount;
    if (runBytes >= kRunBytes && i + 1 < work.size()) {
      runStart.push_back(i + 1);
      runBytes = 0;
    }
  }
  runStart.push_back(work.size());
  const std::size_t runs = runStart.size() - 1;

  int threads =
      pool.threads > 0 ? pool.threads : static_cast<int>(zendril_cli::AllowedProcessors());
  threads = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(threads), runs));
  const std::size_t heldRows = std::max<std::size_t>(1, pool.heldRows);
  std::vector<Slot> slots(work.size());
  std::mutex mutex;
  std::condition_variable volumeDone, roomMade;
  std::atomic<std::size_t> nextRun{0};
  std::size_t pendingRows = 0;  // under mutex
  std::size_t awaited = 0;      // the volume the caller's thread waits for; under mutex
  int roomWaiters = 0;          // threads waiting for room; under mutex
  bool stop = false;            // under mutex

  auto worker = [&] {
    std::vector<SearchRow> scratch(1024);
    for (;;) {
      const std::size_t run = nextRun.fetch_add(1);
      if (run >= runs) return;
      {
        std::unique_lock<std::mutex> lock(mutex);
        // The run that holds the awaited volume goes on whatever it costs.
        ++roomWaiters;
        roomMade.wait(lock, [&] { return stop || pendingRows < heldRows || runStart[run] <= awaited; });
        --roomWaiters;
        if (stop) return;
      }
      for (std::size_t i = runStart[run]; i < runStart[run + 1]; ++i) {
        Slot& slot = slots[i];
        SearchVolume(criteria, filter, format, work[i], scratch, slot);
        std::lock_guard<std::mutex> lock(mutex);
        slot.done = true;
        pendingRows += slot.held;
        if (i == awaited) volumeDone.notify_one();
        if (stop) return;
      }
    }
  };
  std::vector<std::thread> workers;
  workers.reserve(static_cast<std::size_t>(threads));
  for (int n = 0; n < threads; ++n) workers.emplace_back(worker);

  for (std::size_t i = 0; i < work.size() && !result.stopped; ++i) {
    Slot& slot = slots[i];
    {
      std::unique_lock<std::mutex> lock(mutex);
      awaited = i;
      if (roomWaiters > 0) roomMade.notify_all();
      volumeDone.wait(lock, [&] { return slot.done; });
    }
    if (!take(work[i], slot, result)) result.stopped = true;
    std::lock_guard<std::mutex> lock(mutex);
    const bool wasFull = pendingRows >= heldRows;
    pendingRows -= slot.held;
    std::vector<SearchRow>().swap(slot.rows);
    std::vector<int>().swap(slot.blockEnds);
    std::string().swap(slot.text);
    std::vector<std::size_t>().swap(slot.textEnds);
    if (result.stopped) stop = true;
    if (roomWaiters > 0 && (stop || (wasFull && pendingRows < heldRows))) roomMade.notify_all();
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    stop = true;
  }
  roomMade.notify_all();
  for (std::thread& thread : workers) thread.join();
  return result;
}

}  // namespace

ParallelSearchResult SearchViews(const std::vector<const CatalogueView*>& views, const SearchCriteria& criteria,
                                 int tapeIndex, const HitFilter& filter, const HitSink& sink, SearchPool pool) {
  return Search(
      views, criteria, tapeIndex, filter, nullptr,
      [&](const VolumeWork& w, Slot& slot, ParallelSearchResult& result) {
        int begin = 0;
        for (const int end : slot.blockEnds) {
          ++result.hits;
          if (!sink(SearchHit{w.catalogue, w.tape, w.volume, slot.rows.data() + begin, end - begin})) return false;
          begin = end;
        }
        return true;
      },
      pool);
}

ParallelSearchResult SearchViewsFormatted(const std::vector<const CatalogueView*>& views,
                                          const SearchCriteria& criteria, int tapeIndex, const HitFilter& filter,
                                          const HitFormatter& format, long long limit, const TextSink& sink,
                                          SearchPool pool) {
  return Search(
      views, criteria, tapeIndex, filter, &format,
      [&](const VolumeWork&, Slot& slot, ParallelSearchResult& result) {
        std::size_t hits = slot.textEnds.size();
        if (hits == 0) return true;
        if (limit > 0) hits = static_cast<std::size_t>(std::min<long long>(static_cast<long long>(hits), limit - result.hits));
        result.hits += static_cast<long long>(hits);
        if (!sink(std::string_view(slot.text).substr(0, slot.textEnds[hits - 1]), static_cast<long long>(hits)))
          return false;
        return limit <= 0 || result.hits < limit;
      },
      pool);
}
