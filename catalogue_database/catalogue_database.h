// The catalogue database: one SQLite file (WAL) that holds tapes, their
// volumes and every entry with its real name, 64-bit size and time in
// seconds, without the count limits of the Tape Data File. The schema is
// described in docs/catalogue-database.md; this is its C++ face, for
// zendril-cli's subcommands and its web pages.
//
// Every call that can fail returns false (or null) and sets `error` to one
// line fit to show, naming the file. A failed write changes nothing: each
// tape goes in in one transaction.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_context;
struct sqlite3_value;

namespace catalogue_database {

// The schema version this program writes (PRAGMA user_version); a file of a
// higher version is refused, never altered.
inline constexpr int kSchemaVersion = 4;
// PRAGMA application_id of a catalogue database: "ZnDB". A SQLite file
// without it belongs to some other program.
inline constexpr int32_t kApplicationId = 0x5A6E4442;

// What kind of catalogue a name stands for.
enum class CatalogueKind {
  kTapeDataFile,  // an existing file that is not a SQLite file, or a new *.tp name
  kDatabase,      // an existing SQLite file, or a new name of any other kind
  kMissing,       // only from KindOf with mustExist: nothing of that name
};
// Tells the kinds apart by content (SQLite's 16-byte header); a name that
// does not exist is a database unless it ends in ".tp" (any case).
CatalogueKind KindOf(const std::string& path);
// True when the file at `path` starts with SQLite's header.
bool IsSqliteFile(const std::string& path);
// True when the file's first 4 KB hold an <ltfsindex> element: an LTFS
// index, which the LTFS reader (catalogue_readers/) takes.
bool LooksLikeLtfsIndex(const std::string& path);

enum class EntryKind { kFile = 0, kDirectory = 1, kLink = 2, kOther = 3 };
const char* KindName(EntryKind kind);  // "file", "directory", "link", "other"

struct TapeInfo {
  int64_t id = 0;
  int number = 0;  // from 1, in the order the tapes were added
  std::string label, barcode, location, note;
  std::string source;  // "archives", "tree", "tape data file", "listing", "ltfs"
  int64_t added = 0;   // seconds since 1970, UTC
  int64_t volumes = 0, entries = 0, bytes = 0;  // bytes: of the files
};

struct VolumeInfo {
  int64_t id = 0;
  int64_t tapeId = 0;
  int number = 0;  // from 1 on its tape
  std::string name;    // the archive's file name, or the tree's folder
  std::string format;  // "TAR", "ZIP", "7Z", "TAR.GZ", "TREE", "LTFS", "LISTING" ...
  std::optional<int64_t> created;  // seconds, UTC
  int64_t size = 0;                // bytes of the archive (or of its files)
  int64_t entries = 0;
  int64_t firstEntry = 0;  // its entries are the ids firstEntry .. firstEntry + entries - 1
};

// An entry as stored. `path` is the member's path as stored (its directory
// part and name joined), in bytes: UTF-8 when it was, else the bytes the
// archive held.
struct EntryRecord {
  int64_t id = 0;
  int64_t volumeId = 0;
  std::string path;
  EntryKind kind = EntryKind::kFile;
  int64_t size = 0;
  std::optional<int64_t> modified;  // seconds, UTC
  std::optional<int64_t> startBlock;  // LTFS: where the file starts on the tape
  std::string partition;              // LTFS: "a" or "b"; empty elsewhere
  std::string name() const;           // the last part of the path
};

// A new entry handed to a TapeWriter.
struct NewEntry {
  std::string_view path;  // as the archive gives it, "/" between levels
  EntryKind kind = EntryKind::kFile;
  int64_t size = 0;
  std::optional<int64_t> modified;
  std::optional<int64_t> startBlock;
  std::string_view partition;
};

class Database;
class TextTest;

// One tape being added, inside its own write transaction: nothing of it is
// seen by readers, nor left in the file, until Commit.
class TapeWriter {
 public:
  ~TapeWriter();  // rolls back unless committed
  // Starts the next volume (numbered 1, 2, ... in call order).
  bool BeginVolume(const std::string& name, const std::string& format, std::optional<int64_t> created, int64_t size,
                   std::string& error);
  bool Add(const NewEntry& entry, std::string& error);
  // Takes back the volume begun last with its entries, to read it again.
  bool DropVolume(std::string& error);
  // Sets the format of the volume begun last, once its reader knows it.
  void SetVolumeFormat(const std::string& format);
  // Sets the volume's size to the sum of its files' sizes (trees, imports).
  void SizeFromFiles() { sizeFromFiles_ = true; }
  // The tape's note, within the same transaction.
  bool SetNote(const std::string& note, std::string& error);
  int64_t entriesAdded() const { return entriesAdded_; }
  bool Commit(std::string& error);

