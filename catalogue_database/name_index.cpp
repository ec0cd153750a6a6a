// The name index: trigram -> the blocks of entries whose folded names hold
// it, one row per trigram and run of blocks, written with each tape.
#include "catalogue_database/name_index.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>

#include "catalogue_database/sqlite_statement.h"

namespace catalogue_database {
namespace {

// A row's blocks: a list of the gaps between them, or a bitmap, whichever
// is smaller (a trigram in nearly every block costs a bit each).
enum : unsigned char { kGaps = 0, kBitmap = 1 };

// The most bytes of a row's blocks: a row of the WITHOUT ROWID table that
// stays under a quarter of a page is kept whole in its page, not spilled
// into overflow pages, which would be mostly empty.
constexpr size_t kMostBytes = 800;

size_t VarintSize(uint64_t value) {
  size_t size = 1;
  for (; value >= 0x80; value >>= 7) ++size;
  return size;
}

size_t BitmapBytes(uint16_t first, uint16_t last) { return 1 + (last - first) / 8 + 1; }

void PutVarint(std::string& out, uint64_t value) {
  while (value >= 0x80) {
    out += static_cast<char>(value | 0x80);
    value >>= 7;
  }
  out += static_cast<char>(value);
}

uint32_t Trigram(const std::string& folded, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(folded[at])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(folded[at + 1])) << 8 |
         static_cast<unsigned char>(folded[at + 2]);
}

// The postings of one run of at most `rowBlocks` blocks from `base`.
class Postings {
 public:
  Postings(sqlite3* db, int64_t rowBlocks)
      : rowBlocks_(rowBlocks),
        insert_(db, "INSERT OR REPLACE INTO name_index(trigram, first_block, blocks) VALUES(?1, ?2, ?3)") {}
  bool ok() const { return insert_.ok(); }

  // Whether `block` belongs in the run held now.
  bool Holds(int64_t block) const { return block - base_ < rowBlocks_; }
  // The trigrams of one block of the run (any order, repeated).
  void AddBlock(int64_t block, std::vector<uint32_t>& trigrams) {
    std::sort(trigrams.begin(), trigrams.end());
    trigrams.erase(std::unique(trigrams.begin(), trigrams.end()), trigrams.end());
    for (uint32_t trigram : trigrams) lists_[trigram].push_back(static_cast<uint16_t>(block - base_));
  }
  // Writes what it holds, in the table's order (so that its pages fill as
  // they are appended to); `next` is the block the next run starts at.
  bool Flush(int64_t next) {
    std::vector<uint32_t> order;
    order.reserve(lists_.size());
    for (const auto& list : lists_) order.push_back(list.first);
    std::sort(order.begin(), order.end());
    std::string blob;
    for (uint32_t trigram : order) {
      const std::vector<uint16_t>& blocks = lists_[trigram];
      // Pieces of at most kMostBytes, each as a list of gaps or a bitmap.
      for (size_t from = 0, to; from < blocks.size(); from = to) {
        size_t gapBytes = 1;
        for (to = from + 1; to < blocks.size(); ++to) {
          const size_t gap = VarintSize(blocks[to] - blocks[to - 1]);
          if (std::min(gapBytes + gap, BitmapBytes(blocks[from], blocks[to])) > kMostBytes) break;
          gapBytes += gap;
        }
        const uint16_t first = blocks[from];
        if (BitmapBytes(first, blocks[to - 1]) < gapBytes) {
          blob.assign(BitmapBytes(first, blocks[to - 1]), '\0');
          blob[0] = static_cast<char>(kBitmap);
          for (size_t i = from; i < to; ++i)
            blob[1 + (blocks[i] - first) / 8] |= static_cast<char>(1 << ((blocks[i] - first) % 8));
        } else {
          blob.assign(1, static_cast<char>(kGaps));
          for (size_t i = from + 1; i < to; ++i) PutVarint(blob, blocks[i] - blocks[i - 1]);
        }
        insert_.Reset();
        insert_.BindInt(1, trigram);
        insert_.BindInt(2, base_ + first);
        sqlite3_bind_blob(insert_.get(), 3, blob.data(), static_cast<int>(blob.size()), SQLITE_STATIC);
        if (insert_.Step() != SQLITE_DONE) return false;
      }
    }
    lists_.clear();
    base_ = next;
    return true;
  }
  void Start(int64_t base) { base_ = base; }

