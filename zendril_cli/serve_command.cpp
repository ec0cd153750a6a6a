// serve: the catalogues in a web browser. The web library serves whatever
// source it is given; this is the source over the Tape Data Files of the
// command line, read where they lie as search reads them, and opened again
// when a file changes on the disk.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <ctime>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <queue>
#include <thread>

#include "catalogue/entry_packing.h"
#include "catalogue_database/catalogue_database.h"
#include "web/app.h"
#include "web/http_server.h"
#include "zendril_cli/command_support.h"
#include "zendril_cli/database_commands.h"
#include "zendril_cli/name_index.h"
#include "zendril_cli/parallel_search.h"
#include "zendril_cli/search_request.h"
#include "zendril_cli/subcommands.h"

namespace zendril_cli {
namespace {

using web::Record;

// Pairs the two lists by position: names[i] becomes the key of values[i], stored as whichever type
// the variant holds. Pairing stops at the end of the shorter list, and two empty lists give an
// empty object rather than null.
Record RecordOf(const std::vector<std::string>& names, const std::vector<FieldValue>& values) {
  Record record = Record::object();
  for (std::size_t i = 0; i < values.size() && i < names.size(); ++i)
    std::visit([&](const auto& value) { record[names[i]] = value; }, values[i]);
  return record;
}

// The Tape Data Files as one catalogue, their tapes numbered one after the other.
class ViewCatalogue final : public web::Catalogue {
 public:
  // Numbers the tapes of all files in one run. With files of 3 and 2 tapes, first_ becomes {0, 3}
  // and places_ becomes (0,0) (0,1) (0,2) (1,0) (1,1). Served tape 5 is then places_[4], tape 1 of
  // file 1, and Search gets back to it as first_[1] + 1 + 1 = 5. views_ holds plain pointers to
  // what owned_ owns, so the two must stay in step.
  explicit ViewCatalogue(std::vector<std::unique_ptr<CatalogueView>> owned) : owned_(std::move(owned)) {
    for (std::size_t v = 0; v < owned_.size(); ++v) {
      views_.push_back(owned_[v].get());
      first_.push_back(static_cast<int>(places_.size()));
      for (int t = 0; t < owned_[v]->tapeCount(); ++t) places_.push_back({static_cast<int>(v), t});
    }
    // The names' index, built beside the serving; the scan answers until it is ready.
    indexer_ = std::thread([this] {
      std::vector<std::unique_ptr<NameIndex>> indexes;
      std::size_t bytes = 0;
      for (const CatalogueView* view : views_) {
        indexes.push_back(NameIndex::Build(*view, 0, &stopIndexing_));
        // A null index ends the thread with indexed_ still false: searches keep to the scan, and
        // the indexes made so far go with the local vector.
        if (indexes.back() == nullptr) return;
        bytes += indexes.back()->bytes();
      }
      // The vector is filled apart and moved in whole before indexed_ is stored with release
      // order. A search that loads true with acquire order therefore sees the finished vector and
      // needs no lock. With these two steps swapped, it could read indexes_ during the move.
      indexes_ = std::move(indexes);
      indexed_.store(true, std::memory_order_release);
      // Rounded up to whole megabytes: 1 byte shows as 1, and 1,048,577 bytes show as 2.
      Report("names indexed: " + std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB");
    });
  }
  // The thread works on this object's members, so it has to end before they are destroyed. The
  // flag is set before the join so that a build under way can give up early instead of being
  // waited out.
  ~ViewCatalogue() override {
    stopIndexing_ = true;
    indexer_.join();
  }

  Record Tapes() const override {
    Record tapes = Record::array();
    for (std::size_t n = 0; n < places_.size(); ++n) {
      const auto [v, t] = places_[n];
      // The index passed on is n, which runs on across the files, and not t, which starts again at
      // 0 in each file.
      Record record = RecordOf(TapeFieldNames(), TapeFields(views_[v]->tape(t), static_cast<int>(n)));
      record["catalogue"] = views_[v]->path();
      tapes.push_back(std::move(record));
    }
    return tapes;
  }

  // No value means that no such tape is served; a tape without volumes gives an empty array
  // instead.
  std::optional<Record> Volumes(int tape) const override {
    const TapeRecord* record = TapeAt(tape);
    if (record == nullptr) return std::nullopt;
    Record volumes = Record::array();
    for (int v = 0; v < record->volumeCount; ++v)
      volumes.push_back(RecordOf(VolumeFieldNames(), VolumeFields(record->volumes[v], v)));
    return volumes;
  }

  // Tape and volume count from 1 but entries from 0: the "entry" number is the position in the
  // volume's table, and Entry takes it back as it stands. No value means no such tape or volume.
  std::optional<Record> Entries(int tape, int volume) const override {
    const VolumeRecord* record = VolumeAt(tape, volume);
    if (record == nullptr) return std::nullopt;
    Record entries = Record::array();
    // A volume without an entry table counts as empty whatever its entryCount says, so the loop
    // does not follow a null pointer.
    const int count = record->entries == nullptr ? 0 : record->entryCount;
    for (int e = 0; e < count; ++e) {
      DirFileFields fields;
      UnpackEntry(record->entries[e], fields);
      entries.push_back({{"entry", e},
                         {"level", fields.level},
                         {"name", CatalogueText(ShownName(fields))},
                         {"directory", fields.isDir != 0},
                         {"size", static_cast<long long>(fields.size)},
                         {"date", IsoDateTime(fields)}});
    }
    return entries;
  }

  std::optional<web::Hit> Entry(int tape, int volume, int entry) const override {
    const VolumeRecord* record = VolumeAt(tape, volume);
    if (record == nullptr || record->entries == nullptr || entry < 0 || entry >= record->entryCount)
      return std::nullopt;
    // Its rows as the search gives them: the directories that lead to it, then itself.
    std::vector<SearchRow> rows;
    DirFileFields fields;
    UnpackEntry(record->entries[entry], fields);
    // The table holds no links to parents, so they are found by walking back to the nearest entry
    // of a lower level, then to the nearest one lower than that, until level 0 is reached. With
    // levels 0 A, 1 B, 2 x, 2 y and y asked for, x is skipped (2 is not below 2), B is taken and
    // wanted becomes 1, then A is taken and wanted becomes 0, which ends the walk.
    int wanted = fields.level;
    rows.push_back({0, static_cast<std::int16_t>(volume - 1), fields.level, &record->entries[entry]});
    for (int e = entry - 1; e >= 0 && wanted > 0; --e) {
      UnpackEntry(record->entries[e], fields);
      if (fields.level < wanted) {
        rows.push_back({0, static_cast<std::int16_t>(volume - 1), fields.level, &record->entries[e]});
        wanted = fields.level;
      }
    }
    // The walk collected y, B, A; a hit wants the outermost directory first and the entry itself
    // last.
    std::reverse(rows.begin(), rows.end());
    const auto [v, t] = places_[static_cast<std::size_t>(tape - 1)];
    // The hit only points into rows, so rows has to live until HitFields has read it. The index
    // into places_ was already checked by VolumeAt above.
    const SearchHit hit{v, t, volume - 1, rows.data(), static_cast<int>(rows.size())};
    return web::Hit{RecordOf(HitFieldNames(), HitFields(hit, *views_[v])), tape, volume, entry};
  }

  // Rewrites the web query as the SearchRequest of the command line, so that BuildSearch judges
  // the words of both alike. False comes back with error set before the sink has been given
  // anything; once the search has run the answer is true, also when nothing was found.
  bool Search(const web::SearchQuery& query, const web::HitSink& sink, std::string& error) const override {
    SearchRequest request;
    request.text = query.text;
    request.dateTest = query.dateTest == "before" ? DateTest::kBefore
                       : query.dateTest == "on"   ? DateTest::kOn
                       : query.dateTest == "after" ? DateTest::kAfter
                                                   : DateTest::kNone;
    request.date = query.date;
    request.dirs = query.dirs;
    request.filter.glob = query.glob;
    for (const auto& [text, size, name] : {std::tuple{&query.minSize, &request.filter.minSize, "min_size"},
                                           {&query.maxSize, &request.filter.maxSize, "max_size"}}) {
      // An empty word leaves the filter's default in place, 0 or the largest 64-bit number, so
      // that bound lets any size pass.
      if (text->empty()) continue;
      const auto parsed = ParseSize(*text);
      if (!parsed) {
        error = std::string(name) + " must be a number of bytes, optionally followed by K, M or G: " + *text;
        return false;
      }
      *size = *parsed;
    }
    // One served tape is one tape of one file.
    std::vector<const CatalogueView*> views = views_;
    // Translates a position in the local views, which is what found.catalogue counts in, to a
    // position in views_. For a search of all tapes it maps each number to itself; for one tape of
    // file 2 it is just {2}, so catalogue 0 of the search means file 2.
    std::vector<int> viewOf(views_.size());
    for (std::size_t v = 0; v < views_.size(); ++v) viewOf[v] = static_cast<int>(v);
    int tapeIndex = 0;
    if (query.tape != 0) {
      if (query.tape < 1 || query.tape > static_cast<int>(places_.size())) {
        error = "there is no tape " + std::to_string(query.tape);
        return false;
      }
      const auto [v, t] = places_[static_cast<std::size_t>(query.tape - 1)];
      views = {views_[v]};
      viewOf = {v};
      // tapeIndex counts from 0 and is 0 both for all tapes and for the first tape of a file.
      // request.tape tells them apart, being 0 for all and 1 for the first, so the two must be set
      // together.
      tapeIndex = t;
      request.tape = t + 1;
    }
    SearchCriteria criteria;
    HitFilter filter;
    if (!BuildSearch(request, criteria, filter, error)) return false;
    // Turns a hit from the numbering of this search into that of the served catalogue. The
    // catalogue is put right first, because the volume lookup, HitFields and first_ below all go
    // by the position in views_.
    const HitSink give = [&](const SearchHit& found) {
      const int v = viewOf[static_cast<std::size_t>(found.catalogue)];
      SearchHit hit = found;
      hit.catalogue = v;
      const VolumeRecord& volume = views_[v]->tape(hit.tape).volumes[hit.volume];
      // The entry's number is its distance from the start of the volume's table. This holds only
      // while the hit's row points into that very table and not to a copy of the entry.
      const int entry = static_cast<int>(hit.entryRow().entry - volume.entries);
      return sink(web::Hit{RecordOf(HitFieldNames(), HitFields(hit, *views_[v])), first_[v] + hit.tape + 1,
                           hit.volume + 1, entry});
    };
    std::vector<const NameIndex*> indexes;
    // The indexes are picked through viewOf so that they stand in the same order as views. While
    // the flag is unset the list stays empty, and the scan below answers.
    if (indexed_.load(std::memory_order_acquire))
      for (const int v : viewOf) indexes.push_back(indexes_[static_cast<std::size_t>(v)].get());
    // A false from SearchIndexed sends the same query to the scan. It must therefore come before
    // any hit has been given, or the sink would receive those hits twice.
    if (indexes.empty() || !SearchIndexed(views, indexes, criteria, tapeIndex, filter, give))
      SearchViews(views, criteria, tapeIndex, filter, give);
    return true;
  }

  // The file (an index into the paths served) and the tape in it of served tape `tape`.
  std::optional<std::pair<int, int>> Place(int tape) const {
    if (tape < 1 || tape > static_cast<int>(places_.size())) return std::nullopt;
    return places_[static_cast<std::size_t>(tape - 1)];
  }

  // The count reads every entry of every tape, so it is made on the first request and kept.
  // Requests that arrive meanwhile wait in call_once. The result cannot go stale, since a changed
  // file is served through a new ViewCatalogue.
  Record Statistics() const override {
    std::call_once(statisticsOnce_, [this] { statistics_ = CountAll(); });
    return statistics_;
  }

 private:
  const TapeRecord* TapeAt(int tape) const {
    // The bounds are tested before 1 is taken off: tape 0 would otherwise become a huge unsigned
    // index.
    if (tape < 1 || tape > static_cast<int>(places_.size())) return nullptr;
    const auto [v, t] = places_[static_cast<std::size_t>(tape - 1)];
    return &views_[v]->tape(t);
  }
  // Takes a volume number from 1 and returns null for an unknown tape as well, so callers need
  // just one test.
  const VolumeRecord* VolumeAt(int tape, int volume) const {
    const TapeRecord* record = TapeAt(tape);
    if (record == nullptr || volume < 1 || volume > record->volumeCount) return nullptr;
    return &record->volumes[volume - 1];
  }

  // One pass over all entries gathers the totals, the files per year and the largest files. Only
  // the place of a large file is kept during the pass; its full record, with the directories that
  // lead to it, is built by Entry at the end for those that remain.
  Record CountAll() const {
    constexpr std::size_t kLargest = 15;
    long long volumes = 0, directories = 0, files = 0, bytes = 0;
    std::map<int, long long> years;
    struct Large {
      long long size;
      int tape, volume, entry;
      bool operator>(const Large& other) const { return size > other.size; }
    };
    // With std::greater the smallest of the kept files is on top, which is the one to drop when a
    // larger one comes.
    std::priority_queue<Large, std::vector<Large>, std::greater<Large>> largest;
    for (std::size_t n = 0; n < places_.size(); ++n) {
      const TapeRecord& tape = *TapeAt(static_cast<int>(n + 1));
      volumes += tape.volumeCount;
      for (int v = 0; v < tape.volumeCount; ++v) {
        const VolumeRecord& volume = tape.volumes[v];
        const int count = volume.entries == nullptr ? 0 : volume.entryCount;
        for (int e = 0; e < count; ++e) {
          DirFileFields fields;
          UnpackEntry(volume.entries[e], fields);
          if (fields.isDir) {
            ++directories;
            continue;
          }
          ++files;
          bytes += fields.size;
          // A month of 0 stands for no date, and such a file is left out of the years though it
          // counts in the totals. Years are stored less 1900: 98 is counted under 1998.
          if (fields.month != 0) ++years[1900 + fields.year];
          // Once 15 files are held, a newcomer has to be strictly larger than the smallest of
          // them. If that one has 100 bytes, another of 100 is passed over, while one of 101 goes
          // in and the 100 is popped, so the queue never stays above 15.
          if (largest.size() < kLargest || static_cast<long long>(fields.size) > largest.top().size) {
            largest.push({static_cast<long long>(fields.size), static_cast<int>(n + 1), v + 1, e});
            if (largest.size() > kLargest) largest.pop();
          }
        }
      }
    }
    Record yearRecord = Record::object();
    for (const auto& [year, count] : years) yearRecord[std::to_string(year)] = count;
    std::vector<Large> top;
    // The queue empties from the smallest up, so top is read backwards below to list the largest
    // first.
    for (; !largest.empty(); largest.pop()) top.push_back(largest.top());
    Record largestRecord = Record::array();
    for (auto it = top.rbegin(); it != top.rend(); ++it)
      largestRecord.push_back(Entry(it->tape, it->volume, it->entry)->record);
    return Record{{"tapes", places_.size()}, {"volumes", volumes},         {"directories", directories},
                  {"files", files},          {"bytes", bytes},             {"years", std::move(yearRecord)},
                  {"largest", std::move(largestRecord)}};
  }

  std::vector<std::unique_ptr<CatalogueView>> owned_;
  std::vector<const CatalogueView*> views_;
  std::vector<int> first_;                    // the served number, less 1, of each file's first tape
  // The served number less 1 is the index here; both halves of the pair count from 0.
  std::vector<std::pair<int, int>> places_;   // file and tape of each served tape
  mutable std::once_flag statisticsOnce_;
  mutable Record statistics_;
  // Set once by indexer_, then only read.
  std::vector<std::unique_ptr<NameIndex>> indexes_;
  std::atomic<bool> indexed_{false};
  std::atomic<bool> stopIndexing_{false};
  std::thread indexer_;  // last: it starts once the rest is made
};

// What tells that a file has changed: a replacing save gives it a new inode.
struct Stamp {
  dev_t device = 0;
  ino_t inode = 0;
  // No file has the size -1, so the default stamp cannot equal that of a file that is there.
  off_t size = -1;
  long long modified = 0;
  bool operator==(const Stamp&) const = default;
};

// Gives the default stamp when the file cannot be read by stat, so a file that vanishes or comes
// back counts as changed, while one that stays away does not. The time is joined into nanoseconds:
// 2 s and 5 ns make 2000000005.
Stamp StampOf(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return {};
  return {status.st_dev, status.st_ino, status.st_size,
          static_cast<long long>(status.st_mtim.tv_sec) * 1000000000LL + status.st_mtim.tv_nsec};
}

// Holds the catalogue being served and replaces it as a whole. Current hands out shared pointers,
// so a request that began on the former catalogue finishes on it, and the files it reads are let
// go with the last such pointer.
class FileSource final : public web::CatalogueSource {
 public:
  explicit FileSource(std::vector<std::string> paths) : paths_(std::move(paths)) {}

