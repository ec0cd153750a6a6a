// The search over the views, volume by volume on a pool of threads.
//
// Threads take runs of consecutive volumes (about 2 MB of entries, so that
// no two threads fault in pages under the same page table) from a shared
// counter, search each volume of the run and leave the run's hits in the
// run's slot; the caller's thread hands the slots' hits to the sink in
// order. A thread waits before it takes more while the hits not yet handed
// on hold many rows, so that a search with many hits holds only a few runs'
// rows at a time. The feeding thread makes the runs as it is given the
// volumes, and starts a thread for each run up to the number of processors
// (less those of the feed and the caller's): given them by a walk of a
// catalogue's records still under way, the threads search the first
// volumes while it reads the later ones. The caller's thread feeds, then
// hands the hits on, so nothing before the walk is done; or, early, the
// feed runs on a thread of its own and the caller's thread hands the hits
// on as they come, from the first run searched (a walk that then refuses
// the file leaves the caller to take back what it was given).
//
// Formatted, each run's hits become one text, and the caller's thread only
// writes: it takes all the runs searched one after another at once, as the
// pieces of one write, and the memory their texts lie in goes back to the
// threads to be filled again, so that hundreds of megabytes of output cost
// no fresh memory beyond what is held at a time. A run's entries leave the process's page tables
// once its hits are formatted, on the thread that searched it, rather than
// all at once on one thread when the catalogue is closed.
#include "zendril_cli/parallel_search.h"

#include <sys/mman.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <thread>

#include "catalogue/tables.h"
#include "zendril_cli/processors.h"

namespace {

// The most rows a volume's hits can take: every entry a hit 31 levels deep.
constexpr int kMostRows = kMaxEntries * 31;
constexpr std::size_t kRunBytes = std::size_t{2} << 20;
// The first runs are smaller, doubling from this, so that the first hits
// are at hand soon: output that goes out as it is found starts sooner.
constexpr std::size_t kFirstRunBytes = std::size_t{128} << 10;
// About this many bytes of texts, of at most this many runs, go to the sink
// at once.
constexpr std::size_t kGatheredBytes = std::size_t{2} << 20;
constexpr std::size_t kMostGatheredRuns = 256;
// Runs made and not yet taken that wake the threads waiting for one.
constexpr std::size_t kWakingRuns = 32;

struct VolumeWork {
  int catalogue, tape, volume, tableTape;
  const VolumeRecord* record;
};

// Formatted output lies in chunks of memory that are used again once their
// text is written, each a huge page where the system gives them: the output
// of a search costs a few megabytes of fresh memory, not hundreds of them
// faulted in a page at a time.
constexpr std::size_t kChunkBytes = std::size_t{2} << 20;

struct Chunk {
  char* data;
  int users = 0;  // the slots that hold a piece of it, and the thread that fills it
};

// All under the search's mutex.
class ChunkPool {
 public:
  // The first `plain` chunks are of small pages: a huge page is cleared
  // whole at its first byte, which the first hits, on the way to the first
  // write, would wait for.
  explicit ChunkPool(std::size_t plain) : plain_(plain) {}
  ChunkPool(const ChunkPool&) = delete;
  ChunkPool& operator=(const ChunkPool&) = delete;
  ~ChunkPool() {
    for (Chunk& chunk : chunks_) ::munmap(chunk.data, kChunkBytes);
  }

  // A chunk with one user.
  Chunk* Take() {
    if (free_.empty()) free_.push_back(&chunks_.emplace_back(Chunk{New(chunks_.size() >= plain_)}));
    Chunk* chunk = free_.back();
    free_.pop_back();
    chunk->users = 1;
    return chunk;
  }
  void Drop(Chunk* chunk) {
    if (--chunk->users == 0) free_.push_back(chunk);
  }