 private:
  int64_t rowBlocks_;
  Statement insert_;
  int64_t base_ = 0;
  std::unordered_map<uint32_t, std::vector<uint16_t>> lists_;  // trigram -> its blocks, from base_
};

}  // namespace

void FoldInto(std::string_view text, std::string& out) {
  // ASCII capitals by a table; then, only where there are any, the capitals
  // of Latin-1 in UTF-8 (0xC3 0x80 to 0xC3 0x9E, but for the multiplication
  // sign), read in pairs.
  static const auto kLower = [] {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c) table[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return table;
  }();
  const size_t size = text.size();
  out.resize(size);
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  auto* folded = reinterpret_cast<unsigned char*>(out.data());
  for (size_t i = 0; i < size; ++i) folded[i] = kLower[in[i]];
  if (size == 0 || std::memchr(in, 0xC3, size) == nullptr) return;
  for (size_t i = 0; i + 1 < size; ++i) {
    if (in[i] != 0xC3) continue;
    const unsigned char d = in[i + 1];
    folded[i + 1] = d >= 0x80 && d <= 0x9E && d != 0x97 ? static_cast<unsigned char>(d + 0x20) : d;
    ++i;
  }
}

bool WriteNameIndex(sqlite3* db, int64_t first, int64_t rowBlocks) {
  Statement names(db, "SELECT id, name FROM entries WHERE id >= ?1 ORDER BY id");
  Postings postings(db, std::min<int64_t>(rowBlocks, 65536));  // rows count blocks in 16 bits
  if (!names.ok() || !postings.ok()) return false;
  names.BindInt(1, first);
  std::string folded;
  std::vector<uint32_t> trigrams;
  int64_t block = -1;
  int rc;
  while ((rc = names.Step()) == SQLITE_ROW) {
    const int64_t entryBlock = (names.Int(0) - 1) / kBlockEntries;
    if (entryBlock != block) {
      if (block >= 0) postings.AddBlock(block, trigrams);
      trigrams.clear();
      if (block < 0) {
        postings.Start(entryBlock);
      } else if (!postings.Holds(entryBlock)) {
        if (!postings.Flush(entryBlock)) return false;
      }
      block = entryBlock;
    }
    FoldInto(names.Bytes(1), folded);
    for (size_t i = 0; i + 3 <= folded.size(); ++i) trigrams.push_back(Trigram(folded, i));
  }
  if (rc != SQLITE_DONE) return false;
  if (block >= 0) postings.AddBlock(block, trigrams);
  return postings.Flush(0);
}