  std::shared_ptr<const web::Catalogue> Current(std::string& error) override {
    std::vector<Stamp> stamps;
    // The stamps are taken before the files are opened. If a file changes in between, the stamp
    // kept is older than what was read, and the next call opens it again; taken afterwards, the
    // change could go unnoticed.
    for (const std::string& path : paths_) stamps.push_back(StampOf(path));
    // Opening may use the program's tables (a file the view leaves to the
    // reader): one at a time.
    std::lock_guard<std::mutex> lock(mutex_);
    if (current_ != nullptr && stamps == stamps_) return current_;
    std::vector<std::unique_ptr<CatalogueView>> owned;
    std::vector<const CatalogueView*> views;
    std::string reason;
    for (const std::string& path : paths_) {
      owned.push_back(CatalogueView::Open(path, reason));
      if (owned.back() == nullptr) break;
      views.push_back(owned.back().get());
    }
    // The limit is tested only when all files have opened; otherwise reason already says which
    // failure to report.
    if (views.size() == paths_.size() && InstalledTapes::TooMany(views))
      reason = "the catalogues hold more tapes than one search can number";
    if (views.size() != paths_.size() || !reason.empty()) {
      // A file half written or damaged: the last sound one goes on being served.
      if (reason != lastError_) Report(reason);
      lastError_ = reason;
      if (current_ == nullptr) error = reason;
      return current_;
    }
    if (current_ != nullptr) Report("opened again: the catalogue changed on the disk");
    lastError_.clear();
    stamps_ = std::move(stamps);
    current_ = std::make_shared<ViewCatalogue>(std::move(owned));
    return current_;
  }

