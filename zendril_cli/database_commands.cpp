// The subcommands on a catalogue database: thin calls into
// catalogue_database/ and the output of what they return.
#include "zendril_cli/database_commands.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "catalogue_database/catalogue_database.h"
#include "catalogue_readers/scan.h"
#include "catalogue_database/sqlite_statement.h"
#include "zendril_cli/command_support.h"
#include "zendril_cli/full_program.h"
#include "zendril_cli/shown_text.h"

namespace zendril_cli {
namespace {

namespace db = catalogue_database;

// Reports the failure itself, so a caller that gets null just returns the error status. Commands
// that read ask for kSnapshot, those that change for kWrite.
std::unique_ptr<db::Database> OpenDatabase(const std::string& path, db::Database::Mode mode) {
  std::string error;
  std::unique_ptr<db::Database> database = db::Database::Open(path, mode, error);
  if (!database) Report(error);
  return database;
}

// Stored bytes as UTF-8 text for CSV and JSON: bytes that are not UTF-8 as
// "\xNN".
std::string RecordText(std::string_view bytes) {
  if (db::IsUtf8(bytes)) return std::string(bytes);
  std::string text;
  for (size_t i = 0; i < bytes.size();) {
    // The longest run that is UTF-8 goes as it is.
    size_t length = 1;
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    // The length comes from the lead byte: 0xC3 gives 2, 0xE2 gives 3, 0xF0 gives 4. ASCII and
    // stray continuation bytes keep 1, and IsUtf8 below settles whether the piece is valid.
    if (c >= 0xC0) length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    // The bytes a, 0xFF, b come out as a\xFFb: 0xFF would claim 4 bytes where 2 are left, so it
    // alone is escaped. The bounds test stands before substr, and a zero byte is escaped too.
    // Moving on by one byte after a failure lets the next byte start a character of its own.
    if (c != 0 && i + length <= bytes.size() && db::IsUtf8(bytes.substr(i, length))) {
      text.append(bytes.substr(i, length));
      i += length;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      text += hex;
      ++i;
    }
  }
  return text;
}

// A stored text for a line of text output: on a terminal, bytes that are
// not UTF-8 and control characters are shown escaped (the one rule of
// zendril-cli's text output), so that a name can never drive the terminal.
std::string StoredText(std::string_view bytes, bool terminal) {
  if (!terminal) return std::string(bytes);
  return EscapeControls(RecordText(bytes), false);
}

// The day, or day and minute, in UTC, so the text does not depend on the machine's time zone. A
// missing time, or one whose year gmtime_r cannot hold, gives an empty string.
std::string DateText(std::optional<int64_t> seconds, bool withTime) {
  if (!seconds) return "";
  const std::time_t t = static_cast<std::time_t>(*seconds);
  std::tm parts{};
  if (gmtime_r(&t, &parts) == nullptr) return "";
  char text[32];
  std::strftime(text, sizeof text, withTime ? "%Y-%m-%d %H:%M" : "%Y-%m-%d", &parts);
  return text;
}

// "YYYY-MM-DDTHH:MM:SSZ" appended; by hand for the years 1000 to 9999
// (civil from days), which a search with many hits writes for each.
void AppendIsoText(std::string& out, std::optional<int64_t> seconds) {
  if (!seconds) return;
  constexpr int64_t kFirst = -30610224000, kLast = 253402300799;  // 1000-01-01, 9999-12-31 23:59:59
  // `put` below writes four digits of the year, so years outside 1000 to 9999 go the slower way
  // through gmtime_r and strftime.
  if (*seconds < kFirst || *seconds > kLast) {
    const std::time_t t = static_cast<std::time_t>(*seconds);
    std::tm parts{};
    if (gmtime_r(&t, &parts) == nullptr) return;
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    out += text;
    return;
  }
  // Division in C++ rounds toward zero, so seconds before 1970 are shifted first to round down.
  // For -1, (-1 - 86399) / 86400 is day -1, and `second` is 86399: 1969-12-31 23:59:59. Plain
  // division would give day 0 and second -1.
  const int64_t days = (*seconds >= 0 ? *seconds : *seconds - 86399) / 86400, second = *seconds - days * 86400;
  // Days are counted from 0000-03-01 and cut into eras of 400 years, 146097 days each. With the
  // year starting in March the leap day comes last, so it does not shift the other months. For
  // 1970-01-01, `days` is 0, `z` 719468 and `era` 4.
  const int64_t z = days + 719468, era = (z >= 0 ? z : z - 146096) / 146097;
  // `doe` is the day within the era and `yoe` the year within it, 0 to 399, after the leap days
  // are taken out. For 1970-01-01 they are 135080 and 369.
  const int64_t doe = z - era * 146097, yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  // `doy` is the day of the year counted from 1 March as 0, and `mp` the month with March as 0;
  // the five months from March hold 153 days. For 1970-01-01 `doy` is 306 and `mp` 10.
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
  // For the same date, 306 - (153 * 10 + 2) / 5 + 1 is day 1, and an `mp` of 10 is past December,
  // so the month is 10 - 9 = 1.
  const int64_t day = doy - (153 * mp + 2) / 5 + 1, month = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March year, so the calendar year is one higher: 369 + 4 * 400 +
  // 1 = 1970.
  const int64_t year = yoe + era * 400 + (month <= 2);
  char text[21];
  // Fills exactly `digits` places from the right, with leading zeros: put(5, 3, 2) writes 03 at 5
  // and 6. Higher digits that do not fit would be dropped, hence the range test above.
  const auto put = [&text](int at, int64_t value, int digits) {
    for (int i = digits - 1; i >= 0; --i, value /= 10) text[at + i] = static_cast<char>('0' + value % 10);
  };
  put(0, year, 4);
  text[4] = '-';
  put(5, month, 2);
  text[7] = '-';
  put(8, day, 2);
  text[10] = 'T';
  put(11, second / 3600, 2);
  text[13] = ':';
  put(14, second / 60 % 60, 2);
  text[16] = ':';
  put(17, second % 60, 2);
  text[19] = 'Z';
  out.append(text, 20);
}

std::string IsoText(std::optional<int64_t> seconds) {
  std::string text;
  AppendIsoText(text, seconds);
  return text;
}

// A count with "," between each three digits: 64-bit values need more than
// the catalogue's two separators.
std::string Grouped(int64_t value) {
  // std::to_string puts a sign in front of negative values; `start` steps over it, so that -123456
  // becomes -123,456 and not -,123,456.
  const std::string digits = std::to_string(value);
  const size_t start = digits[0] == '-' ? 1 : 0;
  std::string grouped = digits.substr(0, start);
  for (size_t i = start; i < digits.size(); ++i) {
    // A comma goes before a digit when the digits left, itself included, are a multiple of three:
    // in 1234567 at index 1 (6 left) and index 4 (3 left), giving 1,234,567.
    if (i > start && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

// Records for csv, json (one array) and jsonl (one object per line).
class Records {
 public:
  // `names_` is copied first because `names` is moved into the writer in the body. `out` is held
  // by reference and must outlive the object.
  Records(Output& out, const std::string& format, std::vector<std::string> names)
      : out_(out), jsonl_(format == "jsonl"), names_(names) {
    if (!jsonl_) writer_ = std::make_unique<RecordWriter>(out, FormatNamed(format), std::move(names));
  }
  // `values` must follow the order of the names and not be longer, as names_[i] is not checked.
  void Add(const std::vector<FieldValue>& values) {
    if (writer_) return writer_->Add(values);
    // Ordered, so that the fields keep the order of the names; nlohmann's plain json would sort
    // them.
    nlohmann::ordered_json object;
    for (size_t i = 0; i < values.size(); ++i) {
      // The visit hands on the value in its own type, so numbers stay unquoted. dump() throws on a
      // string that is not UTF-8, so stored texts must have passed through RecordText before they
      // come here.
      std::visit([&](const auto& value) { object[names_[i]] = value; }, values[i]);
    }
    out_.Put(object.dump() + "\n");
  }
  void Finish() {
    if (writer_) writer_->Finish();
  }

 private:
  Output& out_;
  bool jsonl_;
  std::vector<std::string> names_;
  std::unique_ptr<RecordWriter> writer_;
};

// An absent value becomes an empty text and not 0, which is a value of its own, such as block 0.
FieldValue Optional(std::optional<int64_t> value) {
  if (value) return static_cast<long long>(*value);
  return std::string();
}

// A bar on the error stream, redrawn in place.
class Bar : public catalogue_readers::ScanProgress {
 public:
  void Update(int64_t files, int64_t bytes, const std::string& volume) override {
    // The carriage return goes back to the start of the line and ESC[K clears it, so a shorter
    // text leaves nothing of a longer one before. The volume name is escaped, so its bytes cannot
    // move the cursor.
    std::fprintf(stderr, "\r\033[K%s files, %s bytes  %s", Grouped(files).c_str(), Grouped(bytes).c_str(),
                 StoredText(volume, true).c_str());
    std::fflush(stderr);
    drawn_ = true;
  }
  // Clears the bar, if one was drawn, so that the next message starts on an empty line.
  ~Bar() override {
    if (drawn_) std::fprintf(stderr, "\r\033[K");
  }

 private:
  bool drawn_ = false;
};

bool BuildCriteria(const DatabaseSearchCommand& command, db::SearchCriteria& criteria) {
  // Each !empty() counts as 0 or 1, so the sum is the number of patterns given. None at all passes
  // and leaves an empty substring as the text.
  if (!command.text.empty() + !command.glob.empty() + !command.regex.empty() > 1) {
    Report("give one of a TEXT, --glob and --regex");
    return false;
  }
  criteria.text = command.text + command.glob + command.regex;
  criteria.match = !command.regex.empty()  ? db::SearchCriteria::TextMatch::kRegex
                   : !command.glob.empty() ? db::SearchCriteria::TextMatch::kGlob
                                           : db::SearchCriteria::TextMatch::kSubstring;
  criteria.inPath = command.inPath;
  criteria.dirs = command.dirs;
  criteria.tape = command.tape;
  criteria.limit = command.limit;
  for (const auto& [text, name, target] :
       {std::tuple{&command.minSize, "--min-size", &criteria.minSize},
        std::tuple{&command.maxSize, "--max-size", &criteria.maxSize}}) {
    if (text->empty()) continue;
    *target = db::ParseSize(*text);
    // Tests whether there is a value, not whether it is zero, so a size of 0 is taken. An option
    // left out was skipped above and leaves its bound as it was.
    if (!*target) {
      Report(std::string(name) + ": not a size: " + *text + " (digits, then perhaps K, M, G or T)");
      return false;
    }
  }
  for (const auto& [text, test] : {std::pair{&command.before, db::SearchCriteria::DateTest::kBefore},
                                   std::pair{&command.on, db::SearchCriteria::DateTest::kOn},
                                   std::pair{&command.after, db::SearchCriteria::DateTest::kAfter}}) {
    if (text->empty()) continue;
    const std::optional<int64_t> day = db::ParseDay(*text);
    if (!day) {
      Report("not a date: " + *text + " (YYYY-MM-DD or MM/DD/YYYY)");
      return false;
    }
    criteria.dateTest = test;
    criteria.day = *day;
  }
  return true;
}

// The columns of a hit. `record` and the CSV lines in DatabaseSearch put their values in this
// order, so a change here has to be made there too.
const std::vector<std::string> kHitNames = {"tape", "label", "volume", "volume_name", "path",
                                            "kind", "size", "modified"};

// The catalogues named, each as a database, for reading: a Tape Data File
// as one in memory of its tapes, so that every entry is tested and shown
// the same way. False, said, when one does not open.
bool OpenCatalogues(const std::vector<std::string>& paths, std::vector<std::unique_ptr<db::Database>>& databases) {
  for (const std::string& path : paths) {
    std::string error;
    if (IsDatabase(path)) {
      databases.push_back(OpenDatabase(path, db::Database::Mode::kSnapshot));
    } else {
      databases.push_back(db::Database::OpenInMemory(path, error));
      // A database whose tapes could not be loaded is dropped, so that the null test below covers
      // both ways to fail.
      if (databases.back() && !AddTapeDataFile(*databases.back(), path, error)) databases.back().reset();
      if (!databases.back()) Report(error);
    }
    if (!databases.back()) return false;
  }
  return true;
}

// What makes two files the same (name, size, time), in 64 bits.
uint64_t FileKey(std::string_view name, int64_t size, std::optional<int64_t> modified) {
  const auto mix = [](uint64_t x) {  // splitmix64's finaliser
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
    return x ^ (x >> 31);
  };
  // Two different files may share a key. CopiesAcross therefore uses it just to narrow the
  // candidates and compares the fields themselves afterwards. std::hash need be stable only within
  // one run, and the keys do not leave it.
  uint64_t key = mix(std::hash<std::string_view>{}(name) ^ static_cast<uint64_t>(size));
  // An undated file gets a constant in place of the time, so its key differs from that of the same
  // file dated at second 0.
  return mix(key ^ (modified ? static_cast<uint64_t>(*modified) : 0x9E3779B97F4A7C15u));
}

// The files of at least `minSize` bytes with the same name, size and time
// in more than one volume of the catalogues together, grouped as one
// database's Duplicates groups them, each copy's catalogue in `catalogues`.
// A first pass keeps a 64-bit key and the volume of every file; the second
// keeps only the files whose key more than one volume holds, whole, and
// groups them by what they are, so that memory grows with the files and
// not with their paths.
bool CopiesAcross(const std::vector<std::unique_ptr<db::Database>>& databases, int64_t minSize,
                  std::vector<db::DuplicateGroup>& groups, std::vector<std::vector<size_t>>& catalogues,
                  std::string& error) {
  db::SearchCriteria files;
  files.minSize = minSize;
  // One map for each catalogue, because volume ids of different databases may be equal.
  std::vector<std::unordered_map<int64_t, uint32_t>> volumes(databases.size());  // volume id -> place
  uint32_t places = 0;
  const auto place = [&](size_t c, int64_t volumeId) {
    // Numbers the volumes 0, 1, 2 as they first turn up; a volume seen before keeps its number.
    // The maps live through both passes, so a volume has the same place in each.
    const auto [at, added] = volumes[c].try_emplace(volumeId, places);
    if (added) ++places;
    return at->second;
  };
  const auto eachFile = [&](const std::function<void(size_t, const db::Hit&, const std::string&)>& take) {
    for (size_t c = 0; c < databases.size(); ++c) {
      int64_t hits = 0;
      const auto each = [&](const db::Hit& hit) {
        if (hit.entry.kind == db::EntryKind::kFile) take(c, hit, hit.entry.name());
        return true;
      };
      if (!databases[c]->Search(files, each, hits, error)) return false;
    }
    return true;
  };

  std::vector<std::pair<uint64_t, uint32_t>> seen;  // key, place
  if (!eachFile([&](size_t c, const db::Hit& hit, const std::string& name) {
        seen.emplace_back(FileKey(name, hit.entry.size, hit.entry.modified), place(c, hit.entry.volumeId));
      }))
    return false;
  // Equal keys now lie side by side and, within a key, equal places too. A key held by several
  // volumes thus has at least one neighbouring pair whose places differ.
  std::sort(seen.begin(), seen.end());
  std::vector<uint64_t> shared;  // the keys of more than one volume, ascending
  // For (7,0), (7,0), (7,2), (9,1) the pair ending at `i` 2 adds key 7; key 9 stands alone and is
  // left out. The test against shared.back() keeps a key with three volumes from being added
  // twice.
  for (size_t i = 1; i < seen.size(); ++i)
    if (seen[i].first == seen[i - 1].first && seen[i].second != seen[i - 1].second &&
        (shared.empty() || shared.back() != seen[i].first))
      shared.push_back(seen[i].first);
  // Swapping with an empty vector gives the memory back before the second pass; clear() would keep
  // it.
  std::vector<std::pair<uint64_t, uint32_t>>().swap(seen);

  struct Found {
    std::string name;
    size_t catalogue;
    uint32_t place;
    db::Hit hit;
  };
  std::vector<Found> found;
  if (!eachFile([&](size_t c, const db::Hit& hit, const std::string& name) {
        // `shared` is ascending, as binary_search needs. A file that merely shares the key of
        // another gets in here and is sorted out by `same`.
        if (std::binary_search(shared.begin(), shared.end(), FileKey(name, hit.entry.size, hit.entry.modified)))
          found.push_back({name, c, place(c, hit.entry.volumeId), hit});
      }))
    return false;
  // Largest first, then by name and time (undated first), each group's
  // copies in the order of the catalogues and their entries.
  const auto same = [](const Found& a, const Found& b) {
    // Compares the fields and not the keys, so files whose keys collide fall into different
    // groups.
    return a.hit.entry.size == b.hit.entry.size && a.name == b.name && a.hit.entry.modified == b.hit.entry.modified;
  };
  // Must agree with `same`: files equal under it have to end up next to each other, which
  // comparing size, name and time first ensures. An empty optional is less than one with a value,
  // which puts undated files first. The entry id settles ties within a catalogue.
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    if (a.hit.entry.size != b.hit.entry.size) return a.hit.entry.size > b.hit.entry.size;
    if (a.name != b.name) return a.name < b.name;
    if (a.hit.entry.modified != b.hit.entry.modified) return a.hit.entry.modified < b.hit.entry.modified;
    if (a.catalogue != b.catalogue) return a.catalogue < b.catalogue;
    return a.hit.entry.id < b.hit.entry.id;
  });
  for (size_t i = 0; i < found.size();) {
    size_t end = i + 1;
    // Comparing with the first copy is enough: if no later one differs from it, they are in one
    // volume, and the run makes no group.
    bool several = false;
    for (; end < found.size() && same(found[i], found[end]); ++end)
      several = several || found[end].place != found[i].place;
    if (several) {
      db::DuplicateGroup group;
      group.name = found[i].name;
      group.size = found[i].hit.entry.size;
      group.modified = found[i].hit.entry.modified;
      // Grows in step with `groups`, so that catalogues[g][k] is the catalogue of
      // groups[g].copies[k].
      catalogues.emplace_back();
      for (size_t k = i; k < end; ++k) {
        group.copies.push_back(std::move(found[k].hit));
        catalogues.back().push_back(found[k].catalogue);
      }
      groups.push_back(std::move(group));
    }
    i = end;
  }
  return true;
}

}  // namespace

// Undoes a database file that this run created and put no tape into, as after a failed scan. One
// that existed before stays, even when empty. `database` is null afterwards.
void CloseNew(std::unique_ptr<db::Database>& database) {
  if (!database) return;
  std::vector<db::TapeInfo> tapes;
  std::string error;
  // The file also stays when the tapes cannot be read, as it is not known to be empty then.
  const bool remove = database->created() && database->Tapes(tapes, error) && tapes.empty();
  // Copied while the database object still exists; it is closed next, before its files are
  // unlinked.
  const std::string path = database->path();
  database.reset();
  if (!remove) return;
  // SQLite may keep a write-ahead log and a shared-memory file beside the database. For those that
  // do not exist unlink fails, which is ignored.
  for (const char* tail : {"", "-wal", "-shm"}) ::unlink((path + tail).c_str());
}

bool IsDatabase(const std::string& path) { return db::KindOf(path) == db::CatalogueKind::kDatabase; }

int Scan(const ScanCommand& command, const ArchiveReaders& full) {
  std::unique_ptr<db::Database> database = OpenDatabase(command.catalogue, db::Database::Mode::kWrite);
  if (!database) return kExitError;
  catalogue_readers::TapeLabels labels{command.label, command.barcode, command.location};
  std::unique_ptr<Bar> bar = command.progress ? std::make_unique<Bar>() : nullptr;
  catalogue_readers::ScanResult result;
  std::string error;
  // An empty `tree` means the folder of archives was named; RunZendrilCli has made sure one of the
  // two is there.
  const bool scanned = command.tree.empty() ? full.scanArchives(*database, command.folder, labels, command.password,
                                                                bar.get(), result, error)
                                            : full.scanTree(*database, command.tree, labels, bar.get(), result, error);
  // The bar goes before the warnings are printed, which would otherwise land on its line.
  bar.reset();
  for (const std::string& warning : result.warnings) Report(warning);
  if (!scanned) {
    CloseNew(database);
    return Fail(error);
  }
  // The summary goes to the error stream, so whether that stream is a terminal decides on the
  // escaping.
  std::fprintf(stderr, "%s: tape %d, %s: %s volumes, %s entries\n", kProgram, result.tapeNumber,
               StoredText(command.label, ::isatty(2)).c_str(), Grouped(result.volumes).c_str(),
               Grouped(result.entries).c_str());
  return kExitOk;
}

int DatabaseTapes(const std::string& path, const std::string& format) {
  std::unique_ptr<db::Database> database = OpenDatabase(path, db::Database::Mode::kSnapshot);
  if (!database) return kExitError;
  std::vector<db::TapeInfo> tapes;
  std::string error;
  if (!database->Tapes(tapes, error)) return Fail(error);
  Output out(stdout);
  if (format == "text") {
    const bool terminal = ShownOnTerminal();
    for (const db::TapeInfo& tape : tapes) {
      std::string line = std::to_string(tape.number) + "  " + StoredText(tape.label, terminal) + "  " +
                         Grouped(tape.volumes) + " volumes, " + Grouped(tape.entries) + " entries, " +
                         Grouped(tape.bytes) + " bytes";
      // Barcode, location and note are left out when empty, so the line has no fixed number of
      // columns; the records below have them as empty fields.
      if (!tape.barcode.empty()) line += "  barcode " + StoredText(tape.barcode, terminal);
      if (!tape.location.empty()) line += "  at " + StoredText(tape.location, terminal);
      line += "  added " + DateText(tape.added, false);
      if (!tape.note.empty()) line += "  " + StoredText(tape.note, terminal);
      out.Put(line + "\n");
    }
  } else {
    Records records(out, format,
                    {"tape", "label", "barcode", "location", "note", "source", "added", "volumes", "entries", "bytes"});
    for (const db::TapeInfo& tape : tapes)
      records.Add({tape.number, RecordText(tape.label), RecordText(tape.barcode), RecordText(tape.location),
                   RecordText(tape.note), tape.source, IsoText(tape.added), static_cast<long long>(tape.volumes),
                   static_cast<long long>(tape.entries), static_cast<long long>(tape.bytes)});
    records.Finish();
  }
  return Finish(out, kExitOk);
}

int DatabaseVolumes(const std::string& path, int tapeNumber, const std::string& format) {
  std::unique_ptr<db::Database> database = OpenDatabase(path, db::Database::Mode::kSnapshot);
  if (!database) return kExitError;
  std::vector<db::VolumeInfo> volumes;
  std::string error;
  if (!database->Volumes(tapeNumber, volumes, error)) return Fail(error);
  Output out(stdout);
  if (format == "text") {
    const bool terminal = ShownOnTerminal();
    for (const db::VolumeInfo& volume : volumes)
      out.Put(std::to_string(volume.number) + "  " + StoredText(volume.name, terminal) + "  " + volume.format + "  " +
              DateText(volume.created, true) + "  " + Grouped(volume.size) + " bytes, " + Grouped(volume.entries) +
              " entries\n");
  } else {
    Records records(out, format, {"volume", "name", "format", "created", "size", "entries"});
    for (const db::VolumeInfo& volume : volumes)
      records.Add({volume.number, RecordText(volume.name), volume.format, IsoText(volume.created),
                   static_cast<long long>(volume.size), static_cast<long long>(volume.entries)});
    records.Finish();
  }
  return Finish(out, kExitOk);
}

int DatabaseList(const std::string& path, int tapeNumber, int volumeNumber, const std::string& format) {
  std::unique_ptr<db::Database> database = OpenDatabase(path, db::Database::Mode::kSnapshot);
  if (!database) return kExitError;
  Output out(stdout);
  const bool terminal = ShownOnTerminal();
  std::unique_ptr<Records> records;
  if (format != "text")
    records = std::make_unique<Records>(out, format,
                                        std::vector<std::string>{"path", "kind", "size", "modified", "start_block"});
  std::string error;
  const bool listed = database->Entries(
      tapeNumber, volumeNumber,
      [&](const db::EntryRecord& entry) {
        if (records) {
          records->Add({RecordText(entry.path), db::KindName(entry.kind), static_cast<long long>(entry.size),
                        IsoText(entry.modified), Optional(entry.startBlock)});
        } else {
          char size[32];
          // Right-aligned in 20 columns; a longer number widens its line. The longest 64-bit value
          // with its commas and sign has 26 characters, which `size` holds.
          std::snprintf(size, sizeof size, "%20s", Grouped(entry.size).c_str());
          const char* mark = entry.kind == db::EntryKind::kDirectory ? "<DIR>" :
                             entry.kind == db::EntryKind::kLink      ? "<LNK>" :
                             entry.kind == db::EntryKind::kOther     ? "<OTH>" : "     ";
          std::string date = DateText(entry.modified, true);
          // An undated entry has an empty date; filled up to 16 characters, the width of
          // YYYY-MM-DD HH:MM, it keeps the paths in one column.
          date.resize(16, ' ');
          out.Put(std::string(mark) + " " + size + "  " + date + "  " + StoredText(entry.path, terminal) + "\n");
        }
        // False once a write has failed, as into a closed pipe, which asks Entries to stop.
        return out.error().empty();
      },
      error);
  // The records are ended before the error is looked at, so that this happens whether or not the
  // listing succeeded.
  if (records) records->Finish();
  if (!listed) return Fail(error);
  return Finish(out, kExitOk);
}

int DatabaseStats(const std::string& path, const std::string& format) {
  std::unique_ptr<db::Database> database = OpenDatabase(path, db::Database::Mode::kSnapshot);
  if (!database) return kExitError;
  db::Stats stats;
  std::string error;
  if (!database->Statistics(10, stats, error)) return Fail(error);
  Output out(stdout);
  if (format == "json") {
    nlohmann::ordered_json largest = nlohmann::ordered_json::array();
    for (const db::Hit& hit : stats.largest)
      largest.push_back({{"tape", hit.tapeNumber}, {"volume", hit.volumeNumber},
                         {"path", RecordText(hit.entry.path)}, {"size", hit.entry.size},
                         {"modified", IsoText(hit.entry.modified)}});
    const nlohmann::ordered_json all = {{"tapes", stats.tapes},   {"volumes", stats.volumes},
                                        {"directories", stats.directories}, {"files", stats.files},
                                        {"others", stats.others}, {"bytes", stats.bytes},
                                        {"oldest", IsoText(stats.oldest)},  {"newest", IsoText(stats.newest)},
                                        {"largest", largest}};
    out.Put(all.dump(1) + "\n");
  } else {
    const bool terminal = ShownOnTerminal();
    out.Put("Tapes        " + Grouped(stats.tapes) + "\nVolumes      " + Grouped(stats.volumes) +
            "\nDirectories  " + Grouped(stats.directories) + "\nFiles        " + Grouped(stats.files) +
            "\nOther        " + Grouped(stats.others) + "\nBytes        " + Grouped(stats.bytes) +
            "\nOldest       " + DateText(stats.oldest, true) + "\nNewest       " + DateText(stats.newest, true) +
            "\nLargest files:\n");
    for (const db::Hit& hit : stats.largest)
      out.Put("  " + Grouped(hit.entry.size) + "  tape " + std::to_string(hit.tapeNumber) + " volume " +
              std::to_string(hit.volumeNumber) + "  " + StoredText(hit.entry.path, terminal) + "\n");
  }
  return Finish(out, kExitOk);
}

int DatabaseDuplicates(const std::vector<std::string>& paths, const std::string& minSize,
                       const std::string& format) {
  // No --min-size means 0, so empty files are compared as well. An optional without a value is a
  // size that did not parse, which differs from 0.
  std::optional<int64_t> least = minSize.empty() ? std::optional<int64_t>(0) : db::ParseSize(minSize);
  if (!least) return Fail("--min-size: not a size: " + minSize + " (digits, then perhaps K, M, G or T)");
  std::vector<std::unique_ptr<db::Database>> databases;
  if (!OpenCatalogues(paths, databases)) return kExitError;
  Output out(stdout);
  const bool terminal = ShownOnTerminal();
  std::unique_ptr<Records> records;
  std::vector<std::string> names = {"group", "name", "size", "modified", "tape", "volume", "path"};
  // Position 4 is just before tape, and `print` inserts the catalogue's value at 4 as well; the
  // two must stay equal. With one database the column is left out.
  if (databases.size() > 1) names.insert(names.begin() + 4, "catalogue");
  if (format != "text") records = std::make_unique<Records>(out, format, names);
  size_t printed = 0;
  // Group `group` (its copies' catalogues in `catalogues`, when there are
  // several) printed as the next.
  const auto print = [&](const db::DuplicateGroup& group, const std::vector<size_t>* catalogues) {
    // Counted first, so the first group is number 1; the same count gives the exit status.
    ++printed;
    if (!records)
      out.Put(StoredText(group.name, terminal) + "  " + Grouped(group.size) + " bytes  " +
              DateText(group.modified, true) + "\n");
    // Text names the group once and lists its copies below; records repeat the group's fields on
    // each copy's row, tied by the group number.
    for (size_t c = 0; c < group.copies.size(); ++c) {
      const db::Hit& copy = group.copies[c];
      const std::string* catalogue = catalogues ? &databases[(*catalogues)[c]]->path() : nullptr;
      if (records) {
        std::vector<FieldValue> values = {static_cast<long long>(printed), RecordText(group.name),
                                          static_cast<long long>(group.size), IsoText(group.modified),
                                          copy.tapeNumber, copy.volumeNumber, RecordText(copy.entry.path)};
        if (catalogue) values.insert(values.begin() + 4, RecordText(*catalogue));
        records->Add(values);
      } else {
        out.Put("  " + (catalogue ? StoredText(*catalogue, terminal) + "  " : std::string()) + "tape " +
                std::to_string(copy.tapeNumber) + " volume " + std::to_string(copy.volumeNumber) + "  " +
                StoredText(copy.entry.path, terminal) + "\n");
      }
    }
    return out.error().empty();
  };
  std::string error;
  if (databases.size() == 1) {
    // One database's groups printed as they are found, none held.
    if (!databases[0]->Duplicates(
            *least, [&](db::DuplicateGroup& group) { return print(group, nullptr); }, error))
      return Fail(error);
  } else {
    // Across several databases the groups have to be gathered before the first can be printed,
    // since a copy may lie in the last one.
    std::vector<db::DuplicateGroup> groups;
    std::vector<std::vector<size_t>> catalogues;  // of each copy of each group
    if (!CopiesAcross(databases, *least, groups, catalogues, error)) return Fail(error);
    for (size_t g = 0; g < groups.size(); ++g) print(groups[g], &catalogues[g]);
  }
  if (records) records->Finish();
  return Finish(out, printed == 0 ? kExitNothingFound : kExitOk);
}

int DatabaseNote(const std::string& path, int tapeNumber, const std::string& text) {
  std::unique_ptr<db::Database> database = OpenDatabase(path, db::Database::Mode::kWrite);
  if (!database) return kExitError;
  std::string error;
  if (!database->SetTapeText(tapeNumber, db::Database::TapeField::kNote, text, error)) return Fail(error);
  return kExitOk;
}

// A null pointer means the option was not given; an empty string is a text to set. The barcode is
// set first, and when that fails the location is not tried.
int DatabaseSet(const std::string& path, int tapeNumber, const std::string* barcode, const std::string* location) {
  if (barcode == nullptr && location == nullptr) return Fail("set: give --barcode or --location");
  std::unique_ptr<db::Database> database = OpenDatabase(path, db::Database::Mode::kWrite);
  if (!database) return kExitError;
  std::string error;
  if (barcode && !database->SetTapeText(tapeNumber, db::Database::TapeField::kBarcode, *barcode, error))
    return Fail(error);
  if (location && !database->SetTapeText(tapeNumber, db::Database::TapeField::kLocation, *location, error))
    return Fail(error);
  return kExitOk;
}

int DatabaseSearch(const DatabaseSearchCommand& command) {
  db::SearchCriteria criteria;
  if (!BuildCriteria(command, criteria)) return kExitError;
  std::vector<std::unique_ptr<db::Database>> databases;
  if (!OpenCatalogues(command.catalogues, databases)) return kExitError;
  Output out(stdout);
  const bool terminal = ShownOnTerminal();
  std::unique_ptr<Records> records;
  std::vector<std::string> names = kHitNames;
  if (databases.size() > 1) names.insert(names.begin(), "catalogue");
  if (command.format != "text") records = std::make_unique<Records>(out, command.format, names);
  int64_t total = 0;
  for (std::unique_ptr<db::Database>& database : databases) {
    std::vector<db::TapeInfo> tapes;
    // volumes[t][v] is volume v + 1 of tape t + 1. The lambdas below index by number less one,
    // which relies on tapes and volumes being listed in number order from 1 without gaps.
    std::vector<std::vector<db::VolumeInfo>> volumes;
    std::string error;
    if (!database->Tapes(tapes, error)) return Fail(error);
    for (const db::TapeInfo& tape : tapes) {
      volumes.emplace_back();
      if (!database->Volumes(tape.number, volumes.back(), error)) return Fail(error);
    }
    // What is left of the limit: with 100 asked for and 30 found so far, 70. It cannot become 0
    // here, because the loop ends as soon as the limit is reached.
    if (criteria.limit > 0) criteria.limit = command.limit - total;
    // CSV, text and JSON lines are made on the search's threads, CSV's
    // leading fields of each volume made once; one JSON array is made here.
    const bool csv = command.format == "csv";
    const bool lines = csv || command.format == "text" || command.format == "jsonl";
    // Filled before the search starts and then just read by its threads. For volume 2 of tape 1
    // the text is 1, the tape's label, 2 and the volume's name, with a comma after each.
    std::vector<std::vector<std::string>> csvVolumes(tapes.size());
    if (csv)
      for (size_t t = 0; t < tapes.size(); ++t)
        for (const db::VolumeInfo& volume : volumes[t]) {
          std::string fields;
          if (databases.size() > 1) AppendCsvField(fields, database->path()), fields += ',';
          fields += std::to_string(tapes[t].number) + ',';
          AppendCsvField(fields, RecordText(tapes[t].label));
          fields += ',' + std::to_string(volume.number) + ',';
          AppendCsvField(fields, RecordText(volume.name));
          fields += ',';
          csvVolumes[t].push_back(std::move(fields));
        }
    const auto record = [&](const db::Hit& hit) {
      const db::TapeInfo& tape = tapes[static_cast<size_t>(hit.tapeNumber - 1)];
      const db::VolumeInfo& volume =
          volumes[static_cast<size_t>(hit.tapeNumber - 1)][static_cast<size_t>(hit.volumeNumber - 1)];
      std::vector<FieldValue> values = {hit.tapeNumber, RecordText(tape.label), hit.volumeNumber,
                                        RecordText(volume.name), RecordText(hit.entry.path),
                                        db::KindName(hit.entry.kind), static_cast<long long>(hit.entry.size),
                                        IsoText(hit.entry.modified)};
      if (databases.size() > 1) values.insert(values.begin(), RecordText(database->path()));
      return values;
    };
    const auto textLine = [&](const db::Hit& hit) {
      const db::TapeInfo& tape = tapes[static_cast<size_t>(hit.tapeNumber - 1)];
      std::string line = databases.size() > 1 ? StoredText(database->path(), terminal) + "  " : "";
      line += std::to_string(hit.tapeNumber) + " " + StoredText(tape.label, terminal) + "  " +
              std::to_string(hit.volumeNumber) + "  " + StoredText(hit.entry.path, terminal) + "  " +
              Grouped(hit.entry.size) + "  " + DateText(hit.entry.modified, true);
      return line + "\n";
    };
    // `format` may run on several threads at once, so the lambdas given to it read tables finished
    // above and write to nothing but the string they are handed.
    db::Database::HitWriter lineWriter;
    if (command.format == "text")
      lineWriter.format = [&](const db::Hit& hit, std::string& out) { out += textLine(hit); };
    if (command.format == "jsonl")
      lineWriter.format = [&](const db::Hit& hit, std::string& out) {
        const std::vector<FieldValue> values = record(hit);
        nlohmann::ordered_json object;
        for (size_t i = 0; i < values.size(); ++i)
          std::visit([&](const auto& value) { object[names[i]] = value; }, values[i]);
        out += object.dump();
        out += '\n';
      };
    if (csv) lineWriter.format = [&csvVolumes](const db::Hit& hit, std::string& line) {
      line += csvVolumes[static_cast<size_t>(hit.tapeNumber - 1)][static_cast<size_t>(hit.volumeNumber - 1)];
      // A path that is UTF-8 is written without a copy; RecordText would make one for each hit.
      if (db::IsUtf8(hit.entry.path))
        AppendCsvField(line, hit.entry.path);
      else
        AppendCsvField(line, RecordText(hit.entry.path));
      line += ',';
      line += db::KindName(hit.entry.kind);
      line += ',';
      char digits[24];
      // to_chars writes no terminating zero, so the end it returns bounds the append; 24 bytes
      // hold any 64-bit number.
      line.append(digits, std::to_chars(digits, digits + sizeof digits, hit.entry.size).ptr);
      line += ',';
      AppendIsoText(line, hit.entry.modified);
      line += '\n';
    };
    lineWriter.write = [&out](std::string_view text) {
      out.Put(text);
      return out.error().empty();
    };
    int64_t hits = 0;
    const bool searched = lines ? database->Search(criteria, lineWriter, hits, error)
                                : database->Search(
                                      criteria,
                                      [&](const db::Hit& hit) {
                                        records->Add(record(hit));
                                        return out.error().empty();
                                      },
                                      hits, error);
    if (!searched) return Fail(error);
    total += hits;
    // A limit of 0 means none, so the total is compared just when one was given.
    if (command.limit > 0 && total >= command.limit) break;
  }
  if (records) records->Finish();
  return Finish(out, total > 0 ? kExitOk : kExitNothingFound);
}

int RestoreList(const DatabaseSearchCommand& command) {
  db::SearchCriteria criteria;
  if (!BuildCriteria(command, criteria)) return kExitError;
  if (command.catalogues.size() != 1) return Fail("restore-list: name one catalogue database");
  std::unique_ptr<db::Database> database = OpenDatabase(command.catalogues[0], db::Database::Mode::kSnapshot);
  if (!database) return kExitError;
  std::vector<db::RestoreTape> tapes;
  std::string error;
  if (!database->RestoreList(criteria, tapes, error)) return Fail(error);
  Output out(stdout);
  const bool terminal = ShownOnTerminal();
  if (command.format == "text") {
    // Summed from the tapes for the closing line, which is printed even when nothing matched.
    int64_t files = 0, bytes = 0;
    for (const db::RestoreTape& tape : tapes) {
      std::string line = "Tape " + std::to_string(tape.tape.number) + "  " + StoredText(tape.tape.label, terminal);
      if (!tape.tape.barcode.empty()) line += "  barcode " + StoredText(tape.tape.barcode, terminal);
      if (!tape.tape.location.empty()) line += "  at " + StoredText(tape.tape.location, terminal);
      out.Put(line + "  " + Grouped(tape.files) + " files, " + Grouped(tape.bytes) + " bytes\n");
      for (const db::RestoreVolume& volume : tape.volumes) {
        std::string row = "  volume " + std::to_string(volume.volume.number) + "  " +
                          StoredText(volume.volume.name, terminal) + "  " + Grouped(volume.files) + " files, " +
                          Grouped(volume.bytes) + " bytes";
        // Tests for presence, so block 0 is printed and an unknown block is left out.
        if (volume.firstBlock) row += "  from block " + std::to_string(*volume.firstBlock);
        out.Put(row + "\n");
      }
      files += tape.files;
      bytes += tape.bytes;
    }
    out.Put(std::to_string(tapes.size()) + " tapes, " + Grouped(files) + " files, " + Grouped(bytes) + " bytes\n");
  } else if (command.format == "csv") {
    Records records(out, "csv",
                    {"tape", "label", "barcode", "location", "volume", "volume_name", "files", "bytes",
                     "first_block"});
    for (const db::RestoreTape& tape : tapes)
      for (const db::RestoreVolume& volume : tape.volumes)
        records.Add({tape.tape.number, RecordText(tape.tape.label), RecordText(tape.tape.barcode),
                     RecordText(tape.tape.location), volume.volume.number, RecordText(volume.volume.name),
                     static_cast<long long>(volume.files), static_cast<long long>(volume.bytes),
                     Optional(volume.firstBlock)});
    records.Finish();
  } else {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const db::RestoreTape& tape : tapes) {
      nlohmann::ordered_json item = {{"tape", tape.tape.number},           {"label", RecordText(tape.tape.label)},
                                     {"barcode", RecordText(tape.tape.barcode)},
                                     {"location", RecordText(tape.tape.location)},
                                     {"files", tape.files},                {"bytes", tape.bytes},
                                     {"volumes", nlohmann::ordered_json::array()}};
      for (const db::RestoreVolume& volume : tape.volumes) {
        nlohmann::ordered_json row = {{"volume", volume.volume.number},
                                      {"name", RecordText(volume.volume.name)},
                                      {"files", volume.files},
                                      {"bytes", volume.bytes}};
        // Left out when unknown, where csv has an empty cell.
        if (volume.firstBlock) row["first_block"] = *volume.firstBlock;
        item["volumes"].push_back(row);
      }
      list.push_back(item);
    }
    out.Put(list.dump(1) + "\n");
  }
  return Finish(out, tapes.empty() ? kExitNothingFound : kExitOk);
}

}  // namespace zendril_cli
