// The fast search against a plain one written from the search's own steps
// (every entry unpacked, names as strings), on generated catalogues: row for
// row and count for count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/tests/catalogue_builder.h"
#include "catalogue_search/catalogue_search.h"

namespace {

using namespace testing_catalogue;

// The reference for the fast search. It shares neither the filter, the compact dates nor the
// shortcut at the last hit: each hit walks back through the table by itself. Keep it that way, or
// an error common to both goes unseen. `rows` must hold at least `capacity` rows.
SearchOutcome PlainSearch(const SearchCriteria& c, int tapeIndex, std::vector<SearchRow>& rows, int capacity) {
  SearchOutcome out{0, 0, false};
  if (tapeCount == 0) return out;
  // At most 11 characters count, terminated or not. An empty text is found at position 0 of every
  // name, so it passes them all.
  const std::string text(c.text, strnlen(c.text, 11));
  // Sorts as the dates do: 15 June 1995 gives 1995 * 65536 + 6 * 256 + 15 = 130745871. A day has
  // eight bits here, so day 32 still sorts after the 31st and before the next month.
  const std::uint32_t searchKey = static_cast<std::uint32_t>(c.year) * 65536u + c.month * 256u + c.day;
  int first = 0, last = tapeCount;
  if (!(c.flags & kAllTapes)) {
    if (tapeIndex < 0 || tapeIndex >= tapeCount) return out;
    first = tapeIndex;
    last = tapeIndex + 1;
  }
  for (int t = first; t < last; ++t) {
    const VolumeRecord* volumes = tapeTable[t].volumes;
    for (int j = 0; j < tapeTable[t].volumeCount; ++j) {
      const DirFileRecord* entries = volumes[j].entries;
      for (int k = 0; entries != nullptr && k < volumes[j].entryCount; ++k) {
        DirFileFields f;
        UnpackEntry(entries[k], f);
        bool date = true;
        if (c.flags & kDateSearch) {
          const std::uint32_t key = (f.year + 1900u) * 65536u + f.month * 256u + f.day;
          // Month 0 fails whatever the direction bits say. The bits may be combined, and with none
          // of them set a date search passes nothing.
          date = f.month != 0 && (((c.flags & kDateBefore) && key < searchKey) ||
                                  ((c.flags & kDateOn) && key == searchKey) ||
                                  ((c.flags & kDateAfter) && key > searchKey));
        }
        // All 12 characters are searched, padding included, so a text that ends in a blank can
        // match the end of a shorter name.
        const bool name = !(c.flags & kNameSearch) || std::string_view(f.name, 12).find(text) != std::string_view::npos;
        if ((!(c.flags & kIncludeDirs) && f.isDir) || !date || !name) continue;
        // Levels 0 and 1 both take one row; level 4 takes four.
        const int level = f.level, size = std::max(level, 1);
        // Tested before anything is counted or written, so the hit that does not fit leaves no
        // trace except arrayFull, and the whole search ends.
        if (out.rowCount + size > capacity) {
          out.arrayFull = true;
          return out;
        }
        ++out.hitCount;
        const int base = out.rowCount;
        auto row = [&](int level, const DirFileRecord* entry) {
          return SearchRow{static_cast<std::int16_t>(t), static_cast<std::int16_t>(j),
                           static_cast<std::uint8_t>(level), entry};
        };
        // Rows for the levels above the hit start without an entry; the walk back fills those it
        // finds. For a hit at level 4 these are levels 1, 2 and 3.
        for (int r = 1; r < size; ++r) rows[base + r - 1] = row(r, nullptr);
        rows[base + size - 1] = row(level, entries + k);
        // Only an entry at a lower level than the last one found is an ancestor. Behind levels 1,
        // 2, 2 a hit at level 4 takes the nearer level-2 entry, passes over the other, then takes
        // level 1; the level-3 row keeps its null entry.
        for (int d = k - 1, wanted = level; d >= 0 && wanted > 1; --d) {
          DirFileFields g;
          UnpackEntry(entries[d], g);
          if (g.level == 0) break;
          if (g.level < wanted) {
            wanted = g.level;
            rows[base + wanted - 1] = row(wanted, entries + d);
          }
        }
        out.rowCount += size;
      }
    }
  }
  return out;
}

// Few characters, so that short random texts often occur in random names. A name's [ is folded to
// { when packed, so both meet in one code.
const char kAlphabet[] = "AB.{`}~_ [C";

// Entries() fills names_ and dates_, and Text() and Date() draw from them, so call it first if
// searches are to aim at real entries. With nothing kept, both fall back to random values. A fixed
// seed repeats the same run in one build.
class Generator {
 public:
  explicit Generator(unsigned seed) : random_(seed) {}
  // Both ends are included.
  int Int(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  std::string Name() {
    std::string name;
    // Subtracting 2 leaves out the string's terminator: 12 bytes, last index 10.
    for (int n = Int(1, 12); n > 0; --n) name += kAlphabet[Int(0, sizeof kAlphabet - 2)];
    return name;
  }

  // Random levels with jumps up and back and level 0; a quarter undated.
  // The names and dates are kept for the texts and dates searched.
  std::vector<DirFileFields> Entries() {
    std::vector<DirFileFields> entries;
    int level = 1;
    // Up to 40 entries, so both the groups of eight and the rest tested singly come up: 37 entries
    // make four groups and five singles. Zero gives an empty volume.
    for (int n = Int(0, 40); n > 0; --n) {
      const int step = Int(0, 9);
      // Of ten steps, three stay, two go one deeper, one jumps two to four deeper and so skips
      // levels, one goes to level 0, where a walk back must stop, and three return to level 1, 2
      // or 3.
      level = step < 3 ? level : step < 5 ? level + 1 : step == 5 ? level + Int(2, 4) : step == 6 ? 0 : Int(1, 3);
      // Bounds the largest block at 31 rows.
      level = std::min(level, 31);
      names_.push_back(Name());
      const bool dated = Int(0, 3) != 0;
      // The compiler chooses the order in which these arguments draw their numbers, so another
      // compiler may build other catalogues from the same seed.
      entries.push_back(Entry(names_.back().c_str(), level, Int(0, 2) == 0, 1, dated ? Int(1, 12) : 0,
                              Int(0, 31), Int(50, 113), Int(1, 12), Int(0, 59), Int(0, 1)));
      if (dated) dates_.push_back(entries.back());
    }
    return entries;
  }

  // Called for each new catalogue, so that texts and dates are not taken from entries already
  // deleted.
  void Forget() { names_.clear(), dates_.clear(); }

  // A text from a name (unpacked, so folded like the dialog folds) or drawn
  // at random, now and then with a character no name holds.
  std::string Text() {
    const int length = Int(0, 11);
    std::string text;
    if (!names_.empty() && Int(0, 1) == 0) {
      std::string name = names_[Int(0, static_cast<int>(names_.size()) - 1)];
      // Padded to the full width, so that a text cut from the end can run into the blanks.
      name.resize(12, ' ');
      for (char& ch : name) ch = ch == '[' ? '{' : ch;
      // Keeps the cut inside the 12 characters: a text of 11 can start only at 0 or 1.
      const int start = Int(0, 12 - std::min(length, 12));
      text = name.substr(start, length);
    } else {
      // The text is not folded, so a [ or a lower-case letter in it must make the search find
      // nothing.
      for (int i = 0; i < length; ++i) text += Int(0, 30) == 0 ? "[a^"[Int(0, 2)] : kAlphabet[Int(0, 9)];
    }
    return text;
  }

  // A search date: at random, or an entry's date, the day before or after
  // it, or day 32 of the month before (which no date matches).
  void Date(SearchCriteria& criteria) {
    // Goes beyond the years 1950 to 2013 that the compact key can hold, and beyond real months and
    // days, so the plan must also cope with dates it cannot pack.
    criteria.year = static_cast<std::int16_t>(Int(1948, 2015));
    criteria.month = static_cast<std::uint8_t>(Int(0, 13));
    criteria.day = static_cast<std::uint8_t>(Int(0, 32));
    if (dates_.empty() || Int(0, 2) == 0) return;
    const DirFileFields& f = dates_[Int(0, static_cast<int>(dates_.size()) - 1)];
    // 0 keeps the entry's day, 1 takes the day after, 2 the day before, and 3 day 32 of the month
    // before.
    const int shift = Int(0, 3);
    criteria.year = static_cast<std::int16_t>(1900 + f.year);
    criteria.month = static_cast<std::uint8_t>(f.month - (shift == 3));
    // Day 32 does not fit the compact key's five bits. Packed unchecked, 32 February would give 2
    // * 32 + 32 = 96, the key of day 0 in March, which Entries() does generate; the plain search
    // keeps the two apart.
    criteria.day = static_cast<std::uint8_t>(shift == 3 ? 32 : f.day + (shift == 1) - (shift == 2));
  }

 private:
  std::mt19937 random_;
  std::vector<std::string> names_;
  std::vector<DirFileFields> dates_;
};

class SearchDifferential : public testing::Test {
 protected:
  void TearDown() override { DeleteAllTapes(); }
};

TEST_F(SearchDifferential, SameRowsAsThePlainSearch) {
  Generator gen(20241222);
  constexpr std::uint8_t kBits[] = {kNameSearch, kDateSearch, kDateBefore, kDateOn, kDateAfter, kIncludeDirs};
  const SearchRow untouched{-9, -9, 99, nullptr};
  // Both arrays are reused by all searches, and one row lies beyond the largest capacity.
  std::vector<SearchRow> want(kSearchArrayRows + 1, untouched), got(kSearchArrayRows + 1, untouched);
  std::size_t compared = 0;  // rows that may have been written by the last search
  for (int round = 0; round < 400; ++round) {
    gen.Forget();
    for (int t = gen.Int(0, 3); t > 0; --t) {
      std::vector<VolumeShape> volumes;
      for (int v = gen.Int(0, 3); v > 0; --v) volumes.push_back({"V", 0, gen.Entries()});
      AddTape("T", "", volumes);
    }
    for (int search = 0; search < 64; ++search) {
      SearchCriteria criteria{};
      // The six low bits of `search` choose the flags, so every round runs all 64 combinations,
      // odd ones such as a direction without kDateSearch included.
      for (int b = 0; b < 6; ++b)
        if (search & (1 << b)) criteria.flags |= kBits[b];
      if (gen.Int(0, 3) != 0) criteria.flags |= kAllTapes;
      const std::string text = gen.Text();
      std::memcpy(criteria.text, text.c_str(), text.size() + 1);
      gen.Date(criteria);
      // Both ends, -1 and tapeCount, lie outside the table; they matter when kAllTapes is not set.
      const int tapeIndex = gen.Int(-1, tapeCount);
      // In a third of the searches a small array makes the full case common.
      const int capacity = gen.Int(0, 2) == 0 ? gen.Int(0, 30) : kSearchArrayRows;

      // Resets only the rows the last search may have changed, which its comparison has covered.
      std::fill_n(want.begin(), compared, untouched);
      std::fill_n(got.begin(), compared, untouched);
      const SearchOutcome plain = PlainSearch(criteria, tapeIndex, want, capacity);
      NoProgress progress;
      const SearchOutcome fast = SearchTables(criteria, tapeIndex, got.data(), capacity, progress);

      SCOPED_TRACE("round " + std::to_string(round) + " flags " + std::to_string(criteria.flags) + " text '" +
                   text + "' capacity " + std::to_string(capacity));
      // The row counts must agree before the rows are compared, as the loop takes its length from
      // the plain search alone.
      ASSERT_EQ(fast.rowCount, plain.rowCount);
      ASSERT_EQ(fast.hitCount, plain.hitCount);
      ASSERT_EQ(fast.arrayFull, plain.arrayFull);
      // The rows in use and a few past them, which must be untouched.
      compared = std::min(got.size(), static_cast<std::size_t>(plain.rowCount) + 32);
      // The 32 rows past the end are more than the largest block, so a block written for a hit
      // that did not fit shows up.
      for (std::size_t r = 0; r < compared; ++r) {
        ASSERT_EQ(got[r].tapeIndex, want[r].tapeIndex) << "row " << r;
        ASSERT_EQ(got[r].volumeIndex, want[r].volumeIndex) << "row " << r;
        ASSERT_EQ(got[r].level, want[r].level) << "row " << r;
        ASSERT_EQ(got[r].entry, want[r].entry) << "row " << r;
      }
    }
    DeleteAllTapes();
  }
}

// Volume by volume, the per-volume search gives what the whole search gives.
TEST_F(SearchDifferential, VolumeByVolume) {
  Generator gen(7);
  std::vector<VolumeShape> volumes;
  for (int v = 0; v < 30; ++v) volumes.push_back({"V", 0, gen.Entries()});
  AddTape("T", "", volumes);
  for (const char* text : {"A", "B.", "{`}", "A B", "AB.{`}~_"}) {
    SearchCriteria criteria{};
    criteria.flags = kNameSearch | kAllTapes | kIncludeDirs;
    std::strcpy(criteria.text, text);
    std::vector<SearchRow> whole(kSearchArrayRows), parts(kSearchArrayRows);
    NoProgress progress;
    const SearchOutcome all = SearchTables(criteria, 0, whole.data(), kSearchArrayRows, progress);
    // Carried through all the calls: each volume adds its rows behind those of the one before, so
    // `parts` fills up just as `whole` does.
    SearchOutcome byVolume{0, 0, false};
    const VolumeRecord* table = tapeTable[0].volumes;
    // Here each volume is its own sample for Plan, while SearchTables plans once from the first
    // volume with a table. The filter chosen may differ; the rows must not.
    for (int v = 0; v < tapeTable[0].volumeCount; ++v)
      ASSERT_TRUE(SearchVolumeEntries(criteria, table[v].entries, table[v].entryCount, 0, v, parts.data(),
                                      kSearchArrayRows, byVolume));
    ASSERT_EQ(byVolume.rowCount, all.rowCount) << text;
    EXPECT_EQ(byVolume.hitCount, all.hitCount) << text;
    for (int r = 0; r < all.rowCount; ++r) {
      EXPECT_EQ(parts[r].volumeIndex, whole[r].volumeIndex);
      EXPECT_EQ(parts[r].entry, whole[r].entry);
    }
  }
}

}  // namespace