  bool HasPlaces() const override { return false; }

  // As zendril-cli note does it: under the catalogue's writer lock, the
  // file read into the tables, the note set, the file saved through the
  // replacing save.
  bool EditTape(int tape, const web::TapeEdit& edit, std::string& error) override {
    // Current takes the same lock, so no catalogue is opened while the note is read, set and saved
    // through the program's tables.
    std::lock_guard<std::mutex> lock(mutex_);
    // The number is resolved through the catalogue now served, the one whose numbering the page
    // shows. Without a catalogue, no tape exists.
    const auto place = current_ ? current_->Place(tape) : std::nullopt;
    if (!place) {
      error = "there is no tape " + std::to_string(tape);
      return false;
    }
    // Nothing but the note is stored for these files, so an edit without one has nothing to do and
    // succeeds.
    if (!edit.note) return true;
    const int code =
        Note(paths_[static_cast<std::size_t>(place->first)], place->second + 1, *edit.note, kDefaultLockWait);
    // The tables are emptied whether or not the save worked, so that the next use of them does not
    // find this file's tapes. The saved file has a new stamp, which makes the next Current open it
    // again.
    DeleteAllTapes();
    if (code != kExitOk) {
      error = "the note was not saved (the server's log says why)";
      return false;
    }
    return true;
  }