 private:
  // Mapped on a boundary of its size, so that it can be one huge page.
  static char* New(bool huge) {
    void* mapped = ::mmap(nullptr, 2 * kChunkBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto at = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (at + kChunkBytes - 1) & ~(kChunkBytes - 1);
    if (aligned > at) ::munmap(mapped, aligned - at);
    if (aligned + kChunkBytes < at + 2 * kChunkBytes)
      ::munmap(reinterpret_cast<void*>(aligned + kChunkBytes), at + 2 * kChunkBytes - aligned - kChunkBytes);
    if (huge) ::madvise(reinterpret_cast<void*>(aligned), kChunkBytes, MADV_HUGEPAGE);
    return reinterpret_cast<char*>(aligned);
  }

  std::size_t plain_;
  std::deque<Chunk> chunks_;
  std::vector<Chunk*> free_;
};

// A run's formatted hits: their output, in pieces of chunks, and where each
// hit's ends.
struct Text {
  struct Piece {
    Chunk* chunk;
    std::size_t offset, length;
  };
  std::vector<Piece> pieces;
  std::vector<std::size_t> ends;
  std::size_t size = 0;
};

// A run's hits.
struct Slot {
  std::vector<SearchRow> rows;
  std::vector<int> blockEnds;                // the end of each hit's block in rows
  std::vector<const VolumeWork*> blockWork;  // the volume of each hit
  Text formatted;
  // What it holds, handed on or not: rows, or formatted bytes.
  std::size_t held = 0;
  bool done = false;
};

// One thread's formatted output, put into its chunk after the runs it holds
// already, a new chunk taken when it is full.
class TextWriter {
 public:
  TextWriter(ChunkPool& pool, std::mutex& mutex) : pool_(pool), mutex_(mutex) {}
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;
  ~TextWriter() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (chunk_ != nullptr) pool_.Drop(chunk_);
  }

  // Under the mutex: `slot`'s text begins where the chunk's does not yet
  // hold any.
  void Start(Slot& slot) {
    if (chunk_ == nullptr || used_ == kChunkBytes) return;
    ++chunk_->users;
    slot.formatted.pieces.push_back({chunk_, used_, 0});
  }
  void Append(Slot& slot, std::string_view text) {
    Text& to = slot.formatted;
    while (!text.empty()) {
      if (chunk_ == nullptr || used_ == kChunkBytes) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (chunk_ != nullptr) pool_.Drop(chunk_);
        chunk_ = pool_.Take();
        used_ = 0;
        ++chunk_->users;
        to.pieces.push_back({chunk_, 0, 0});
      }
      const std::size_t length = std::min(text.size(), kChunkBytes - used_);
      std::memcpy(chunk_->data + used_, text.data(), length);
      used_ += length;
      to.pieces.back().length += length;
      to.size += length;
      text.remove_prefix(length);
    }
  }

 private:
  ChunkPool& pool_;
  std::mutex& mutex_;
  Chunk* chunk_ = nullptr;
  std::size_t used_ = 0;
};

// Searches volume `work` into `slot`: all its hits' blocks (through
// `scratch`, grown as needed), less those that the filter refuses.
void SearchVolume(const SearchCriteria& criteria, const HitFilter& filter, const HitFormatter* format,
                  const VolumeWork& work, std::vector<SearchRow>& scratch, TextWriter& writer, Slot& slot) {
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
  // Each hit formatted here, then put after the others.
  thread_local std::string text;
  for (int r = 0; r < outcome.rowCount;) {
    int end = r + 1;
    while (end < outcome.rowCount && scratch[static_cast<std::size_t>(end)].level > 1) ++end;
    const SearchRow& hit = scratch[static_cast<std::size_t>(end - 1)];
    if (!filtering || (hit.entry != nullptr && filter.Passes(*hit.entry))) {
      if (format != nullptr) {
        text.clear();
        (*format)(SearchHit{work.catalogue, work.tape, work.volume, scratch.data() + r, end - r}, text);
        writer.Append(slot, text);
        slot.formatted.ends.push_back(slot.formatted.size);
      } else {
        slot.held += static_cast<std::size_t>(end - r);
        slot.rows.insert(slot.rows.end(), scratch.begin() + r, scratch.begin() + end);
        slot.blockEnds.push_back(static_cast<int>(slot.rows.size()));
        slot.blockWork.push_back(&work);
      }
    }
    r = end;
  }
  if (format != nullptr) slot.held = slot.formatted.size;
}

