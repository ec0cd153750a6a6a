// Candidates for copies through two bit tables, and paths by a forward pass.
#include "zendril_cli/duplicate_files.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <thread>

#include "catalogue/entry_format.h"
#include "catalogue/entry_packing.h"
#include "zendril_cli/search_request.h"

namespace zendril_cli {
namespace {

Copy CopyOf(const DirFileRecord& record, std::uint32_t volume, int entry) {
  Copy copy{record.size, 0, {}, volume, static_cast<std::uint16_t>(entry)};
  const std::uint32_t stamp = record.stamp;
  if ((stamp >> 28) != 0) copy.when = (stamp >> 7) << 1 | ((stamp >> 1) & 1u);
  std::memcpy(copy.name, record.packedName, sizeof copy.name);
  return copy;
}

std::uint64_t Mix(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

std::uint64_t KeyHash(std::uint32_t size, std::uint32_t when, const std::uint8_t (&packedName)[9]) {
  std::uint64_t name = 0;
  std::memcpy(&name, packedName, 8);
  const std::uint64_t key = (std::uint64_t{size} << 32 | when) * 0x9e3779b97f4a7c15ULL;
  return Mix(key ^ (name + packedName[8]) * 0xc2b2ae3d27d4eb4fULL);
}

// The hash of a file's name, size, date and time, from its record.
std::uint64_t KeyHash(const DirFileRecord& record) {
  const std::uint32_t stamp = record.stamp;
  const std::uint32_t when = (stamp >> 28) != 0 ? (stamp >> 7) << 1 | ((stamp >> 1) & 1u) : 0;
  return KeyHash(record.size, when, record.packedName);
}

bool Before(const Copy& a, const Copy& b) {
  if (a.size != b.size) return a.size > b.size;
  if (const int n = std::memcmp(a.name, b.name, sizeof a.name)) return n < 0;
  if (a.when != b.when) return a.when < b.when;
  if (a.volume != b.volume) return a.volume < b.volume;
  return a.entry < b.entry;
}

// One bit for each of 2^bits hash values, set from several threads at once.
// The table is far larger than the caches: it lies in huge pages where the
// system has them, and the callers look their bits up a batch at a time,
// each batch's words fetched ahead.
class BitTable {
 public:
  explicit BitTable(int bits) : mask_((std::uint64_t{1} << bits) - 1), bytes_(((mask_ >> 6) + 1) * 8) {
    void* block = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    ::madvise(block, bytes_, MADV_HUGEPAGE);
    words_ = static_cast<std::atomic<std::uint64_t>*>(block);  // zero-filled by the system
  }
  ~BitTable() { ::munmap(words_, bytes_); }
  BitTable(const BitTable&) = delete;
  BitTable& operator=(const BitTable&) = delete;

  void Prefetch(std::uint64_t hash) const { __builtin_prefetch(&words_[(hash & mask_) >> 6]); }
  // Sets the bit of `hash`; whether it was set before.
  bool Set(std::uint64_t hash) {
    const std::uint64_t at = hash & mask_, bit = std::uint64_t{1} << (at & 63);
    return (words_[at >> 6].fetch_or(bit, std::memory_order_relaxed) & bit) != 0;
  }
  bool Has(std::uint64_t hash) const {
    const std::uint64_t at = hash & mask_;
    return (words_[at >> 6].load(std::memory_order_relaxed) >> (at & 63) & 1) != 0;
  }

 private:
  std::uint64_t mask_;
  std::size_t bytes_;
  std::atomic<std::uint64_t>* words_ = nullptr;
};

// Calls each(index, thread) for every index below `volumes`, on `threads` threads.
template <typename Each>
void ForEachVolume(std::size_t volumes, std::size_t threads, Each each) {
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (std::size_t n = 0; n < threads; ++n)
    workers.emplace_back([&, n] {
      for (std::size_t v; (v = next.fetch_add(1)) < volumes;) each(v, n);
    });
  for (std::thread& worker : workers) worker.join();
}

}  // namespace

bool SameFile(const Copy& a, const Copy& b) {
  return a.size == b.size && a.when == b.when && std::memcmp(a.name, b.name, sizeof a.name) == 0;
}

std::vector<Copy> CopyCandidates(const std::vector<VolumeEntries>& volumes, std::uint64_t minSize,
                                 std::size_t threads) {
  std::uint64_t entries = 0;
  for (const VolumeEntries& v : volumes) entries += static_cast<std::uint64_t>(v.count);
  // Sixteen bits a file or more: one file in sixteen seems to have a copy.
  int bits = 16;
  while (bits < 40 && (std::uint64_t{1} << bits) < 16 * entries) ++bits;
  threads = std::max<std::size_t>(1, std::min(threads, volumes.size()));
  // Calls file(entry, hash) for each file of volume v, a batch at a time,
  // after `ahead(hash)` for every file of the batch.
  auto eachFile = [&](std::size_t v, auto&& ahead, auto&& file) {
    const DirFileRecord* records = volumes[v].entries;
    const int count = records == nullptr ? 0 : volumes[v].count;
    constexpr int kBatch = 32;
    int files[kBatch];
    std::uint64_t hashes[kBatch];
    for (int k = 0; k < count;) {
      int n = 0;
      for (; k < count && n < kBatch; ++k) {
        const DirFileRecord& record = records[k];
        if ((record.stamp & 1u) != 0 || record.size < minSize) continue;  // directories are no copies
        files[n] = k;
        hashes[n] = KeyHash(record);
        ahead(hashes[n]);
        ++n;
      }
      for (int i = 0; i < n; ++i) file(files[i], hashes[i]);
    }
  };
  // First pass: the keys seen, and those seen twice.
  BitTable seen(bits), twice(bits);
  ForEachVolume(volumes.size(), threads, [&](std::size_t v, std::size_t) {
    eachFile(
        v, [&](std::uint64_t hash) { seen.Prefetch(hash); },
        [&](int, std::uint64_t hash) {
          if (seen.Has(hash) || seen.Set(hash)) twice.Set(hash);
        });
  });
  // Second pass: the files whose keys were seen twice, each volume's in its slot.
  std::vector<std::vector<Copy>> found(volumes.size());
  ForEachVolume(volumes.size(), threads, [&](std::size_t v, std::size_t) {
    eachFile(
        v, [&](std::uint64_t hash) { twice.Prefetch(hash); },
        [&](int k, std::uint64_t hash) {
          if (twice.Has(hash)) found[v].push_back(CopyOf(volumes[v].entries[k], static_cast<std::uint32_t>(v), k));
        });
  });
  // Into buckets by hash, so that the copies of a file share one, laid out
  // one after the other in the result; each bucket sorted on its own thread.
  const std::size_t buckets = threads * 4;
  auto bucketOf = [&](const Copy& copy) { return KeyHash(copy.size, copy.when, copy.name) % buckets; };
  std::vector<std::size_t> start(buckets + 1, 0);
  for (const std::vector<Copy>& some : found)
    for (const Copy& copy : some) ++start[bucketOf(copy) + 1];
  for (std::size_t b = 0; b < buckets; ++b) start[b + 1] += start[b];
  std::vector<Copy> candidates(start[buckets]);
  std::vector<std::size_t> end(start.begin(), start.end() - 1);
  for (std::vector<Copy>& some : found) {
    for (const Copy& copy : some) candidates[end[bucketOf(copy)]++] = copy;
    std::vector<Copy>().swap(some);
  }
  ForEachVolume(buckets, threads, [&](std::size_t b, std::size_t) {
    std::sort(candidates.begin() + static_cast<std::ptrdiff_t>(start[b]),
              candidates.begin() + static_cast<std::ptrdiff_t>(start[b + 1]), Before);
  });
  return candidates;
}

std::vector<std::string> EntryPaths(const DirFileRecord* entries, int count, const std::vector<int>& wanted) {
  std::vector<std::string> paths;
  paths.reserve(wanted.size());
  constexpr int kLevels = 32;
  int last[kLevels];  // the last entry passed at each level; -1 none yet
  std::fill(last, last + kLevels, -1);
  std::size_t next = 0;
  for (int k = 0; k < count && next < wanted.size(); ++k) {
    const int level = static_cast<int>(entries[k].stamp >> entry_format::kLevel.shift & entry_format::kLevel.Mask());
    if (k == wanted[next]) {
      // The nearest entry before of each lower level in turn, up to one of
      // level 0, as the walk back finds them.
      std::vector<int> chain(static_cast<std::size_t>(std::max(level, 1)), -1);
      chain.back() = k;
      for (int below = level; below > 1;) {
        int nearest = -1, at = 0;
        for (int l = 0; l < below; ++l)
          if (last[l] > nearest) nearest = last[l], at = l;
        if (nearest < 0 || at == 0) break;
        chain[static_cast<std::size_t>(at - 1)] = nearest;
        below = at;
      }
      std::string path;
      for (const int e : chain) {
        path += '\\';
        if (e < 0) {
          path += '?';
          continue;
        }
        DirFileFields fields;
        UnpackEntry(entries[e], fields);
        path += ShownName(fields);
      }
      while (next < wanted.size() && wanted[next] == k) {
        paths.push_back(path);
        ++next;
      }
    }
    last[level] = k;
  }
  return paths;
}

}  // namespace zendril_cli