 private:
  std::vector<std::string> paths_;
  std::mutex mutex_;
  std::vector<Stamp> stamps_;
  std::shared_ptr<const ViewCatalogue> current_;
  std::string lastError_;
};

// ---- A catalogue database ----

namespace db = catalogue_database;

// Seconds since 1970 as UTC text: 0 gives 1970-01-01T00:00:00Z. An absent time, or one that
// gmtime_r cannot express, gives an empty text. gmtime_r fills a local struct, so requests on
// several threads do not share a buffer.
std::string IsoSeconds(std::optional<int64_t> seconds) {
  if (!seconds) return {};
  const std::time_t t = static_cast<std::time_t>(*seconds);
  std::tm parts{};
  if (gmtime_r(&t, &parts) == nullptr) return {};
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// The database at one moment, through one read connection, one call at a
// time; records with the names of the database subcommands' JSON.
class DatabaseCatalogue final : public web::Catalogue {
 public:
  explicit DatabaseCatalogue(std::unique_ptr<db::Database> database) : database_(std::move(database)) {}

  Record Tapes() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<db::TapeInfo> tapes;
    std::string error;
    Record records = Record::array();
    if (!database_->Tapes(tapes, error)) return records;
    for (const db::TapeInfo& tape : tapes)
      records.push_back({{"tape", tape.number},         {"label", tape.label},     {"barcode", tape.barcode},
                         {"location", tape.location},   {"note", tape.note},       {"source", tape.source},
                         {"added", IsoSeconds(tape.added)}, {"volumes", tape.volumes}, {"entries", tape.entries},
                         {"bytes", tape.bytes},         {"catalogue", database_->path()}});
    return records;
  }

  std::optional<Record> Volumes(int tape) const override {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<db::VolumeInfo> volumes;
    std::string error;
    // A failed read is answered like an unknown tape, and its error text is dropped.
    if (!database_->Volumes(tape, volumes, error)) return std::nullopt;
    Record records = Record::array();
    for (const db::VolumeInfo& volume : volumes)
      records.push_back({{"volume", volume.number}, {"name", volume.name}, {"format", volume.format}, {"created", IsoSeconds(volume.created)},
                         {"size", volume.size},     {"entries", volume.entries}});
    return records;
  }

  // Ordered by path, each folder before what it holds, with the folders
  // that only the paths name put in (their "entry" -1).
  std::optional<Record> Entries(int tape, int volume) const override {
    std::vector<db::EntryRecord> entries;
    if (!Load(tape, volume, entries)) return std::nullopt;
    std::vector<std::pair<std::vector<std::string>, int>> paths;
    // The number e is the order in which the database gives the entries, and it travels with the
    // path through the sort, since Entry and Search number entries by that order.
    for (std::size_t e = 0; e < entries.size(); ++e) paths.emplace_back(Parts(entries[e].path), static_cast<int>(e));
    // Compared part by part, a folder is followed directly by what it holds. Sorted as plain text,
    // "a-b" would come between "a" and "a/c", because '-' sorts before '/', and the folder would
    // be torn apart.
    std::sort(paths.begin(), paths.end());
    Record records = Record::array();
    std::vector<std::string> open;  // the folders around the next entry
    for (const auto& [parts, e] : paths) {
      if (parts.empty()) continue;
      // Counts how many of the open folders also lead to this entry. The entry's own last part is
      // left out of the comparison, as it is not a folder around itself. After a/b/x, the entry
      // a/c/y keeps a (same is 1), closes b, and has c added below if no entry named it.
      std::size_t same = 0;
      while (same < open.size() && same + 1 < parts.size() && open[same] == parts[same]) ++same;
      open.resize(same);
      for (; open.size() + 1 < parts.size(); open.push_back(parts[open.size()]))
        records.push_back({{"entry", -1}, {"level", open.size() + 1}, {"name", parts[open.size()]},
                           {"directory", true}, {"size", 0}, {"date", ""}});
      const db::EntryRecord& entry = entries[static_cast<std::size_t>(e)];
      const bool dir = entry.kind == db::EntryKind::kDirectory;
      if (dir && !records.empty() && records.back()["entry"] == -1 && records.back()["name"] == parts.back() &&
          records.back()["level"] == parts.size())
        records.erase(records.size() - 1);
      records.push_back({{"entry", e}, {"level", parts.size()}, {"name", parts.back()}, {"directory", dir},
                         {"size", entry.size}, {"date", IsoSeconds(entry.modified)}});
      // A directory stays open for the entries after it, so that its contents do not have it put
      // in a second time.
      if (dir) open.push_back(parts.back());
    }
    return records;
  }

  // The number is a position in the order of Load, so the volume is read in full to find one
  // entry. Load and HitRecord each take the lock for themselves; holding it here would block on
  // them.
  std::optional<web::Hit> Entry(int tape, int volume, int entry) const override {
    std::vector<db::EntryRecord> entries;
    if (!Load(tape, volume, entries) || entry < 0 || entry >= static_cast<int>(entries.size())) return std::nullopt;
    db::Hit hit;
    hit.entry = entries[static_cast<std::size_t>(entry)];
    hit.tapeNumber = tape;
    hit.volumeNumber = volume;
    return web::Hit{HitRecord(hit), tape, volume, entry};
  }

  bool Search(const web::SearchQuery& query, const web::HitSink& sink, std::string& error) const override {
    db::SearchCriteria criteria;
    // Text and wildcards share criteria.text, with match telling which it is, so there is room for
    // just one of them.
    if (!query.text.empty() && !query.glob.empty()) {
      error = "a catalogue database takes a text or wildcards, not both";
      return false;
    }
    criteria.text = query.text.empty() ? query.glob : query.text;
    criteria.match = query.glob.empty() ? db::SearchCriteria::TextMatch::kSubstring : db::SearchCriteria::TextMatch::kGlob;
    criteria.dirs = query.dirs;
    criteria.tape = query.tape;
    for (const auto& [text, name, target] : {std::tuple{&query.minSize, "min_size", &criteria.minSize},
                                             std::tuple{&query.maxSize, "max_size", &criteria.maxSize}}) {
      // An empty word leaves the bound absent, which is different from a bound of 0.
      if (text->empty()) continue;
      *target = db::ParseSize(*text);
      if (!*target) {
        error = std::string(name) + " must be a number of bytes, optionally followed by K, M, G or T: " + *text;
        return false;
      }
    }
    if (!query.dateTest.empty()) {
      const auto day = db::ParseDay(query.date);
      if (!day) {
        error = "not a date: " + query.date + " (YYYY-MM-DD or MM/DD/YYYY)";
        return false;
      }
      criteria.dateTest = query.dateTest == "before" ? db::SearchCriteria::DateTest::kBefore
                          : query.dateTest == "on"   ? db::SearchCriteria::DateTest::kOn
                                                     : db::SearchCriteria::DateTest::kAfter;
      criteria.day = *day;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // The entry's place in its volume, as Entry numbers it.
    std::map<std::pair<int, int>, std::map<int64_t, int>> places;
    int64_t hits = 0;
    return database_->Search(
        criteria,
        [&](const db::Hit& hit) {
          // The database gives a hit by its id, while the page wants its position in the volume.
          // The first hit in a volume reads that volume once and numbers its ids 0, 1, 2 and so
          // on; later hits in it are looked up in the map.
          auto& place = places[{hit.tapeNumber, hit.volumeNumber}];
          if (place.empty()) {
            std::string ignored;
            int index = 0;
            database_->Entries(hit.tapeNumber, hit.volumeNumber,
                               [&](const db::EntryRecord& entry) { return place.emplace(entry.id, index++), true; },
                               ignored);
          }
          // The lock has been held since before the search began, and std::mutex cannot be taken
          // twice by one thread, hence the variant that expects it held.
          return sink(web::Hit{HitRecordLocked(hit), hit.tapeNumber, hit.volumeNumber, place[hit.entry.id]});
        },
        hits, error);
  }

  Record Statistics() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    db::Stats stats;
    std::string error;
    // Asks for 15 files, as many as the statistics over Tape Data Files list. A failed read gives
    // an empty object.
    if (!database_->Statistics(15, stats, error)) return Record::object();
    Record largest = Record::array();
    for (const db::Hit& hit : stats.largest) largest.push_back(HitRecordLocked(hit));
    return Record{{"tapes", stats.tapes}, {"volumes", stats.volumes}, {"directories", stats.directories},
                  {"files", stats.files}, {"bytes", stats.bytes},     {"years", Record::object()},
                  {"largest", std::move(largest)}};
  }

 private:
  // Empty parts are dropped, so "/a//b/" gives a and b, and an empty path or "/" gives nothing.
  // When no slash is left, find returns npos, which min cuts to the path's length; start then
  // passes the end and the loop stops.
  static std::vector<std::string> Parts(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
      const std::size_t end = std::min(path.find('/', start), path.size());
      if (end > start) parts.push_back(path.substr(start, end - start));
      start = end + 1;
    }
    return parts;
  }