// Hands the hits of consecutive searched runs on; false when that ends the
// search.
using SlotTaker = std::function<bool(std::span<Slot* const> slots, ParallelSearchResult& result)>;

// Gives the volumes to search to `add`, in order; false when those given are
// not to be searched after all (the walk that found them refused the file).
using Feed = std::function<bool(const std::function<void(const VolumeWork&)>& add)>;

// The volumes of views walked already.
Feed ViewsFeed(const std::vector<const CatalogueView*>& views, const SearchCriteria& criteria, int tapeIndex) {
  return [&views, &criteria, tapeIndex](const std::function<void(const VolumeWork&)>& add) {
    int tableTape = 0;
    for (std::size_t c = 0; c < views.size(); ++c) {
      const CatalogueView& view = *views[c];
      for (int t = 0; t < view.tapeCount(); ++t, ++tableTape) {
        if (!(criteria.flags & kAllTapes) && t != tapeIndex) continue;
        const TapeRecord& tape = view.tape(t);
        const VolumeRecord* volumes = tape.volumes;
        for (int v = 0; v < tape.volumeCount; ++v) add({static_cast<int>(c), t, v, tableTape, volumes + v});
      }
    }
    return true;
  };
}

// The threads search each run as soon as it is whole; the caller's thread
// hands the hits on once `feed` is done (and, when given, `fed` has been
// called), none when it failed. With `early` the feed runs on a thread of
// its own and the hits are handed on as they are searched, `fed` called
// first: when the feed then fails, the search ends with `refused` set.
ParallelSearchResult Search(const Feed& feed, const std::vector<const CatalogueView*>& views,
                            const SearchCriteria& criteria, const HitFilter& filter, const HitFormatter* format,
                            const SlotTaker& take, SearchPool pool, const std::function<void()>* fed = nullptr,
                            bool early = false) {
  ParallelSearchResult result;
  // A processor is left to each thread that works beside the search's: the
  // caller's (the feed, then the hits handed on), and the feed's when early.
  const std::size_t beside = early ? 2 : 1, allowed = zendril_cli::AllowedProcessors();
  const std::size_t threads =
      pool.threads > 0 ? static_cast<std::size_t>(pool.threads) : allowed > beside ? allowed - beside : 1;
  // Rows, or bytes of output when formatted.
  const std::size_t heldLimit = std::max<std::size_t>(1, format != nullptr ? pool.heldText : pool.heldRows);
  // Run r is work[runStart[r]] to work[runStart[r + 1]]; each run's slot is
  // made with it. Grown by the feeding thread under the mutex; an element
  // stays where it is, and is reached by its address outside the mutex.
  std::deque<VolumeWork> work;
  std::deque<Slot> slots;
  std::vector<std::size_t> runStart = {0};
  std::mutex mutex;
  std::condition_variable runDone, roomMade;
  // All under the mutex.
  std::size_t runs = 0;     // the runs whole so far
  bool allFed = false;      // no more runs come
  bool sound = true;        // the feed did not fail
  std::size_t nextRun = 0;  // the first run not yet taken
  std::size_t pending = 0;  // what the runs searched but not handed on hold, as heldLimit counts
  std::size_t awaited = 0;  // the run the caller's thread waits for
  int roomWaiters = 0;      // threads waiting for room
  bool stop = false;
  ChunkPool chunks(threads);

  auto worker = [&] {
    std::vector<SearchRow> scratch(1024);
    TextWriter writer(chunks, mutex);
    std::vector<const VolumeWork*> volumes;  // the run's
    for (;;) {
      Slot* taken = nullptr;
      std::size_t run = 0;
      {
        // A run is taken only when there is room, so that every run taken
        // is being searched: the awaited run is taken whatever it costs.
        std::unique_lock<std::mutex> lock(mutex);
        ++roomWaiters;
        roomMade.wait(lock, [&] {
          return stop || (nextRun < runs && (pending < heldLimit || nextRun <= awaited)) || (allFed && nextRun >= runs);
        });
        --roomWaiters;
        if (stop || nextRun >= runs) return;
        run = nextRun++;
        taken = &slots[run];
        volumes.clear();
        for (std::size_t i = runStart[run]; i < runStart[run + 1]; ++i) volumes.push_back(&work[i]);
        if (format != nullptr) writer.Start(*taken);
      }
      Slot& slot = *taken;
      for (const VolumeWork* volume : volumes) SearchVolume(criteria, filter, format, *volume, scratch, writer, slot);
      if (format != nullptr) {
        const VolumeWork& first = *volumes.front();
        const VolumeWork& last = *volumes.back();
        if (first.catalogue == last.catalogue && first.record->entries != nullptr && last.record->entries != nullptr)
          views[static_cast<std::size_t>(first.catalogue)]->Release(first.record->entries,
                                                                   last.record->entries + last.record->entryCount);
      }
      std::lock_guard<std::mutex> lock(mutex);
      slot.done = true;
      pending += slot.held;
      if (run == awaited) runDone.notify_one();
      if (stop) return;
    }
  };
  // Touched by the feeding thread only, until it is done.
  std::vector<std::thread> workers;
  workers.reserve(threads);
  // A thread more for each run made, up to `threads`. A thread that finds
  // no run waits; waking one costs a walk under way more than the search of
  // a run (the woken thread is put where the walk runs), so they are woken
  // only once many runs wait for them, and when all are made.
  std::vector<VolumeWork> open;  // the run being made
  std::size_t openBytes = 0, runBytes = kFirstRunBytes;
  const auto close = [&] {
    if (open.empty()) return;
    std::size_t waiting = 0;
    {
      std::lock_guard<std::mutex> lock(mutex);
      work.insert(work.end(), open.begin(), open.end());
      runStart.push_back(work.size());
      slots.emplace_back();
      ++runs;
      waiting = runs - nextRun;
    }
    open.clear();
    openBytes = 0;
    runBytes = std::min(2 * runBytes, kRunBytes);
    if (waiting >= kWakingRuns) roomMade.notify_all();
    if (workers.size() < threads) workers.emplace_back(worker);
  };
  const auto feedAll = [&] {
    const bool fedWhole = feed([&](const VolumeWork& volume) {
      open.push_back(volume);
      openBytes += sizeof(DirFileRecord) * volume.record->entryCount;
      if (openBytes >= runBytes) close();
    });
    if (fedWhole) close();
    {
      std::lock_guard<std::mutex> lock(mutex);
      allFed = true;
      sound = fedWhole;
      if (!fedWhole) stop = true;
    }
    roomMade.notify_all();
    runDone.notify_all();
  };
  std::thread feeding;
  if (early) {
    feeding = std::thread(feedAll);
  } else {
    feedAll();
    if (!sound) {
      for (std::thread& thread : workers) thread.join();
      result.refused = true;
      return result;
    }
  }
  if (fed != nullptr) (*fed)();

  std::vector<Slot*> taking;
  for (std::size_t run = 0; !result.stopped;) {
    // The awaited run, and when formatted those searched after it.
    taking.clear();
    {
      std::unique_lock<std::mutex> lock(mutex);
      awaited = run;
      if (roomWaiters > 0) roomMade.notify_all();
      runDone.wait(lock, [&] { return stop || (run < runs && slots[run].done) || (allFed && run >= runs); });
      if (stop || run >= runs) break;
      taking.push_back(&slots[run]);
      if (format != nullptr)
        for (std::size_t bytes = slots[run].held, end = run + 1;
             end < runs && end - run < kMostGatheredRuns && bytes < kGatheredBytes && slots[end].done; ++end) {
          bytes += slots[end].held;
          taking.push_back(&slots[end]);
        }
    }
    if (!take(taking, result)) result.stopped = true;
    std::lock_guard<std::mutex> lock(mutex);
    const bool wasFull = pending >= heldLimit;
    for (Slot* slot : taking) {
      pending -= slot->held;
      std::vector<SearchRow>().swap(slot->rows);
      std::vector<int>().swap(slot->blockEnds);
      std::vector<const VolumeWork*>().swap(slot->blockWork);
      for (const Text::Piece& piece : slot->formatted.pieces) chunks.Drop(piece.chunk);
      slot->formatted = Text{};
    }
    run += taking.size();
    if (result.stopped) stop = true;
    if (roomWaiters > 0 && (stop || (wasFull && pending < heldLimit))) roomMade.notify_all();
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    stop = true;
  }
  roomMade.notify_all();
  // A feed under way goes on to its end, which tells whether the file was
  // sound, then no more threads are started.
  if (feeding.joinable()) feeding.join();
  for (std::thread& thread : workers) thread.join();
  if (!sound) result.refused = true;
  return result;
}
}  // namespace

