// The search of a catalogue database: the size, date, kind and tape tests
// in SQL, the text test (substring, wildcards or regular expression) here,
// and the restore list built from the hits.
#include <fnmatch.h>
#include <sched.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <regex>
#include <thread>
#include <unordered_map>

#include "catalogue_database/catalogue_database.h"
#include "catalogue_database/name_index.h"
#include "catalogue_database/sqlite_statement.h"

namespace catalogue_database {


struct TextTest::Impl {
  SearchCriteria::TextMatch match;
  std::string folded;  // the text or pattern, folded
  bool ascii = false;  // a substring of ASCII only
  std::regex regex;
  std::string scratch;  // the tested text, folded: kept so that a test allocates nothing
};

namespace {

const std::array<unsigned char, 256> kLowerAscii = [] {
  std::array<unsigned char, 256> table{};
  for (int c = 0; c < 256; ++c)
    table[static_cast<size_t>(c)] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return table;
}();

// Whether `folded`, of ASCII only, is in `text` with its ASCII letters
// folded: the same as in FoldCase(text), whose other folds (the second
// bytes of Latin-1 capitals) make no ASCII. Tested in place, as most names
// tested are no hit.
bool HoldsAscii(std::string_view text, std::string_view folded) {
  const size_t m = folded.size();
  if (m == 0) return true;
  if (text.size() < m) return false;
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  const auto* f = reinterpret_cast<const unsigned char*>(folded.data());
  const unsigned char first = f[0];
  const unsigned char other = first >= 'a' && first <= 'z' ? static_cast<unsigned char>(first - 32) : first;
  for (size_t i = 0, last = text.size() - m; i <= last; ++i) {
    if (t[i] != first && t[i] != other) continue;
    size_t j = 1;
    while (j < m && kLowerAscii[t[i + j]] == f[j]) ++j;
    if (j == m) return true;
  }
  return false;
}

}  // namespace

// U+00C0 to U+00DE, but for the multiplication sign: Latin-1's capitals.
std::string FoldCase(std::string_view text) {
  std::string folded;
  FoldInto(text, folded);
  return folded;
}

std::vector<std::string> GlobLiterals(std::string_view pattern) {
  // fnmatch reads the pattern up to a NUL.
  pattern = pattern.substr(0, pattern.find('\0'));
  std::vector<std::string> runs(1);
  for (size_t i = 0; i < pattern.size();) {
    const char c = pattern[i];
    if (c == '*' || c == '?') {
      runs.emplace_back();
      ++i;
      continue;
    }
    if (c == '\\') {
      // A backslash last matches nothing: no run needed beyond it.
      if (i + 1 == pattern.size()) break;
      runs.back() += pattern[i + 1];
      i += 2;
      continue;
    }
    if (c != '[') {
      runs.back() += c;
      ++i;
      continue;
    }
    // A bracket: its first member may be "]"; "^" negates it but with
    // POSIXLY_CORRECT set, where "[^]" would close at once.
    size_t end = i + 1;
    if (end < pattern.size() && pattern[end] == '!') {
      ++end;
    } else if (end < pattern.size() && pattern[end] == '^') {
      if (end + 1 < pattern.size() && pattern[end + 1] == ']') break;
      ++end;
    }
    bool sure = true, first = true;
    for (;; first = false) {
      if (end >= pattern.size()) {
        sure = false;  // not closed: fnmatch takes the "[" as itself
        break;
      }
      const char m = pattern[end];
      if (m == ']' && !first) break;
      if (m == '[' && end + 1 < pattern.size() &&
          (pattern[end + 1] == ':' || pattern[end + 1] == '=' || pattern[end + 1] == '.')) {
        sure = false;
        break;
      }
      end += m == '\\' ? 2 : 1;
    }
    if (!sure) break;
    runs.emplace_back();
    i = end + 1;
  }
  runs.erase(std::remove(runs.begin(), runs.end(), std::string()), runs.end());
  return runs;
}

bool TextTest::Build(const SearchCriteria& criteria, std::string& error) {
  impl_.reset();
  if (criteria.text.empty()) return true;
  auto impl = std::make_shared<Impl>();
  impl->match = criteria.match;
  impl->folded = FoldCase(criteria.text);
  impl->ascii = criteria.match == SearchCriteria::TextMatch::kSubstring &&
                std::all_of(impl->folded.begin(), impl->folded.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (criteria.match == SearchCriteria::TextMatch::kRegex) {
    try {
      impl->regex = std::regex(criteria.text, std::regex::ECMAScript | std::regex::icase | std::regex::optimize);
    } catch (const std::regex_error& e) {
      error = "the regular expression " + criteria.text + " does not compile: " + e.what();
      return false;
    }
  }
  impl_ = std::move(impl);
  return true;
}

bool TextTest::Matches(std::string_view text) const {
  if (!impl_) return true;
  switch (impl_->match) {
    case SearchCriteria::TextMatch::kSubstring:
      if (impl_->ascii) return HoldsAscii(text, impl_->folded);
      if (text.size() < impl_->folded.size()) return false;
      FoldInto(text, impl_->scratch);
      return impl_->scratch.find(impl_->folded) != std::string::npos;
    case SearchCriteria::TextMatch::kGlob:
      // fnmatch stops at a NUL: a name holding one is tested up to it.
      FoldInto(text, impl_->scratch);
      return fnmatch(impl_->folded.c_str(), impl_->scratch.c_str(), 0) == 0;
    case SearchCriteria::TextMatch::kRegex:
      return std::regex_search(text.begin(), text.end(), impl_->regex);
  }
  return false;
}

int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

namespace {

bool ValidDay(int year, int month, int day) {
  static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= lengths[month - 1] + (month == 2 && leap ? 1 : 0);
}

bool Digits(const std::string& text, size_t from, size_t count, int& value) {
  if (from + count > text.size()) return false;
  value = 0;
  for (size_t i = from; i < from + count; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

std::optional<int64_t> ParseDay(const std::string& text) {
  int year = 0, month = 0, day = 0;
  if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
    if (!Digits(text, 0, 4, year) || !Digits(text, 5, 2, month) || !Digits(text, 8, 2, day)) return std::nullopt;
  } else {
    // MM/DD/YYYY, one-digit month and day allowed.
    const size_t first = text.find('/'), second = text.find('/', first + 1);
    if (first == std::string::npos || second == std::string::npos || first == 0 || first > 2 ||
        second - first - 1 == 0 || second - first - 1 > 2 || text.size() - second - 1 != 4)
      return std::nullopt;
    if (!Digits(text, 0, first, month) || !Digits(text, first + 1, second - first - 1, day) ||
        !Digits(text, second + 1, 4, year))
      return std::nullopt;
  }
  if (!ValidDay(year, month, day)) return std::nullopt;
  return DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400;
}

std::optional<int64_t> ParseSize(const std::string& text) {
  if (text.empty()) return std::nullopt;
  size_t digits = 0;
  while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
  if (digits == 0 || digits > 19) return std::nullopt;
  int shift = 0;
  if (digits < text.size()) {
    if (digits + 1 != text.size()) return std::nullopt;
    switch (std::toupper(static_cast<unsigned char>(text[digits]))) {
      case 'K': shift = 10; break;
      case 'M': shift = 20; break;
      case 'G': shift = 30; break;
      case 'T': shift = 40; break;
      default: return std::nullopt;
    }
  }
  const unsigned long long value = std::stoull(text.substr(0, digits));
  if (value > (static_cast<unsigned long long>(INT64_MAX) >> shift)) return std::nullopt;
  return static_cast<int64_t>(value << shift);
}

namespace {

// Ids a thread of a parallel search takes at a time: runs of 256 blocks,
// few enough hits (a search for everything) to hold a few per thread.
constexpr int64_t kChunkIds = 16384;

// The threads a search of many rows shares them among: one for each
// processor this process may run on.
int SearchThreads() {
  cpu_set_t set;
  CPU_ZERO(&set);
  const int allowed = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set)
                                                                 : static_cast<int>(std::thread::hardware_concurrency());
  return std::max(allowed, 1);
}

// zendril_name_matches on a connection of a thread of its own: its own test.
void ThreadNameMatches(sqlite3_context* context, int, sqlite3_value** values) {
  const auto* test = static_cast<const TextTest*>(sqlite3_user_data(context));
  const void* bytes = sqlite3_value_blob(values[0]);
  sqlite3_result_int(context,
                     test->Matches(std::string_view(static_cast<const char*>(bytes),
                                                    bytes ? static_cast<size_t>(sqlite3_value_bytes(values[0])) : 0))
                         ? 1
                         : 0);
}

void AppendBytes(std::string& text, sqlite3_stmt* row, int column) {
  const void* bytes = sqlite3_column_blob(row, column);
  if (bytes != nullptr)
    text.append(static_cast<const char*>(bytes), static_cast<size_t>(sqlite3_column_bytes(row, column)));
}

// The paths of the folders a search met last, read by `statement` (SELECT
// path FROM directories WHERE id = ?1) when not held: all let go once as
// many are held as a thread's run has ids (so that a run is never read
// twice over), so that a search of every entry holds a bounded number of
// paths a thread, not every folder's. A folder whose row is missing has
// the empty path.
class FolderCache {
 public:
  const std::string& Path(sqlite3_stmt* statement, int64_t id) {
    const auto found = paths_.find(id);
    if (found != paths_.end()) return found->second;
    if (paths_.size() >= kHeld) paths_.clear();
    std::string path;
    sqlite3_reset(statement);
    sqlite3_bind_int64(statement, 1, id);
    if (sqlite3_step(statement) == SQLITE_ROW) AppendBytes(path, statement, 0);
    return paths_.emplace(id, std::move(path)).first->second;
  }

 private:
  static constexpr size_t kHeld = static_cast<size_t>(kChunkIds);
  std::unordered_map<int64_t, std::string> paths_;
};

using VolumePlaces = std::unordered_map<int64_t, std::pair<int, int>>;  // volume id -> tape and volume numbers

// A hit's path from a row of the search's statement: none, or its folder's
// (joined in the statement, else from `folders`) and its name.
void ReadPath(sqlite3_stmt* row, bool withPaths, bool joinFolders, sqlite3_stmt* folder, FolderCache& folders,
              std::string& path) {
  path.clear();
  if (!withPaths) return;
  if (joinFolders)
    AppendBytes(path, row, 7);
  else
    path.assign(folders.Path(folder, sqlite3_column_int64(row, 2)));
  AppendBytes(path, row, 3);
}

// From version 3 a volume's entries are one run of ids, which says an
// entry's volume: the first ids of the runs, in order, with their volumes.
using VolumeRuns = std::vector<std::pair<int64_t, int64_t>>;

int64_t VolumeOf(const VolumeRuns& runs, int64_t id) {
  const auto after = std::upper_bound(runs.begin(), runs.end(), std::pair<int64_t, int64_t>(id, INT64_MAX));
  return after == runs.begin() ? 0 : std::prev(after)->second;
}

// A hit's fields but its path from a row of the search's statement (id,
// volume, folder, name, kind, size, time, path of the folder, start block,
// partition), each set anew: one Hit serves row after row. The volume is
// the row's, or with `runs` the run its id is in.
void FillHit(sqlite3_stmt* row, const VolumePlaces& places, const VolumeRuns* runs, Hit& hit) {
  EntryRecord& entry = hit.entry;
  entry.id = sqlite3_column_int64(row, 0);
  entry.volumeId = runs != nullptr ? VolumeOf(*runs, entry.id) : sqlite3_column_int64(row, 1);
  entry.kind = static_cast<EntryKind>(sqlite3_column_int64(row, 4) & 3);
  entry.size = sqlite3_column_int64(row, 5);
  entry.modified.reset();
  if (sqlite3_column_type(row, 6) != SQLITE_NULL) entry.modified = sqlite3_column_int64(row, 6);
  entry.startBlock.reset();
  entry.partition.clear();
  if (sqlite3_column_type(row, 8) != SQLITE_NULL) {
    entry.startBlock = sqlite3_column_int64(row, 8);
    AppendBytes(entry.partition, row, 9);
  }
  const auto place = places.find(entry.volumeId);
  hit.tapeNumber = place != places.end() ? place->second.first : 0;
  hit.volumeNumber = place != places.end() ? place->second.second : 0;
}

// One thread's share: runs of ids, and what it found in them.
struct Chunk {
  std::vector<std::pair<int64_t, int64_t>> ranges;
  std::vector<Hit> hits;      // without a writer
  std::string text;           // with one: the hits' output
  std::vector<size_t> ends;   // where each hit's output ends in it
  std::string error;
  bool done = false;
};

}  // namespace

void Database::NameMatches(sqlite3_context* context, int, sqlite3_value** values) {
  const auto* database = static_cast<const Database*>(sqlite3_user_data(context));
  const void* bytes = sqlite3_value_blob(values[0]);
  const std::string_view name(static_cast<const char*>(bytes), bytes ? sqlite3_value_bytes(values[0]) : 0);
  sqlite3_result_int(context, database->nameTest_ == nullptr || database->nameTest_->Matches(name) ? 1 : 0);
}

bool Database::Search(const SearchCriteria& criteria, const std::function<bool(const Hit&)>& each, int64_t& hits,
                      std::string& error) {
  return SearchRows(criteria, &each, nullptr, hits, error);
}

bool Database::Search(const SearchCriteria& criteria, const HitWriter& writer, int64_t& hits, std::string& error) {
  return SearchRows(criteria, nullptr, &writer, hits, error);
}

bool Database::SearchRows(const SearchCriteria& criteria, const std::function<bool(const Hit&)>* each,
                          const HitWriter* writer, int64_t& hits, std::string& error) {
  hits = 0;
  // Without a writer the hits go to `each`; with one, their output is
  // written in pieces of about 64 KB.
  std::string written;
  const auto give = [&](const Hit& hit) {
    if (!writer) return (*each)(hit);
    writer->format(hit, written);
    if (written.size() < 65536) return true;
    const bool more = writer->write(written);
    written.clear();
    return more;
  };
  const auto flush = [&] {
    if (writer && !written.empty()) writer->write(written);
    written.clear();
  };
  TextTest text;
  if (!text.Build(criteria, error)) return false;

  // Each volume's place, for the hits' tape and volume numbers.
  std::vector<TapeInfo> tapes;
  if (!Tapes(tapes, error)) return false;
  if (criteria.tape != 0 && (criteria.tape < 1 || criteria.tape > static_cast<int>(tapes.size()))) {
    error = path_ + ": there is no tape " + std::to_string(criteria.tape) + " (the catalogue holds " +
            std::to_string(tapes.size()) + ")";
    return false;
  }
  const int64_t tapeId = criteria.tape != 0 ? tapes[static_cast<size_t>(criteria.tape - 1)].id : 0;
  std::unordered_map<int64_t, int> tapeNumbers;
  for (const TapeInfo& tape : tapes) tapeNumbers[tape.id] = tape.number;
  VolumePlaces places;
  VolumeRuns runs;
  // The ids searched: all, or the run of the tape asked for (version 3).
  int64_t low = 1, high = INT64_MAX;
  {
    Statement volumes(db_, version_ >= 3 ? "SELECT id, tape_id, number, first_entry, entry_count FROM volumes"
                                         : "SELECT id, tape_id, number, 0, 0 FROM volumes");
    if (tapeId != 0 && version_ >= 3) low = INT64_MAX, high = 0;
    int rc;
    while ((rc = volumes.Step()) == SQLITE_ROW) {
      places[volumes.Int(0)] = {tapeNumbers[volumes.Int(1)], static_cast<int>(volumes.Int(2))};
      if (volumes.Int(4) > 0) runs.emplace_back(volumes.Int(3), volumes.Int(0));
      if (tapeId != 0 && version_ >= 3 && volumes.Int(1) == tapeId && volumes.Int(4) > 0) {
        low = std::min(low, volumes.Int(3));
        high = std::max(high, volumes.Int(3) + volumes.Int(4) - 1);
      }
    }
    if (rc != SQLITE_DONE) {
      error = LastError("cannot read the volumes");
      return false;
    }
    std::sort(runs.begin(), runs.end());
  }
  // The volume of a row read: its column before version 3, its run of ids
  // from 3 on (version 4 keeps it nowhere else).
  const bool volumeColumn = version_ < 3;
  const VolumeRuns* volumeRuns = volumeColumn ? nullptr : &runs;

  // A substring of a name of three bytes or more, or a pattern with a run
  // of three plain bytes or more, is narrowed by the name index to the
  // blocks holding all their trigrams; paths, regular expressions and
  // shorter texts are tested on every entry.
  std::vector<std::pair<int64_t, int64_t>> ranges;
  std::vector<std::string> needed;  // folded texts every name searched for holds
  if (criteria.match == SearchCriteria::TextMatch::kSubstring)
    needed.push_back(FoldCase(criteria.text));
  else if (criteria.match == SearchCriteria::TextMatch::kGlob)
    needed = GlobLiterals(FoldCase(criteria.text));
  needed.erase(std::remove_if(needed.begin(), needed.end(), [](const std::string& t) { return t.size() < 3; }),
               needed.end());
  if (nameIndex_ && !criteria.inPath && !needed.empty()) {
    std::vector<uint64_t> blocks;
    if (!CandidateBlocks(db_, needed, blocks)) {
      error = LastError("cannot search");
      return false;
    }
    // The blocks' bits a word at a time: bit by bit, a rare text's empty
    // set took longer than all else at 100 million entries.
    for (size_t w = 0; w < blocks.size(); ++w)
      for (uint64_t bits = blocks[w]; bits != 0; bits &= bits - 1) {
        const int64_t b = static_cast<int64_t>(w) * 64 + __builtin_ctzll(bits);
        const int64_t first = b * kBlockEntries + 1, last = first + kBlockEntries - 1;
        if (!ranges.empty() && ranges.back().second + 1 == first)
          ranges.back().second = last;
        else
          ranges.emplace_back(first, last);
      }
    for (auto& range : ranges) range.first = std::max(range.first, low), range.second = std::min(range.second, high);
  } else if (low <= high) {
    ranges.emplace_back(low, high);
  }
  // No entry to read (a rare text, which the index alone answers): nothing
  // more to prepare.
  if (ranges.empty()) return true;
  // Up to the ids there are now: a tape that a writer adds meanwhile is not
  // read in part by the threads of a parallel search.
  {
    Statement lastId(db_, "SELECT ifnull(max(id), 0) FROM entries");
    if (!lastId.ok() || lastId.Step() != SQLITE_ROW) {
      error = LastError("cannot search");
      return false;
    }
    for (auto& range : ranges) range.second = std::min(range.second, lastId.Int(0));
  }

  // For a test of the path, every row's folder, looked up as they come: a
  // run of ids lies in few folders, and no search holds every folder's path.
  Statement directory(db_, "SELECT path FROM directories WHERE id = ?1");
  FolderCache folders;
  Statement anyPositions(db_, "SELECT EXISTS (SELECT 1 FROM positions)");
  const bool positions = anyPositions.Step() == SQLITE_ROW && anyPositions.Int(0) != 0;

  // A name's test comes before its folder and its place on an LTFS tape
  // are joined: only the hits' are looked up, within the statement. (A
  // lookup by a statement of its own would take, as each statement ends,
  // a lock that every connection of the process shares.) A test of the
  // path needs every row's folder: those come from `folders`. A writer may
  // want no paths at all.
  const bool withPaths = criteria.inPath || writer == nullptr || writer->paths;
  const bool joinFolders = withPaths && !criteria.inPath;
  std::string sql = std::string("SELECT e.id, ") + (volumeColumn ? "e.volume_id" : "0") +
                    ", e.directory_id, e.name, e.kind, e.size, e.modified";
  sql += joinFolders ? ", d.path" : ", NULL";
  sql += positions ? ", p.start_block, p.partition" : ", NULL, NULL";
  sql += " FROM entries e";
  if (joinFolders) sql += " LEFT JOIN directories d ON d.id = e.directory_id";
  if (positions) sql += " LEFT JOIN positions p ON p.entry_id = e.id";
  sql += " WHERE e.id BETWEEN ?5 AND ?6";
  if (!criteria.dirs) sql += " AND e.kind <> 1";
  if (criteria.minSize) sql += " AND e.size >= ?1";
  if (criteria.maxSize) sql += " AND e.size <= ?2";
  switch (criteria.dateTest) {
    case SearchCriteria::DateTest::kNone: break;
    case SearchCriteria::DateTest::kBefore: sql += " AND e.modified < ?3"; break;
    case SearchCriteria::DateTest::kOn: sql += " AND e.modified >= ?3 AND e.modified < ?3 + 86400"; break;
    case SearchCriteria::DateTest::kAfter: sql += " AND e.modified >= ?3 + 86400"; break;
  }
  if (tapeId != 0 && version_ < 3) sql += " AND e.volume_id IN (SELECT id FROM volumes WHERE tape_id = ?4)";
  // The name's test within the statement: the rows it turns down (most
  // rows of a scan) come back no further.
  const bool nameInSql = !criteria.inPath && !criteria.text.empty();
  if (nameInSql) {
    sql += " AND zendril_name_matches(e.name)";
  }
  sql += " ORDER BY e.id";
  Statement statement(db_, sql.c_str());
  if (!statement.ok()) {
    error = LastError("cannot search");
    return false;
  }
  const auto bind = [&](sqlite3_stmt* query) {
    if (criteria.minSize) sqlite3_bind_int64(query, 1, *criteria.minSize);
    if (criteria.maxSize) sqlite3_bind_int64(query, 2, *criteria.maxSize);
    if (criteria.dateTest != SearchCriteria::DateTest::kNone) sqlite3_bind_int64(query, 3, criteria.day);
    if (tapeId != 0) sqlite3_bind_int64(query, 4, tapeId);
  };
  bind(statement.get());

  // Many rows to read: shared among threads, each on a connection of its
  // own (WAL: readers do not wait for each other), the hits handed on here
  // in id order.
  int64_t rows = 0;
  for (const auto& [first, last] : ranges) rows += std::max<int64_t>(0, last - first + 1);
  // (Only while the name still stands for the file opened here: a file put
  // in its place would be another catalogue.)
  const int threads = inMemory_ || !SameFile() ? 1 : SearchThreads();
  if (threads > 1 && rows > 2 * kChunkIds) {
    std::vector<Chunk> chunks;
    for (auto [first, last] : ranges) {
      while (first <= last) {
        const int64_t end = std::min(last, (first - 1) / kChunkIds * kChunkIds + kChunkIds);
        if (chunks.empty() || (chunks.back().ranges.back().second - 1) / kChunkIds != (first - 1) / kChunkIds)
          chunks.emplace_back();
        chunks.back().ranges.emplace_back(first, end);
        first = end + 1;
      }
    }
    std::mutex mutex;
    std::condition_variable ready, room;
    size_t next = 0, handed = 0;  // under mutex
    std::atomic<bool> stop{false};
    // Runs taken ahead of the one being handed on: enough that a thread
    // the system sets aside for a while (a busy machine) holds up no
    // other, few enough to hold (four runs a thread). Hits handed on one
    // by one are many times their output's size, and are then what this
    // thread waits for, not the others: a few runs then.
    const size_t window = writer ? static_cast<size_t>(4 * threads) : static_cast<size_t>(std::min(threads, 4) + 1);
    const auto work = [&] {
      sqlite3* db = nullptr;
      TextTest test;
      std::string failure;
      sqlite3_stmt* query = nullptr;
      // A small page cache: the thread reads its runs' pages once each.
      if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK ||
          sqlite3_exec(db, "PRAGMA cache_size = -256", nullptr, nullptr, nullptr) != SQLITE_OK ||
          !test.Build(criteria, failure) ||
          sqlite3_create_function(db, "zendril_name_matches", 1, SQLITE_UTF8 | SQLITE_DIRECTONLY, &test,
                                  ThreadNameMatches, nullptr, nullptr) != SQLITE_OK ||
          sqlite3_prepare_v2(db, sql.c_str(), -1, &query, nullptr) != SQLITE_OK)
        failure = path_ + ": cannot search: " + (db ? sqlite3_errmsg(db) : "out of memory");
      else
        sqlite3_busy_timeout(db, BusyTimeoutMs()), bind(query);
      // For a test of the path, every row's folder, looked up on this
      // thread as they come.
      sqlite3_stmt* folder = nullptr;
      if (failure.empty() && criteria.inPath &&
          sqlite3_prepare_v2(db, "SELECT path FROM directories WHERE id = ?1", -1, &folder, nullptr) != SQLITE_OK)
        failure = path_ + ": cannot search: " + sqlite3_errmsg(db);
      FolderCache folders;
      Hit hit;  // its texts' room kept from row to row
      for (;;) {
        size_t k;
        {
          std::unique_lock lock(mutex);
          room.wait(lock, [&] { return stop || next >= chunks.size() || next < handed + window; });
          if (stop || next >= chunks.size()) break;
          k = next++;
        }
        std::vector<Hit> found;
        std::string text;
        std::vector<size_t> ends;
        std::string chunkError = failure;
        for (const auto& [first, last] : chunks[k].ranges) {
          if (!chunkError.empty() || stop.load(std::memory_order_relaxed)) break;
          sqlite3_reset(query);
          sqlite3_bind_int64(query, 5, first);
          sqlite3_bind_int64(query, 6, last);
          int rc;
          while ((rc = sqlite3_step(query)) == SQLITE_ROW) {
            ReadPath(query, withPaths, joinFolders, folder, folders, hit.entry.path);
            if (criteria.inPath && !test.Matches(hit.entry.path)) continue;
            FillHit(query, places, volumeRuns, hit);
            if (!writer) {
              found.push_back(std::move(hit));
              hit = Hit();
              continue;
            }
            writer->format(hit, text);
            ends.push_back(text.size());
          }
          if (rc != SQLITE_DONE) chunkError = path_ + ": cannot search: " + sqlite3_errmsg(db);
        }
        {
          std::lock_guard lock(mutex);
          chunks[k].hits = std::move(found);
          chunks[k].text = std::move(text);
          chunks[k].ends = std::move(ends);
          chunks[k].error = std::move(chunkError);
          chunks[k].done = true;
        }
        ready.notify_all();
      }
      sqlite3_finalize(folder);
      sqlite3_finalize(query);
      sqlite3_close(db);
    };
    std::vector<std::thread> workers;
    for (int n = 0; n < threads; ++n) workers.emplace_back(work);
    bool ok = true;
    for (size_t k = 0; k < chunks.size(); ++k) {
      {
        std::unique_lock lock(mutex);
        ready.wait(lock, [&] { return chunks[k].done; });
      }
      Chunk& chunk = chunks[k];
      if (!chunk.error.empty()) {
        error = chunk.error;
        ok = false;
        break;
      }
      bool more = true;
      if (writer && !chunk.ends.empty()) {
        // Up to the limit, if it is reached here.
        size_t count = chunk.ends.size();
        if (criteria.limit > 0 && hits + static_cast<int64_t>(count) >= criteria.limit) {
          count = static_cast<size_t>(criteria.limit - hits);
          more = false;
        }
        hits += static_cast<int64_t>(count);
        if (!writer->write(std::string_view(chunk.text).substr(0, chunk.ends[count - 1]))) more = false;
      }
      for (Hit& hit : chunk.hits) {
        ++hits;
        if (!(*each)(hit) || (criteria.limit > 0 && hits >= criteria.limit)) {
          more = false;
          break;
        }
      }
      {
        std::lock_guard lock(mutex);
        // Swapped out, as assigning an empty string keeps the room it had.
        std::vector<Hit>().swap(chunk.hits);
        std::string().swap(chunk.text);
        std::vector<size_t>().swap(chunk.ends);
        handed = k + 1;
      }
      room.notify_all();
      if (!more) break;
    }
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    room.notify_all();
    for (std::thread& worker : workers) worker.join();
    return ok;
  }

  nameTest_ = &text;
  struct Clear {
    const TextTest*& test;
    ~Clear() { test = nullptr; }
  } clear{nameTest_};
  Hit hit;
  for (const auto& [first, last] : ranges) {
    if (first > last) continue;
    sqlite3_reset(statement.get());
    statement.BindInt(5, first);
    statement.BindInt(6, last);
    int rc;
    while ((rc = statement.Step()) == SQLITE_ROW) {
      ReadPath(statement.get(), withPaths, joinFolders, directory.get(), folders, hit.entry.path);
      if (criteria.inPath && !text.Matches(hit.entry.path)) continue;
      FillHit(statement.get(), places, volumeRuns, hit);
      ++hits;
      if (!give(hit) || (criteria.limit > 0 && hits >= criteria.limit)) {
        flush();
        return true;
      }
    }
    if (rc != SQLITE_DONE) {
      error = LastError("cannot search");
      return false;
    }
  }
  flush();
  return true;
}

bool Database::RestoreList(const SearchCriteria& criteria, std::vector<RestoreTape>& tapes, std::string& error) {
  tapes.clear();
  // By tape number, then volume number.
  std::map<std::pair<int, int>, RestoreVolume> volumes;
  int64_t hits = 0;
  // Each hit as a few numbers, made on the search's threads and added up
  // here in order: no hit's path is made, and a run's hits take a few
  // bytes each while they wait.
  struct Tally {
    int32_t tape, volume;
    int64_t bytes, block;  // block: -1 for none
  };
  HitWriter writer;
  writer.paths = false;
  writer.format = [](const Hit& hit, std::string& out) {
    const Tally tally{hit.tapeNumber, hit.volumeNumber, hit.entry.kind == EntryKind::kFile ? hit.entry.size : 0,
                      hit.entry.startBlock ? *hit.entry.startBlock : -1};
    out.append(reinterpret_cast<const char*>(&tally), sizeof tally);
  };
  writer.write = [&](std::string_view tallies) {
    for (size_t at = 0; at + sizeof(Tally) <= tallies.size(); at += sizeof(Tally)) {
      Tally tally;
      std::memcpy(&tally, tallies.data() + at, sizeof tally);
      RestoreVolume& volume = volumes[{tally.tape, tally.volume}];
      ++volume.files;
      volume.bytes += tally.bytes;
      if (tally.block >= 0 && (!volume.firstBlock || tally.block < *volume.firstBlock)) volume.firstBlock = tally.block;
    }
    return true;
  };
  const bool searched = Search(criteria, writer, hits, error);
  if (!searched) return false;
  std::vector<TapeInfo> all;
  if (!Tapes(all, error)) return false;
  int currentTape = 0;
  std::vector<VolumeInfo> tapeVolumes;
  for (auto& [place, volume] : volumes) {
    if (place.first != currentTape) {
      currentTape = place.first;
      RestoreTape tape;
      tape.tape = all[static_cast<size_t>(currentTape - 1)];
      tapes.push_back(std::move(tape));
      if (!Volumes(currentTape, tapeVolumes, error)) return false;
    }
    RestoreTape& tape = tapes.back();
    volume.volume = tapeVolumes[static_cast<size_t>(place.second - 1)];
    tape.files += volume.files;
    tape.bytes += volume.bytes;
    tape.volumes.push_back(std::move(volume));
  }
  return true;
}

}  // namespace catalogue_database

namespace catalogue_database {
namespace {

// The places of all volumes: volume id -> (tape number, volume number).
bool Places(Database& database, std::unordered_map<int64_t, std::pair<int, int>>& places, std::string& error) {
  std::vector<TapeInfo> tapes;
  if (!database.Tapes(tapes, error)) return false;
  std::unordered_map<int64_t, int> numbers;
  for (const TapeInfo& tape : tapes) numbers[tape.id] = tape.number;
  Statement volumes(database.handle(), "SELECT id, tape_id, number FROM volumes");
  int rc;
  while ((rc = volumes.Step()) == SQLITE_ROW)
    places[volumes.Int(0)] = {numbers[volumes.Int(1)], static_cast<int>(volumes.Int(2))};
  if (rc != SQLITE_DONE) {
    error = database.LastError("cannot read the volumes");
    return false;
  }
  return true;
}

// An entry from the columns id, volume_id, path, name, kind, size, modified.
Hit HitOf(const Statement& row, const std::unordered_map<int64_t, std::pair<int, int>>& places) {
  Hit hit;
  hit.entry.id = row.Int(0);
  hit.entry.volumeId = row.Int(1);
  hit.entry.path.assign(row.Bytes(2));
  hit.entry.path.append(row.Bytes(3));
  hit.entry.kind = static_cast<EntryKind>(row.Int(4) & 3);
  hit.entry.size = row.Int(5);
  hit.entry.modified = row.Optional(6);
  const auto place = places.find(hit.entry.volumeId);
  if (place != places.end()) hit.tapeNumber = place->second.first, hit.volumeNumber = place->second.second;
  return hit;
}

constexpr const char* kEntryColumns =
    "SELECT e.id, d.volume_id, d.path, e.name, e.kind, e.size, e.modified FROM entries e "
    "JOIN directories d ON d.id = e.directory_id ";

}  // namespace

bool Database::Statistics(int largest, Stats& stats, std::string& error) {
  stats = Stats();
  Statement counts(db_,
                   "SELECT (SELECT count(*) FROM tapes), (SELECT count(*) FROM volumes), "
                   "total(kind = 1), total(kind = 0), total(kind > 1), total(CASE WHEN kind = 0 THEN size END), "
                   "min(modified), max(modified) FROM entries");
  if (!counts.ok() || counts.Step() != SQLITE_ROW) {
    error = LastError("cannot count");
    return false;
  }
  stats.tapes = counts.Int(0);
  stats.volumes = counts.Int(1);
  stats.directories = counts.Int(2);
  stats.files = counts.Int(3);
  stats.others = counts.Int(4);
  stats.bytes = counts.Int(5);
  stats.oldest = counts.Optional(6);
  stats.newest = counts.Optional(7);
  std::unordered_map<int64_t, std::pair<int, int>> places;
  if (!Places(*this, places, error)) return false;
  Statement top(db_, (std::string(kEntryColumns) + "WHERE e.kind = 0 ORDER BY e.size DESC, e.id LIMIT ?1").c_str());
  top.BindInt(1, largest);
  int rc;
  while ((rc = top.Step()) == SQLITE_ROW) stats.largest.push_back(HitOf(top, places));
  if (rc != SQLITE_DONE) {
    error = LastError("cannot count");
    return false;
  }
  return true;
}

bool Database::Duplicates(int64_t minSize, std::vector<DuplicateGroup>& groups, std::string& error) {
  groups.clear();
  return Duplicates(
      minSize, [&](DuplicateGroup& group) { return groups.push_back(std::move(group)), true; }, error);
}

bool Database::Duplicates(int64_t minSize, const std::function<bool(DuplicateGroup&)>& each, std::string& error) {
  std::unordered_map<int64_t, std::pair<int, int>> places;
  if (!Places(*this, places, error)) return false;
  // The files in the order of what makes two files the same (an undated
  // one apart from every dated one), in one pass: each run of equal name,
  // size and time is a group when its copies lie in more than one volume.
  // (Sorted once here, where finding the groups in SQL first sorted the
  // files twice and looked each one up among the groups.)
  Statement rows(db_, (std::string(kEntryColumns) +
                       "WHERE e.kind = 0 AND e.size >= ?1 ORDER BY e.size DESC, e.name, e.modified, e.id")
                          .c_str());
  if (!rows.ok()) {
    error = LastError("cannot look for copies");
    return false;
  }
  rows.BindInt(1, minSize);
  DuplicateGroup run;
  bool more = true;
  const auto endRun = [&] {
    bool volumes = false;
    for (const Hit& copy : run.copies) volumes = volumes || copy.entry.volumeId != run.copies.front().entry.volumeId;
    if (volumes) more = each(run);
    run = DuplicateGroup();
  };
  int rc = SQLITE_DONE;
  while (more && (rc = rows.Step()) == SQLITE_ROW) {
    Hit hit = HitOf(rows, places);
    const std::string_view name = rows.Bytes(3);
    if (run.copies.empty() || run.name != name || run.size != hit.entry.size || run.modified != hit.entry.modified) {
      if (!run.copies.empty()) endRun();
      run.name = name;
      run.size = hit.entry.size;
      run.modified = hit.entry.modified;
    }
    run.copies.push_back(std::move(hit));
  }
  if (!more) return true;
  if (!run.copies.empty()) endRun();
  if (rc != SQLITE_DONE) {
    error = LastError("cannot look for copies");
    return false;
  }
  return true;
}

}  // namespace catalogue_database