bool CandidateBlocks(sqlite3* db, const std::vector<std::string>& folded, std::vector<uint64_t>& blocks) {
  blocks.clear();
  Statement last(db, "SELECT max(id) FROM entries");
  if (!last.ok() || last.Step() != SQLITE_ROW) return false;
  const int64_t count = last.Int(0) <= 0 ? 0 : (last.Int(0) - 1) / kBlockEntries + 1;
  const size_t words = static_cast<size_t>((count + 63) / 64);
  std::vector<uint32_t> trigrams;
  for (const std::string& text : folded)
    for (size_t i = 0; i + 3 <= text.size(); ++i) trigrams.push_back(Trigram(text, i));
  std::sort(trigrams.begin(), trigrams.end());
  trigrams.erase(std::unique(trigrams.begin(), trigrams.end()), trigrams.end());

  // The trigrams with the fewest rows first: the blocks left after them are
  // few, the rows of the others are decoded only where one of those blocks
  // lies, and the search ends when none is left. (In the order of their
  // values, a trigram in most names was decoded whole, bit by bit, before
  // a rare one emptied the set: milliseconds at 100 million entries.)
  std::vector<std::pair<int64_t, uint32_t>> bySize;
  {
    Statement size(db, "SELECT count(*) FROM name_index WHERE trigram = ?1");
    if (!size.ok()) return false;
    for (const uint32_t trigram : trigrams) {
      size.Reset();
      size.BindInt(1, trigram);
      if (size.Step() != SQLITE_ROW) return false;
      // A trigram in no name: no block can hold the text (and the set is
      // left empty, not a zero for each block, which at 100 million
      // entries would be fresh memory to fault in).
      if (size.Int(0) == 0) return true;
      bySize.emplace_back(size.Int(0), trigram);
    }
  }
  std::sort(bySize.begin(), bySize.end());

  Statement rows(db, "SELECT first_block, blocks FROM name_index WHERE trigram = ?1 ORDER BY first_block");
  if (!rows.ok()) return false;
  blocks.assign(words, 0);
  std::vector<uint64_t> these(words);
  // The words of `blocks` that may be other than 0: [low, high).
  size_t low = 0, high = words;
  const auto set = [&](int64_t b) {
    if (b >= 0 && b < count) these[static_cast<size_t>(b / 64)] |= uint64_t{1} << (b % 64);
  };
  // Calls `each` with every block of [from, to) still in `blocks`, while it
  // says to go on; false when it said to stop.
  const auto forEachLeft = [&](int64_t from, int64_t to, auto&& each) {
    from = std::max<int64_t>(from, static_cast<int64_t>(low) * 64);
    to = std::min<int64_t>(to, static_cast<int64_t>(high) * 64);
    for (int64_t b = from; b < to;) {
      const size_t w = static_cast<size_t>(b / 64);
      uint64_t bits = blocks[w] >> (b % 64);
      if (to - b < 64 - b % 64) bits &= (uint64_t{1} << (to - b)) - 1;
      for (; bits != 0; bits &= bits - 1)
        if (!each(b + __builtin_ctzll(bits))) return false;
      b = static_cast<int64_t>(w + 1) * 64;
    }
    return true;
  };
  // Whether a block of [from, to) is still in `blocks`.
  const auto anyIn = [&](int64_t from, int64_t to) { return !forEachLeft(from, to, [](int64_t) { return false; }); };
  // The blocks of the row from block `b` into `these`; of a bitmap after the
  // first trigram only those still in `blocks`, each a bit to test.
  const auto decode = [&](int64_t b, std::string_view blob, bool first) {
    if (blob.empty()) return;
    const auto* p = reinterpret_cast<const unsigned char*>(blob.data()) + 1;
    const auto* end = reinterpret_cast<const unsigned char*>(blob.data()) + blob.size();
    if (blob[0] == kBitmap && !first) {
      forEachLeft(b, b + (end - p) * 8, [&](int64_t c) {
        if (p[(c - b) / 8] >> ((c - b) % 8) & 1) set(c);
        return true;
      });
    } else if (blob[0] == kBitmap) {
      for (int64_t k = 0; p < end; ++p, k += 8)
        for (unsigned bits = *p; bits != 0; bits &= bits - 1) set(b + k + __builtin_ctz(bits));
    } else {
      set(b);
      while (p < end) {
        uint64_t gap = 0;
        for (int shift = 0; p < end; shift += 7) {
          const unsigned char c = *p++;
          if (shift < 64) gap |= static_cast<uint64_t>(c & 0x7F) << shift;
          if ((c & 0x80) == 0) break;
        }
        b += static_cast<int64_t>(gap);
        set(b);
      }
    }
  };
  std::string held;  // the row before, decoded once the next one says where it ends
  for (size_t t = 0; t < bySize.size(); ++t) {
    const bool first = t == 0;
    std::fill(these.begin() + static_cast<ptrdiff_t>(low), these.begin() + static_cast<ptrdiff_t>(high), 0);
    rows.Reset();
    rows.BindInt(1, bySize[t].second);
    int64_t heldBlock = -1;
    int rc;
    while ((rc = rows.Step()) == SQLITE_ROW) {
      const int64_t b = rows.Int(0);
      if (first) {
        decode(b, rows.Bytes(1), true);
        continue;
      }
      if (heldBlock >= 0 && anyIn(heldBlock, b)) decode(heldBlock, held, false);
      heldBlock = b;
      held.assign(rows.Bytes(1));
    }
    if (rc != SQLITE_DONE) return false;
    if (heldBlock >= 0 && anyIn(heldBlock, count)) decode(heldBlock, held, false);
    if (first) {
      blocks.swap(these);
    } else {
      for (size_t w = low; w < high; ++w) blocks[w] &= these[w];
    }
    while (low < high && blocks[low] == 0) ++low;
    while (high > low && blocks[high - 1] == 0) --high;
    if (low == high) break;
  }
  return true;
}

}  // namespace catalogue_database