ParallelSearchResult SearchViews(const std::vector<const CatalogueView*>& views, const SearchCriteria& criteria,
                                 int tapeIndex, const HitFilter& filter, const HitSink& sink, SearchPool pool) {
  return Search(
      ViewsFeed(views, criteria, tapeIndex), views, criteria, filter, nullptr,
      [&](std::span<Slot* const> slots, ParallelSearchResult& result) {
        for (const Slot* run : slots) {
          const Slot& slot = *run;
          int begin = 0;
          for (std::size_t b = 0; b < slot.blockEnds.size(); ++b) {
            const VolumeWork& w = *slot.blockWork[b];
            ++result.hits;
            if (!sink(SearchHit{w.catalogue, w.tape, w.volume, slot.rows.data() + begin, slot.blockEnds[b] - begin}))
              return false;
            begin = slot.blockEnds[b];
          }
        }
        return true;
      },
      pool);
}

namespace {

// Hands the formatted texts on to `sink`, up to `limit` hits.
SlotTaker FormattedTaker(long long limit, const TextSink& sink) {
  return [limit, &sink, gathered = std::vector<std::string_view>()](
             std::span<Slot* const> slots, ParallelSearchResult& result) mutable {
    std::vector<std::string_view>& pieces = gathered;
    pieces.clear();
    long long hits = 0;
    for (std::size_t i = 0; i < slots.size() && (limit <= 0 || result.hits + hits < limit); ++i) {
      const Text& text = slots[i]->formatted;
      std::size_t count = text.ends.size();
      if (count == 0) continue;
      if (limit > 0)
        count = static_cast<std::size_t>(std::min<long long>(static_cast<long long>(count), limit - result.hits - hits));
      hits += static_cast<long long>(count);
      // The text up to the end of the last hit handed on.
      std::size_t left = text.ends[count - 1];
      for (const Text::Piece& piece : text.pieces) {
        if (left == 0) break;
        const std::size_t length = std::min(left, piece.length);
        if (length > 0) pieces.push_back(std::string_view(piece.chunk->data + piece.offset, length));
        left -= length;
      }
    }
    if (hits == 0) return true;
    result.hits += hits;
    if (!sink(pieces, hits)) return false;
    return limit <= 0 || result.hits < limit;
  };
}

}  // namespace

ParallelSearchResult SearchViewsFormatted(const std::vector<const CatalogueView*>& views,
                                          const SearchCriteria& criteria, int tapeIndex, const HitFilter& filter,
                                          const HitFormatter& format, long long limit, const TextSink& sink,
                                          SearchPool pool) {
  return Search(ViewsFeed(views, criteria, tapeIndex), views, criteria, filter, &format,
                FormattedTaker(limit, sink), pool);
}

ParallelSearchResult SearchWalkingFormatted(CatalogueView& view, const SearchCriteria& criteria, int tapeIndex,
                                            const HitFilter& filter, const HitFormatter& format, long long limit,
                                            const std::function<void()>& starting, const TextSink& sink,
                                            bool early, SearchPool pool) {
  const std::vector<const CatalogueView*> views = {&view};
  const Feed walk = [&](const std::function<void(const VolumeWork&)>& add) {
    return view.Walk([&](int t, int v) {
      if (!(criteria.flags & kAllTapes) && t != tapeIndex) return;
      add({0, t, v, t, view.tape(t).volumes + v});
    });
  };
  return Search(walk, views, criteria, filter, &format, FormattedTaker(limit, sink), pool, &starting, early);
}