  // Appends to entries in the database's order, which is what gives entry numbers their meaning.
  // It takes the lock itself, so it must not be called with the lock held.
  bool Load(int tape, int volume, std::vector<db::EntryRecord>& entries) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string error;
    return database_->Entries(
        tape, volume, [&](const db::EntryRecord& entry) { return entries.push_back(entry), true; }, error);
  }

  Record HitRecord(const db::Hit& hit) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return HitRecordLocked(hit);
  }

  // The fields of the database search's JSON records, and the page's own.
  Record HitRecordLocked(const db::Hit& hit) const {
    std::string error;
    db::TapeInfo tape;
    database_->Tape(hit.tapeNumber, tape, error);
    std::vector<db::VolumeInfo> volumes;
    database_->Volumes(hit.tapeNumber, volumes, error);
    // The volume is picked by position, number 1 at index 0, after a range test; a number outside
    // the list gives an empty name.
    const std::string volumeName =
        hit.volumeNumber >= 1 && hit.volumeNumber <= static_cast<int>(volumes.size())
            ? volumes[static_cast<std::size_t>(hit.volumeNumber - 1)].name
            : std::string();
    return Record{{"tape", hit.tapeNumber},
                  {"label", tape.label},
                  {"volume", hit.volumeNumber},
                  {"volume_name", volumeName},
                  {"path", hit.entry.path},
                  {"kind", db::KindName(hit.entry.kind)},
                  {"size", hit.entry.size},
                  {"modified", IsoSeconds(hit.entry.modified)}};
  }