 private:
  friend class Database;
  struct Impl;
  explicit TapeWriter(Database& database);
  bool EndVolume(std::string& error);
  Database& database_;
  std::unique_ptr<Impl> impl_;
  bool sizeFromFiles_ = false;
  bool committed_ = false;
  int64_t entriesAdded_ = 0;
};

// What a search asks for. Every test given must hold.
struct SearchCriteria {
  enum class TextMatch { kSubstring, kGlob, kRegex };
  std::string text;  // empty: any name
  TextMatch match = TextMatch::kSubstring;
  bool inPath = false;  // test the whole path instead of the name
  bool dirs = false;    // directories may be hits too
  std::optional<int64_t> minSize, maxSize;
  enum class DateTest { kNone, kBefore, kOn, kAfter };
  DateTest dateTest = DateTest::kNone;
  int64_t day = 0;   // the day's first second, UTC
  int tape = 0;      // from 1; 0: every tape
  int64_t limit = 0; // 0: no limit
};

// A hit with where it lies.
struct Hit {
  EntryRecord entry;
  int tapeNumber = 0;
  int volumeNumber = 0;
};

// A restore list: the hits' tapes in tape order, each with its volumes in
// the order they lie on the tape.
struct RestoreVolume {
  VolumeInfo volume;
  int64_t files = 0, bytes = 0;
  std::optional<int64_t> firstBlock;  // LTFS: the lowest start block among the hits
};
struct RestoreTape {
  TapeInfo tape;
  int64_t files = 0, bytes = 0;
  std::vector<RestoreVolume> volumes;
};

struct Stats {
  int64_t tapes = 0, volumes = 0, directories = 0, files = 0, others = 0, bytes = 0;
  std::optional<int64_t> oldest, newest;  // of the dated entries
  std::vector<Hit> largest;               // the largest files, largest first
};

// Files with the same name, size and time on more than one volume.
struct DuplicateGroup {
  std::string name;
  int64_t size = 0;
  std::optional<int64_t> modified;
  std::vector<Hit> copies;
};

class Database {
 public:
  // kSnapshot: read, all of it as one snapshot (one read transaction until
  // the database is closed), for a command that reads and ends: its
  // statements see the same tapes, volumes and entries whatever a writer
  // commits meanwhile, and take the read lock once. A reader that stays
  // open (serve) takes kRead, each statement then seeing the latest.
  enum class Mode { kRead, kSnapshot, kWrite };
  // Opens the database at `path`. With kWrite a name that does not exist
  // is created with the schema. Refuses (null, `error` set) a damaged file,
  // a SQLite file of another program, and a newer schema, changing nothing.
  // A writer waits for another up to the busy timeout (ZENDRIL_CLI_BUSY_TIMEOUT
  // seconds, default 10), then gives up with a message.
  static std::unique_ptr<Database> Open(const std::string& path, Mode mode, std::string& error);
  // An empty database in memory, named `name` in messages: for searching
  // another kind of catalogue the same way.
  static std::unique_ptr<Database> OpenInMemory(const std::string& name, std::string& error);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  const std::string& path() const { return path_; }
  // True when Open made the file.
  bool created() const { return created_; }

  bool Tapes(std::vector<TapeInfo>& tapes, std::string& error);
  // Tape `number` (from 1), or false with the error naming what there is.
  bool Tape(int number, TapeInfo& tape, std::string& error);
  bool Volumes(int tapeNumber, std::vector<VolumeInfo>& volumes, std::string& error);
  // The entries of one volume, in the order they were added; `each` returns
  // false to stop.
  bool Entries(int tapeNumber, int volumeNumber, const std::function<bool(const EntryRecord&)>& each,
               std::string& error);

