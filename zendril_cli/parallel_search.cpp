// The search over the views, volume by volume on a pool of threads.
//
// Threads take runs of consecutive volumes (about 2 MB of entries, so that
// no two threads fault in pages under the same page table) from a shared
// counter, search each volume of the run and leave the run's hits in the
// run's slot; the caller's thread hands the slots' hits to the sink in
// order. A thread waits before it takes more while the hits not yet handed
// on hold many rows, so that a search with many hits holds only a few runs'
// rows at a time.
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
// About this many bytes of texts, of at most this many runs, go to the sink
// at once.
constexpr std::size_t kGatheredBytes = std::size_t{2} << 20;
constexpr std::size_t kMostGatheredRuns = 256;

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
  ChunkPool() = default;
  ChunkPool(const ChunkPool&) = delete;
  ChunkPool& operator=(const ChunkPool&) = delete;
  ~ChunkPool() {
    for (Chunk& chunk : chunks_) ::munmap(chunk.data, kChunkBytes);
  }

  // A chunk with one user.
  Chunk* Take() {
    if (free_.empty()) free_.push_back(&chunks_.emplace_back(Chunk{New()}));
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
  static char* New() {
    void* mapped = ::mmap(nullptr, 2 * kChunkBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto at = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (at + kChunkBytes - 1) & ~(kChunkBytes - 1);
    if (aligned > at) ::munmap(mapped, aligned - at);
    if (aligned + kChunkBytes < at + 2 * kChunkBytes)
      ::munmap(reinterpret_cast<void*>(aligned + kChunkBytes), at + 2 * kChunkBytes - aligned - kChunkBytes);
    ::madvise(reinterpret_cast<void*>(aligned), kChunkBytes, MADV_HUGEPAGE);
    return reinterpret_cast<char*>(aligned);
  }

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
  std::vector<int> blockEnds;          // the end of each hit's block in rows
  std::vector<std::size_t> blockWork;  // the volume (in the work) of each hit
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

// Searches volume work[index] into `slot`: all its hits' blocks (through
// `scratch`, grown as needed), less those that the filter refuses.
void SearchVolume(const SearchCriteria& criteria, const HitFilter& filter, const HitFormatter* format,
                  const std::vector<VolumeWork>& allWork, std::size_t index, std::vector<SearchRow>& scratch,
                  TextWriter& writer, Slot& slot) {
  const VolumeWork& work = allWork[index];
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
        slot.blockWork.push_back(index);
      }
    }
    r = end;
  }
  if (format != nullptr) slot.held = slot.formatted.size;
}

// Hands the hits of the searched runs first to end - 1 on; false when that
// ends the search.
using SlotTaker = std::function<bool(const std::vector<VolumeWork>& work, std::vector<Slot>& slots, std::size_t first,
                                     std::size_t end, ParallelSearchResult& result)>;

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
  // Rows, or bytes of output when formatted.
  const std::size_t heldLimit = std::max<std::size_t>(1, format != nullptr ? pool.heldText : pool.heldRows);
  std::vector<Slot> slots(runs);
  std::mutex mutex;
  std::condition_variable runDone, roomMade;
  // All under the mutex.
  std::size_t nextRun = 0;  // the first run not yet taken
  std::size_t pending = 0;  // what the runs searched but not handed on hold, as heldLimit counts
  std::size_t awaited = 0;  // the run the caller's thread waits for
  int roomWaiters = 0;      // threads waiting for room
  bool stop = false;
  ChunkPool chunks;

  auto worker = [&] {
    std::vector<SearchRow> scratch(1024);
    TextWriter writer(chunks, mutex);
    for (;;) {
      std::size_t run = 0;
      {
        // A run is taken only when there is room, so that every run taken
        // is being searched: the awaited run is taken whatever it costs.
        std::unique_lock<std::mutex> lock(mutex);
        ++roomWaiters;
        roomMade.wait(lock, [&] { return stop || pending < heldLimit || nextRun <= awaited; });
        --roomWaiters;
        if (stop || nextRun >= runs) return;
        run = nextRun++;
        if (format != nullptr) writer.Start(slots[run]);
      }
      Slot& slot = slots[run];
      for (std::size_t i = runStart[run]; i < runStart[run + 1]; ++i)
        SearchVolume(criteria, filter, format, work, i, scratch, writer, slot);
      if (format != nullptr) {
        const VolumeWork& first = work[runStart[run]];
        const VolumeWork& last = work[runStart[run + 1] - 1];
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
  std::vector<std::thread> workers;
  workers.reserve(static_cast<std::size_t>(threads));
  for (int n = 0; n < threads; ++n) workers.emplace_back(worker);

  for (std::size_t run = 0; run < runs && !result.stopped;) {
    // The awaited run, and when formatted those searched after it.
    std::size_t end = run + 1;
    {
      std::unique_lock<std::mutex> lock(mutex);
      awaited = run;
      if (roomWaiters > 0) roomMade.notify_all();
      runDone.wait(lock, [&] { return slots[run].done; });
      if (format != nullptr)
        for (std::size_t bytes = slots[run].held;
             end < runs && end - run < kMostGatheredRuns && bytes < kGatheredBytes && slots[end].done; ++end)
          bytes += slots[end].held;
    }
    if (!take(work, slots, run, end, result)) result.stopped = true;
    std::lock_guard<std::mutex> lock(mutex);
    const bool wasFull = pending >= heldLimit;
    for (; run < end; ++run) {
      Slot& slot = slots[run];
      pending -= slot.held;
      std::vector<SearchRow>().swap(slot.rows);
      std::vector<int>().swap(slot.blockEnds);
      std::vector<std::size_t>().swap(slot.blockWork);
      for (const Text::Piece& piece : slot.formatted.pieces) chunks.Drop(piece.chunk);
      slot.formatted = Text{};
    }
    if (result.stopped) stop = true;
    if (roomWaiters > 0 && (stop || (wasFull && pending < heldLimit))) roomMade.notify_all();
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
      [&](const std::vector<VolumeWork>& work, std::vector<Slot>& slots, std::size_t first, std::size_t end,
          ParallelSearchResult& result) {
        for (std::size_t run = first; run < end; ++run) {
          const Slot& slot = slots[run];
          int begin = 0;
          for (std::size_t b = 0; b < slot.blockEnds.size(); ++b) {
            const VolumeWork& w = work[slot.blockWork[b]];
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

ParallelSearchResult SearchViewsFormatted(const std::vector<const CatalogueView*>& views,
                                          const SearchCriteria& criteria, int tapeIndex, const HitFilter& filter,
                                          const HitFormatter& format, long long limit, const TextSink& sink,
                                          SearchPool pool) {
  std::vector<std::string_view> gathered;
  return Search(
      views, criteria, tapeIndex, filter, &format,
      [&](const std::vector<VolumeWork>&, std::vector<Slot>& slots, std::size_t first, std::size_t end,
          ParallelSearchResult& result) {
        std::vector<std::string_view>& pieces = gathered;
        pieces.clear();
        long long hits = 0;
        for (std::size_t i = first; i < end && (limit <= 0 || result.hits + hits < limit); ++i) {
          const Text& text = slots[i].formatted;
          std::size_t count = text.ends.size();
          if (count == 0) continue;
          if (limit > 0)
            count = static_cast<std::size_t>(
                std::min<long long>(static_cast<long long>(count), limit - result.hits - hits));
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
      },
      pool);
}