  std::unique_ptr<db::Database> database_;
  // Guards the one connection. It is mutable because the const read methods have to lock it too.
  mutable std::mutex mutex_;
};

// Serves one database through a read connection that is replaced when the stamps change. Edits go
// through a write connection of their own, opened for the edit and closed after it; what they
// commit reaches the pages by way of the next Current.
class DatabaseSource final : public web::CatalogueSource {
 public:
  explicit DatabaseSource(std::string path) : path_(std::move(path)) {}

  // A commit shows in the write-ahead log or, once checkpointed, in the file.
  std::shared_ptr<const web::Catalogue> Current(std::string& error) override {
    // A log that does not exist has the default stamp, so its appearing or going away counts as a
    // change as well.
    const std::vector<Stamp> stamps = {StampOf(path_), StampOf(path_ + "-wal")};
    std::lock_guard<std::mutex> lock(mutex_);
    if (current_ != nullptr && stamps == stamps_) return current_;
    std::string reason;
    std::unique_ptr<db::Database> database = db::Database::Open(path_, db::Database::Mode::kRead, reason);
    // When the database cannot be opened, the former connection goes on serving, and stamps_ stays
    // as it was so that the next call tries again.
    if (database == nullptr) {
      if (reason != lastError_) Report(reason);
      lastError_ = reason;
      if (current_ == nullptr) error = reason;
      return current_;
    }
    lastError_.clear();
    stamps_ = stamps;
    current_ = std::make_shared<DatabaseCatalogue>(std::move(database));
    return current_;
  }