  // The hits in catalogue order (tape, volume, entry); `each` returns false
  // to stop. `hits` counts what was given.
  bool Search(const SearchCriteria& criteria, const std::function<bool(const Hit&)>& each, int64_t& hits,
              std::string& error);
  // The same, for output of many hits: `format` appends a hit's output to
  // a text and is called on the search's threads, several at once; `write`
  // takes the output of consecutive hits in catalogue order, and returns
  // false to stop.
  struct HitWriter {
    std::function<void(const Hit&, std::string&)> format;
    std::function<bool(std::string_view)> write;
    bool paths = true;  // false: the hits come without their paths (but for a test of the path)
  };
  bool Search(const SearchCriteria& criteria, const HitWriter& writer, int64_t& hits, std::string& error);
  bool RestoreList(const SearchCriteria& criteria, std::vector<RestoreTape>& tapes, std::string& error);

  bool Statistics(int largest, Stats& stats, std::string& error);
  // Groups largest first; files of at least `minSize` bytes.
  bool Duplicates(int64_t minSize, std::vector<DuplicateGroup>& groups, std::string& error);
  // The same, each group given as it is found; `each` returns false to stop.
  bool Duplicates(int64_t minSize, const std::function<bool(DuplicateGroup&)>& each, std::string& error);

  // Sets one of a tape's texts.
  enum class TapeField { kNote, kBarcode, kLocation };
  bool SetTapeText(int number, TapeField field, const std::string& text, std::string& error);

  // Starts a tape; null with `error` when the write lock cannot be had.
  std::unique_ptr<TapeWriter> StartTape(const std::string& label, const std::string& barcode,
                                        const std::string& location, const std::string& source, std::string& error);

  sqlite3* handle() const { return db_; }
  // The error of the last call on the handle, as a line naming the file.
  std::string LastError(const std::string& what) const;

 private:
  Database() = default;
  bool CheckSchema(std::string& error);
  // Whether `path_` still names the file this connection opened.
  bool SameFile() const;
  bool SearchRows(const SearchCriteria& criteria, const std::function<bool(const Hit&)>* each,
                  const HitWriter* writer, int64_t& hits, std::string& error);
  // zendril_name_matches(name) in SQL: the text test of the search under
  // way, within the statement, so that the rows it turns down (most rows of
  // a scan) come back no further.
  bool AddFunctions();
  static void NameMatches(sqlite3_context* context, int count, sqlite3_value** values);
  const TextTest* nameTest_ = nullptr;
  bool FindVolume(int tapeNumber, int volumeNumber, VolumeInfo& volume, std::string& error);
  std::string path_;
  sqlite3* db_ = nullptr;
  bool created_ = false;
  bool writable_ = false;
  int version_ = kSchemaVersion;  // of the file as it is read
  bool inMemory_ = false;         // no file that other connections could open
  uint64_t device_ = 0, inode_ = 0;  // of the file opened, which other connections must open too
  bool nameIndex_ = false;  // the name index is kept and searched (version 3 on, filled, not in memory)
  friend class TapeWriter;
};

// The matcher of a search's text test, built once. Matches uses room of
// its own: one TextTest serves one thread.
class TextTest {
 public:
  // False with `error` on a pattern that does not compile.
  bool Build(const SearchCriteria& criteria, std::string& error);
  bool Matches(std::string_view text) const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// Folds a name for case-insensitive comparison: ASCII letters and the
// accented Latin-1 capitals (in UTF-8) become lower case.
std::string FoldCase(std::string_view text);

// The runs of plain characters of a wildcard pattern (as --glob reads it:
// *, ?, [...], a backslash taking the next character as it is), each
// without its escapes: every name the pattern matches holds each of them.
// A bracket it cannot be sure where fnmatch ends ([:, [= or [. inside one,
// "[^]", none closing it) ends the runs there.
std::vector<std::string> GlobLiterals(std::string_view pattern);

// Days from 1970-01-01 to a civil date (proleptic Gregorian calendar).
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day);

// "YYYY-MM-DD" or "MM/DD/YYYY" as the first second of that day, UTC.
std::optional<int64_t> ParseDay(const std::string& text);
// A size: digits, optionally followed by K, M, G or T (powers of 1,024).
std::optional<int64_t> ParseSize(const std::string& text);

}  // namespace catalogue_database