  bool HasPlaces() const override { return true; }

  bool EditTape(int tape, const web::TapeEdit& edit, std::string& error) override {
    std::lock_guard<std::mutex> lock(mutex_);
    std::unique_ptr<db::Database> database = db::Database::Open(path_, db::Database::Mode::kWrite, error);
    if (database == nullptr) return false;
    // An absent field is skipped, while one present but empty is still written, which lets a page
    // clear a text. The first field that fails ends the edit with its error.
    for (const auto& [text, field] : {std::pair{&edit.note, db::Database::TapeField::kNote},
                                      {&edit.barcode, db::Database::TapeField::kBarcode},
                                      {&edit.location, db::Database::TapeField::kLocation}})
      if (*text && !database->SetTapeText(tape, field, **text, error)) return false;
    return true;
  }

 private:
  std::string path_;
  std::mutex mutex_;
  std::vector<Stamp> stamps_;
  std::shared_ptr<const web::Catalogue> current_;
  std::string lastError_;
};

// Splits at the last colon, since an IPv6 address has colons of its own: "[::1]:8737" gives ::1
// and 8737, the brackets taken off. address may already be overwritten when the result is false.
bool SplitListen(const std::string& listen, std::string& address, unsigned short& port) {
  const std::size_t colon = listen.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  address = listen.substr(0, colon);
  if (address.size() >= 2 && address.front() == '[' && address.back() == ']') address = address.substr(1, address.size() - 2);
  const std::string digits = listen.substr(colon + 1);
  // At most five digits and nothing else, so stol neither throws nor overflows; the test against
  // 65535 then keeps the value within the port's type.
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  const long value = std::stol(digits);
  if (value > 65535) return false;
  port = static_cast<unsigned short>(value);
  return true;
}

}  // namespace

// Checks the options from cheap to costly, then opens the catalogue, then listens. A failure at
// any of these steps ends the command with a message.
int Serve(const ServeCommand& command) {
  std::string address;
  unsigned short port = 0;
  if (!SplitListen(command.listen, address, port))
    return Fail("--listen takes ADDRESS:PORT (such as 127.0.0.1:8737 or [::1]:8737): " + command.listen);
  web::AppOptions options;
  if (!command.tokenFile.empty()) {
    std::ifstream in(command.tokenFile);
    if (!in) return Fail(command.tokenFile + ": cannot read the token file");
    std::getline(in, options.token);
    // Takes off what an editor may leave at the end of the line, such as a carriage return, which
    // the token sent by a browser would not match. The length is tested after this, so blanks do
    // not count towards the 16.
    while (!options.token.empty() && std::isspace(static_cast<unsigned char>(options.token.back())))
      options.token.pop_back();
    if (options.token.size() < 16) return Fail(command.tokenFile + ": the token must be at least 16 characters");
  }
  const bool loopback = web::IsLoopback(address);
  if (!loopback && options.token.empty() && !command.insecurePublic)
    return Fail("listening on " + address +
                " would show the catalogue to anyone who can reach it: give --token-file, or --insecure-public");
  options.allowEdit = command.allowEdit;
  // Seconds become whole milliseconds: 2.5 gives 2500.
  options.searchTime = std::chrono::milliseconds(static_cast<long long>(command.searchTime * 1000));

  const std::size_t databases = static_cast<std::size_t>(
      std::count_if(command.catalogues.begin(), command.catalogues.end(), IsDatabase));
  if (databases > 0 && command.catalogues.size() > 1)
    return Fail("serve takes one catalogue database alone, or Tape Data Files");
  std::unique_ptr<web::CatalogueSource> sourceOwned;
  if (databases > 0)
    sourceOwned = std::make_unique<DatabaseSource>(command.catalogues[0]);
  else
    sourceOwned = std::make_unique<FileSource>(command.catalogues);
  web::CatalogueSource& source = *sourceOwned;
  std::string error;
  // Opens the catalogue before listening, so that one that cannot be read ends the command here
  // instead of failing at the first request.
  if (source.Current(error) == nullptr) return Fail(error);

  web::ServerLimits limits;
  limits.requestTime = std::chrono::milliseconds(static_cast<long long>(command.requestTime * 1000));
  // Declared after the source it refers to, and so destroyed before it. It is filled in the
  // callback that learns the bound port, which has to run before the first request, as the handler
  // follows this pointer.
  std::unique_ptr<web::App> app;
  const bool served = web::RunServer(
      address, port, limits, [&](const web::Request& request) { return app->Handle(request); },
      [&](unsigned short bound) {
        const std::string portText = std::to_string(bound);
        if (options.token.empty() && loopback && !command.insecurePublic) {
          // An address with colons is IPv6 and needs brackets in front of a port: ::1 becomes
          // [::1]:8737.
          const std::string shown = address.find(':') != std::string::npos ? "[" + address + "]" : address;
          options.hosts = {shown + ":" + portText, "localhost:" + portText, "127.0.0.1:" + portText,
                           "[::1]:" + portText};
        }
        app = std::make_unique<web::App>(source, options);
        const std::string shown = address.find(':') != std::string::npos ? "[" + address + "]" : address;
        std::printf("%s: serving http://%s:%s/\n", kProgram, shown.c_str(), portText.c_str());
        // Flushed at once, because output to a pipe or file is buffered and the line would
        // otherwise not show while the server runs.
        std::fflush(stdout);
      },
      error);
  if (!served) return Fail(error);
  return kExitOk;
}

}  // namespace zendril_cli
