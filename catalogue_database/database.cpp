// The catalogue database's file: creating it, checking that it is ours,
// reading its tapes, volumes and entries, and writing one tape at a time.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <unordered_map>

#include "catalogue_database/catalogue_database.h"
#include "catalogue_database/name_index.h"
#include "catalogue_database/sqlite_statement.h"

namespace catalogue_database {
namespace {

constexpr char kSqliteHeader[16] = "SQLite format 3";  // with its terminating NUL

// The name index of version 3: trigram -> blocks of entries (name_index.h).
constexpr const char* kNameIndex = R"sql(
CREATE TABLE name_index(
  trigram INTEGER NOT NULL,
  first_block INTEGER NOT NULL,
  blocks BLOB NOT NULL,
  PRIMARY KEY(trigram, first_block)) WITHOUT ROWID;
)sql";

// The schema of version 4 (with the entries below), as docs/catalogue-database.md describes it.
constexpr const char* kSchema = R"sql(
CREATE TABLE tapes(
  id INTEGER PRIMARY KEY,
  label TEXT NOT NULL,
  barcode TEXT NOT NULL DEFAULT '',
  location TEXT NOT NULL DEFAULT '',
  note TEXT NOT NULL DEFAULT '',
  source TEXT NOT NULL,
  added INTEGER NOT NULL);
CREATE TABLE volumes(
  id INTEGER PRIMARY KEY,
  tape_id INTEGER NOT NULL REFERENCES tapes(id),
  number INTEGER NOT NULL,
  name TEXT NOT NULL,
  format TEXT NOT NULL,
  created INTEGER,
  size INTEGER NOT NULL,
  entry_count INTEGER NOT NULL DEFAULT 0,
  file_bytes INTEGER NOT NULL DEFAULT 0,
  first_entry INTEGER NOT NULL DEFAULT 0,
  UNIQUE(tape_id, number));
CREATE TABLE directories(
  id INTEGER PRIMARY KEY,
  volume_id INTEGER NOT NULL REFERENCES volumes(id),
  path TEXT NOT NULL);
CREATE TABLE positions(
  entry_id INTEGER PRIMARY KEY REFERENCES entries(id),
  partition TEXT NOT NULL,
  start_block INTEGER NOT NULL);
)sql";

// The entries of version 4, and the view over them: an entry's volume is
// its directory's (directories are kept per volume), so that no entry
// stores it again.
constexpr const char* kEntries = R"sql(
CREATE TABLE entries(
  id INTEGER PRIMARY KEY,
  directory_id INTEGER NOT NULL REFERENCES directories(id),
  name TEXT NOT NULL,
  kind INTEGER NOT NULL,
  size INTEGER NOT NULL,
  modified INTEGER);
)sql";
constexpr const char* kEntryPaths = R"sql(
CREATE VIEW entry_paths AS
  SELECT e.id AS id, v.tape_id AS tape_id, v.number AS volume, d.path || e.name AS path,
         CASE e.kind WHEN 0 THEN 'file' WHEN 1 THEN 'directory' WHEN 2 THEN 'link' ELSE 'other' END AS kind,
         e.size AS size, datetime(e.modified, 'unixepoch') AS modified
  FROM entries e JOIN directories d ON d.id = e.directory_id JOIN volumes v ON v.id = d.volume_id;
)sql";

// The tables a database of ours holds, each with its columns in order, and
// the versions that have them so.
struct TableColumns {
  const char* name;
  const char* columns;
  int from, to;  // schema versions
};
constexpr TableColumns kTables[] = {
    {"tapes", "id,label,barcode,location,note,source,added", 1, 4},
    {"volumes", "id,tape_id,number,name,format,created,size,entry_count,file_bytes", 1, 2},
    {"volumes", "id,tape_id,number,name,format,created,size,entry_count,file_bytes,first_entry", 3, 4},
    {"directories", "id,volume_id,path", 1, 4},
    {"entries", "id,volume_id,directory_id,name,kind,size,modified", 1, 3},
    {"entries", "id,directory_id,name,kind,size,modified", 4, 4},
    {"positions", "entry_id,partition,start_block", 1, 4},
    {"name_index", "trigram,first_block,blocks", 3, 4},
};

bool EndsWithTp(const std::string& path) {
  if (path.size() < 3) return false;
  const std::string tail = path.substr(path.size() - 3);
  return tail[0] == '.' && std::tolower(static_cast<unsigned char>(tail[1])) == 't' &&
         std::tolower(static_cast<unsigned char>(tail[2])) == 'p';
}

}  // namespace

int BusyTimeoutMs() {
  const char* text = std::getenv("ZENDRIL_CLI_BUSY_TIMEOUT");
  if (text == nullptr || *text == 0) return 10000;
  return static_cast<int>(std::strtod(text, nullptr) * 1000);
}

namespace {

bool Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

bool WriteSchema(sqlite3* db);

// Creates the database at `path` with its schema: written under a name of
// its own beside it and linked into place whole, so that a name is never a
// half-made database and an existing file is never taken over.
bool Create(const std::string& path, std::string& error) {
  const std::string temporary = path + ".new-" + std::to_string(getpid());
  ::unlink(temporary.c_str());
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(temporary.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  bool ok = rc == SQLITE_OK && Exec(db, "PRAGMA journal_mode=WAL") && WriteSchema(db);
  if (!ok) error = path + ": cannot create the catalogue database: " + (db ? sqlite3_errmsg(db) : "out of memory");
  sqlite3_close(db);  // the last connection: the WAL is folded in and removed
  if (ok && ::link(temporary.c_str(), path.c_str()) != 0) {
    ok = errno == EEXIST;  // made by another at the same moment: use that one
    if (!ok) error = path + ": cannot create the catalogue database: " + std::strerror(errno);
  }
  ::unlink(temporary.c_str());
  ::unlink((temporary + "-wal").c_str());
  ::unlink((temporary + "-shm").c_str());
  return ok;
}

bool WriteSchema(sqlite3* db) {
  return Exec(db, "BEGIN") && Exec(db, kSchema) && Exec(db, kEntries) && Exec(db, kEntryPaths) &&
         Exec(db, kNameIndex) &&
         Exec(db, ("PRAGMA application_id=" + std::to_string(kApplicationId)).c_str()) &&
         Exec(db, ("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str()) && Exec(db, "COMMIT");
}

// Brings an older database up to date in one transaction. From version 1
// or 2: each volume's first entry, the block index of the names in place of
// version 2's FTS5 table, and no index of entries by volume (a volume's
// entries are one run of ids, as one writer at a time adds them). From 3:
// the entries written again without their volume, which their directory
// says.
bool Upgrade(sqlite3* db, int64_t version, std::string& problem) {
  if (!Exec(db, "BEGIN IMMEDIATE")) return false;
  const auto count = [&](const char* sql, const char* fault) {
    Statement statement(db, sql);
    if (!statement.ok() || statement.Step() != SQLITE_ROW) return false;
    if (statement.Int(0) == 0) return true;
    problem = fault;
    return false;
  };
  bool ok = true;
  if (version < 3) {
    ok = (version < 2 || Exec(db, "DROP TABLE IF EXISTS name_trigrams; DROP INDEX IF EXISTS entries_not_utf8")) &&
         Exec(db,
              "ALTER TABLE volumes ADD COLUMN first_entry INTEGER NOT NULL DEFAULT 0;"
              "UPDATE volumes SET first_entry = ifnull((SELECT min(id) FROM entries WHERE volume_id = volumes.id), 0),"
              " entry_count = (SELECT count(*) FROM entries WHERE volume_id = volumes.id)") &&
         count("SELECT count(*) FROM volumes v WHERE entry_count > 0 AND "
               "(SELECT max(id) FROM entries WHERE volume_id = v.id) <> first_entry + entry_count - 1",
               "the entries of a volume are not one run of ids") &&
         Exec(db, "DROP INDEX IF EXISTS entries_by_volume") && Exec(db, kNameIndex) && WriteNameIndex(db, 1);
  }
  // SQLite's way of changing a table: the new one made beside it under a
  // name of its own and renamed when the old one is gone, so that the
  // references to `entries` (positions) stay as they are. The old table's
  // pages stay in the file as free pages, for later writes; VACUUM gives
  // them back to the disk.
  std::string newEntries = kEntries;
  newEntries.replace(newEntries.find("entries("), 7, "entries_4");
  ok = ok &&
       count("SELECT count(*) FROM entries e LEFT JOIN directories d ON d.id = e.directory_id "
             "WHERE d.volume_id IS NOT e.volume_id",
             "an entry's volume is not its directory's") &&
       Exec(db, "DROP VIEW IF EXISTS entry_paths") && Exec(db, newEntries.c_str()) &&
       Exec(db,
            "INSERT INTO entries_4(id, directory_id, name, kind, size, modified) "
            "SELECT id, directory_id, name, kind, size, modified FROM entries ORDER BY id;"
            "DROP TABLE entries; ALTER TABLE entries_4 RENAME TO entries") &&
       Exec(db, kEntryPaths) && Exec(db, ("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str()) &&
       Exec(db, "COMMIT");
  if (!ok) Exec(db, "ROLLBACK");
  return ok;
}

// Writes the name index anew (one transaction), when a writer finds it
// empty beside entries: emptied by hand after the names were changed.
bool RebuildNameIndex(sqlite3* db) {
  if (!Exec(db, "BEGIN IMMEDIATE")) return false;
  const bool ok = Exec(db, "DELETE FROM name_index") && WriteNameIndex(db, 1) && Exec(db, "COMMIT");
  if (!ok) Exec(db, "ROLLBACK");
  return ok;
}

bool Exists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

// The directory part of a stored path (up to and with its last "/") and
// its name; a trailing "/" of a directory member is no part of its name.
void SplitPath(std::string_view path, std::string_view& directory, std::string_view& name) {
  std::string_view trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
  const size_t slash = trimmed.rfind('/');
  if (slash == std::string_view::npos) {
    directory = std::string_view();
    name = trimmed;
  } else {
    directory = trimmed.substr(0, slash + 1);
    name = trimmed.substr(slash + 1);
  }
}

bool IsDamage(int code) { return (code & 0xFF) == SQLITE_CORRUPT || (code & 0xFF) == SQLITE_NOTADB; }

}  // namespace

bool IsUtf8(std::string_view bytes) {
  size_t i = 0;
  const size_t n = bytes.size();
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      if (c == 0) return false;  // a NUL would end the text for most readers
      ++i;
      continue;
    }
    int more = 0;
    uint32_t code = 0;
    if ((c & 0xE0) == 0xC0) more = 1, code = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) more = 2, code = c & 0x0F;
    else if ((c & 0xF8) == 0xF0) more = 3, code = c & 0x07;
    else return false;
    if (i + static_cast<size_t>(more) >= n) return false;
    for (int k = 1; k <= more; ++k) {
      const unsigned char d = static_cast<unsigned char>(bytes[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      code = (code << 6) | (d & 0x3F);
    }
    const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (code < least[more] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += static_cast<size_t>(more) + 1;
  }
  return true;
}

void Statement::BindBytes(int column, std::string_view bytes) {
  if (IsUtf8(bytes))
    BindText(column, bytes);
  else
    sqlite3_bind_blob(statement_, column, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

bool IsSqliteFile(const std::string& path) {
  // Only a regular file is looked into: reading the head of a pipe would
  // take it from the Tape Data File reader.
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  char head[16] = {};
  const ssize_t got = ::read(fd, head, sizeof head);
  ::close(fd);
  return got == 16 && std::memcmp(head, kSqliteHeader, 16) == 0;
}

bool LooksLikeLtfsIndex(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  char head[4096];
  const ssize_t got = ::read(fd, head, sizeof head);
  ::close(fd);
  return got > 0 && memmem(head, static_cast<size_t>(got), "<ltfsindex", 10) != nullptr;
}

CatalogueKind KindOf(const std::string& path) {
  if (Exists(path)) return IsSqliteFile(path) ? CatalogueKind::kDatabase : CatalogueKind::kTapeDataFile;
  return EndsWithTp(path) ? CatalogueKind::kTapeDataFile : CatalogueKind::kDatabase;
}

const char* KindName(EntryKind kind) {
  switch (kind) {
    case EntryKind::kFile: return "file";
    case EntryKind::kDirectory: return "directory";
    case EntryKind::kLink: return "link";
    case EntryKind::kOther: break;
  }
  return "other";
}

std::string EntryRecord::name() const {
  std::string_view directory, last;
  SplitPath(path, directory, last);
  return std::string(last);
}

// ---- Opening ----

std::string Database::LastError(const std::string& what) const {
  const int code = sqlite3_extended_errcode(db_);
  if (IsDamage(code)) return path_ + ": the catalogue database is damaged (" + sqlite3_errmsg(db_) + ")";
  if ((code & 0xFF) == SQLITE_BUSY)
    return path_ + ": another program is writing to the catalogue database; try again when it has finished";
  if ((code & 0xFF) == SQLITE_FULL) return path_ + ": the disk is full; the catalogue database is as it was";
  return path_ + ": " + what + ": " + sqlite3_errmsg(db_);
}

// SQLite counts the memory of all connections under one mutex, on which the
// threads of a search would queue: turned off before SQLite's first use
// (later, the call is refused and changes nothing).
void ConfigureSqlite() {
  static const bool configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
  (void)configured;
}

std::unique_ptr<Database> Database::Open(const std::string& path, Mode mode, std::string& error) {
  ConfigureSqlite();
  bool created = false;
  if (!Exists(path)) {
    if (mode != Mode::kWrite) {
      error = path + ": no such file";
      return nullptr;
    }
    if (!Create(path, error)) return nullptr;
    created = true;
  }
  if (!IsSqliteFile(path)) {
    error = path + ": not a catalogue database (no SQLite header)";
    return nullptr;
  }
  std::unique_ptr<Database> database(new Database);
  database->path_ = path;
  database->created_ = created;
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) database->device_ = status.st_dev, database->inode_ = status.st_ino;
  const int flags = (mode == Mode::kWrite ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &database->db_, flags, nullptr) != SQLITE_OK) {
    error = database->db_ ? database->LastError("cannot open") : path + ": cannot open: out of memory";
    return nullptr;
  }
  sqlite3_extended_result_codes(database->db_, 1);
  sqlite3_busy_timeout(database->db_, BusyTimeoutMs());
  database->writable_ = mode == Mode::kWrite;
  // Deferred: the snapshot is taken by the first statement, the schema's.
  if (mode == Mode::kSnapshot && !Exec(database->db_, "BEGIN")) {
    error = database->LastError("cannot open");
    return nullptr;
  }
  if (!database->CheckSchema(error)) return nullptr;
  if (!database->AddFunctions()) {
    error = database->LastError("cannot open");
    return nullptr;
  }
  return database;
}

std::unique_ptr<Database> Database::OpenInMemory(const std::string& name, std::string& error) {
  ConfigureSqlite();
  std::unique_ptr<Database> database(new Database);
  database->path_ = name;
  if (sqlite3_open_v2(":memory:", &database->db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr) != SQLITE_OK ||
      !WriteSchema(database->db_) || !database->AddFunctions()) {
    error = name + ": out of memory";
    return nullptr;
  }
  // Filled for one search and read once: the scan costs less than the index.
  database->inMemory_ = true;
  database->writable_ = true;
  return database;
}

Database::~Database() { sqlite3_close(db_); }

bool Database::SameFile() const {
  struct stat status {};
  return !inMemory_ && inode_ != 0 && ::stat(path_.c_str(), &status) == 0 && status.st_dev == device_ &&
         status.st_ino == inode_;
}

bool Database::AddFunctions() {
  return sqlite3_create_function(db_, "zendril_name_matches", 1, SQLITE_UTF8 | SQLITE_DIRECTONLY, this, NameMatches,
                                 nullptr, nullptr) == SQLITE_OK;
}

bool Database::CheckSchema(std::string& error) {
  auto pragma = [this](const char* sql, int64_t& value) {
    Statement statement(db_, sql);
    if (!statement.ok() || statement.Step() != SQLITE_ROW) return false;
    value = statement.Int(0);
    return true;
  };
  int64_t application = 0, version = 0;
  if (!pragma("PRAGMA application_id", application) || !pragma("PRAGMA user_version", version)) {
    error = LastError("cannot read the catalogue database");
    return false;
  }
  if (application != kApplicationId) {
    error = path_ + ": a SQLite database of another program, not a catalogue database; left as it is";
    return false;
  }
  if (version > kSchemaVersion) {
    error = path_ + ": made by a newer zendril-cli (schema version " + std::to_string(version) +
            "; this one knows " + std::to_string(kSchemaVersion) + "); left as it is";
    return false;
  }
  // Every table's columns in one statement: one for each table was a
  // tenth of a search's whole process.
  std::unordered_map<std::string, std::string> tableColumns;
  {
    Statement columns(db_,
                      "SELECT m.name, p.name FROM sqlite_schema m, pragma_table_info(m.name) p "
                      "WHERE m.type = 'table' ORDER BY m.name, p.cid");
    int rc = columns.ok() ? SQLITE_ROW : SQLITE_ERROR;
    while (columns.ok() && (rc = columns.Step()) == SQLITE_ROW) {
      std::string& names = tableColumns[std::string(columns.Bytes(0))];
      if (!names.empty()) names += ',';
      names += columns.Bytes(1);
    }
    if (rc != SQLITE_DONE) {
      error = LastError("cannot read the schema");
      return false;
    }
  }
  for (const TableColumns& table : kTables) {
    if (version < table.from || version > table.to) continue;
    if (tableColumns[table.name] != table.columns) {
      error = path_ + ": the catalogue database lacks its " +
              (std::string(table.name) == "name_index" ? std::string("name index")
                                                       : "table " + std::string(table.name) + " or its columns") +
              "; left as it is";
      return false;
    }
  }
  // An older file is brought up to date by a writer; a reader reads it as
  // it is, searching by the scan.
  if (version < kSchemaVersion && writable_) {
    std::string problem;
    if (!Upgrade(db_, version, problem)) {
      error = problem.empty() ? LastError("cannot bring the catalogue database up to date")
                              : path_ + ": cannot bring the catalogue database up to date: " + problem +
                                    "; left as it is";
      return false;
    }
    version = kSchemaVersion;
  }
  version_ = static_cast<int>(version);
  if (version_ >= 3) {
    // An index without rows beside names it would hold was emptied by hand
    // (after names were changed): a writer builds it again, a reader scans.
    bool stale = false;
    {
      Statement filled(db_,
                       "SELECT NOT EXISTS (SELECT 1 FROM name_index) AND "
                       "EXISTS (SELECT 1 FROM entries WHERE length(CAST(name AS BLOB)) >= 3)");
      if (!filled.ok() || filled.Step() != SQLITE_ROW) {
        error = LastError("cannot read the schema");
        return false;
      }
      stale = filled.Int(0) != 0;
    }
    if (stale && writable_) {
      if (!RebuildNameIndex(db_)) {
        error = LastError("cannot write the name index");
        return false;
      }
      stale = false;
    }
    nameIndex_ = !stale;
  }
  return true;
}

// ---- Reading ----

bool Database::Tapes(std::vector<TapeInfo>& tapes, std::string& error) {
  tapes.clear();
  Statement statement(db_,
                      "SELECT t.id, t.label, t.barcode, t.location, t.note, t.source, t.added, "
                      "(SELECT count(*) FROM volumes v WHERE v.tape_id = t.id), "
                      "(SELECT total(entry_count) FROM volumes v WHERE v.tape_id = t.id), "
                      "(SELECT total(file_bytes) FROM volumes v WHERE v.tape_id = t.id) "
                      "FROM tapes t ORDER BY t.id");
  if (!statement.ok()) {
    error = LastError("cannot read the tapes");
    return false;
  }
  int rc;
  while ((rc = statement.Step()) == SQLITE_ROW) {
    TapeInfo tape;
    tape.id = statement.Int(0);
    tape.number = static_cast<int>(tapes.size()) + 1;
    tape.label = statement.Bytes(1);
    tape.barcode = statement.Bytes(2);
    tape.location = statement.Bytes(3);
    tape.note = statement.Bytes(4);
    tape.source = statement.Bytes(5);
    tape.added = statement.Int(6);
    tape.volumes = statement.Int(7);
    tape.entries = statement.Int(8);
    tape.bytes = statement.Int(9);
    tapes.push_back(std::move(tape));
  }
  if (rc != SQLITE_DONE) {
    error = LastError("cannot read the tapes");
    return false;
  }
  return true;
}

bool Database::Tape(int number, TapeInfo& tape, std::string& error) {
  std::vector<TapeInfo> tapes;
  if (!Tapes(tapes, error)) return false;
  if (number < 1 || number > static_cast<int>(tapes.size())) {
    error = path_ + ": there is no tape " + std::to_string(number) + " (the catalogue holds " +
            std::to_string(tapes.size()) + ")";
    return false;
  }
  tape = tapes[static_cast<size_t>(number - 1)];
  return true;
}

bool Database::Volumes(int tapeNumber, std::vector<VolumeInfo>& volumes, std::string& error) {
  volumes.clear();
  TapeInfo tape;
  if (tapeNumber < 1) return Tape(tapeNumber, tape, error);  // which says there is none
  // The tape by its place among the tapes, found in the statement: reading
  // every tape first (Tape) for each tape's volumes made reading a catalogue
  // of many tapes' volumes take the square of their number.
  Statement statement(db_, version_ >= 3 ? "SELECT id, tape_id, number, name, format, created, size, entry_count, "
                                           "first_entry FROM volumes WHERE tape_id = "
                                           "(SELECT id FROM tapes ORDER BY id LIMIT 1 OFFSET ?1) ORDER BY number"
                                         : "SELECT id, tape_id, number, name, format, created, size, entry_count, 0 "
                                           "FROM volumes WHERE tape_id = "
                                           "(SELECT id FROM tapes ORDER BY id LIMIT 1 OFFSET ?1) ORDER BY number");
  statement.BindInt(1, tapeNumber - 1);
  int rc;
  while ((rc = statement.Step()) == SQLITE_ROW) {
    VolumeInfo volume;
    volume.id = statement.Int(0);
    volume.tapeId = statement.Int(1);
    volume.number = static_cast<int>(statement.Int(2));
    volume.name = statement.Bytes(3);
    volume.format = statement.Bytes(4);
    volume.created = statement.Optional(5);
    volume.size = statement.Int(6);
    volume.entries = statement.Int(7);
    volume.firstEntry = statement.Int(8);
    volumes.push_back(std::move(volume));
  }
  if (rc != SQLITE_DONE) {
    error = LastError("cannot read the volumes");
    return false;
  }
  // No volumes: a tape without any, or no such tape, which Tape says.
  return !volumes.empty() || Tape(tapeNumber, tape, error);
}

bool Database::FindVolume(int tapeNumber, int volumeNumber, VolumeInfo& volume, std::string& error) {
  std::vector<VolumeInfo> volumes;
  if (!Volumes(tapeNumber, volumes, error)) return false;
  if (volumeNumber < 1 || volumeNumber > static_cast<int>(volumes.size())) {
    error = path_ + ": tape " + std::to_string(tapeNumber) + " has no volume " + std::to_string(volumeNumber) +
            " (it holds " + std::to_string(volumes.size()) + ")";
    return false;
  }
  volume = volumes[static_cast<size_t>(volumeNumber - 1)];
  return true;
}

bool Database::Entries(int tapeNumber, int volumeNumber, const std::function<bool(const EntryRecord&)>& each,
                       std::string& error) {
  VolumeInfo volume;
  if (!FindVolume(tapeNumber, volumeNumber, volume, error)) return false;
  const int64_t volumeId = volume.id;
  // A volume's entries are one run of ids; before version 3 an index of
  // entries by volume finds them.
  Statement statement(db_, version_ >= 3
                               ? "SELECT e.id, d.path, e.name, e.kind, e.size, e.modified, p.start_block, p.partition "
                                 "FROM entries e JOIN directories d ON d.id = e.directory_id "
                                 "LEFT JOIN positions p ON p.entry_id = e.id WHERE e.id BETWEEN ?2 AND ?3 ORDER BY e.id"
                               : "SELECT e.id, d.path, e.name, e.kind, e.size, e.modified, p.start_block, p.partition "
                                 "FROM entries e JOIN directories d ON d.id = e.directory_id "
                                 "LEFT JOIN positions p ON p.entry_id = e.id WHERE e.volume_id = ?1 ORDER BY e.id");
  statement.BindInt(1, volumeId);
  statement.BindInt(2, volume.firstEntry);
  statement.BindInt(3, volume.firstEntry + volume.entries - 1);
  int rc;
  EntryRecord entry;
  entry.volumeId = volumeId;
  while ((rc = statement.Step()) == SQLITE_ROW) {
    entry.id = statement.Int(0);
    entry.path.assign(statement.Bytes(1));
    entry.path.append(statement.Bytes(2));
    entry.kind = static_cast<EntryKind>(statement.Int(3) & 3);
    entry.size = statement.Int(4);
    entry.modified = statement.Optional(5);
    entry.startBlock = statement.Optional(6);
    entry.partition = statement.Bytes(7);
    if (!each(entry)) return true;
  }
  if (rc != SQLITE_DONE) {
    error = LastError("cannot read the entries");
    return false;
  }
  return true;
}

bool Database::SetTapeText(int number, TapeField field, const std::string& text, std::string& error) {
  TapeInfo tape;
  if (!Tape(number, tape, error)) return false;
  const char* sql = field == TapeField::kNote      ? "UPDATE tapes SET note = ?1 WHERE id = ?2"
                    : field == TapeField::kBarcode ? "UPDATE tapes SET barcode = ?1 WHERE id = ?2"
                                                   : "UPDATE tapes SET location = ?1 WHERE id = ?2";
  Statement statement(db_, sql);
  statement.BindText(1, text);
  statement.BindInt(2, tape.id);
  if (!statement.ok() || statement.Step() != SQLITE_DONE) {
    error = LastError("cannot change the tape");
    return false;
  }
  return true;
}

// ---- Writing a tape ----

struct TapeWriter::Impl {
  explicit Impl(sqlite3* db)
      : addVolume(db,
                  "INSERT INTO volumes(tape_id, number, name, format, created, size, first_entry) "
                  "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)"),
        endVolume(db,
                  "UPDATE volumes SET entry_count = ?2, file_bytes = ?3, size = CASE WHEN ?4 THEN ?3 ELSE size END, "
                  "format = CASE WHEN ?5 <> '' THEN ?5 ELSE format END WHERE id = ?1"),
        addDirectory(db, "INSERT INTO directories(volume_id, path) VALUES(?1, ?2)"),
        addEntry(db,
                 "INSERT INTO entries(id, directory_id, name, kind, size, modified) "
                 "VALUES(?7, ?2, ?3, ?4, ?5, ?6)"),
        addPosition(db, "INSERT INTO positions(entry_id, partition, start_block) VALUES(?1, ?2, ?3)") {}
  Statement addVolume, endVolume, addDirectory, addEntry, addPosition;
  int64_t tapeId = 0;
  int64_t volumeId = 0;
  int volumeNumber = 0;
  int64_t volumeEntries = 0, volumeBytes = 0;
  int64_t tapeFirst = 0;  // the tape's first entry id: a block's first
  int64_t nextEntry = 0;  // the id the next entry takes
  int64_t volumeFirst = 0;
  std::string volumeFormat;  // when known only after the volume's reading
  std::unordered_map<std::string, int64_t> directories;  // of the volume being written
};

TapeWriter::TapeWriter(Database& database) : database_(database), impl_(std::make_unique<Impl>(database.handle())) {}

TapeWriter::~TapeWriter() {
  if (!committed_) Exec(database_.handle(), "ROLLBACK");
}

bool TapeWriter::EndVolume(std::string& error) {
  if (impl_->volumeId == 0) return true;
  Statement& end = impl_->endVolume;
  end.Reset();
  end.BindInt(1, impl_->volumeId);
  end.BindInt(2, impl_->volumeEntries);
  end.BindInt(3, impl_->volumeBytes);
  end.BindInt(4, sizeFromFiles_ ? 1 : 0);
  end.BindText(5, impl_->volumeFormat);
  if (end.Step() != SQLITE_DONE) {
    error = database_.LastError("cannot write the volume");
    return false;
  }
  impl_->volumeId = 0;
  if (!Exec(database_.handle(), "RELEASE volume")) {
    error = database_.LastError("cannot write the volume");
    return false;
  }
  return true;
}

bool TapeWriter::SetNote(const std::string& note, std::string& error) {
  Statement set(database_.handle(), "UPDATE tapes SET note = ?1 WHERE id = ?2");
  set.BindBytes(1, note);
  set.BindInt(2, impl_->tapeId);
  if (!set.ok() || set.Step() != SQLITE_DONE) {
    error = database_.LastError("cannot write the tape");
    return false;
  }
  return true;
}

void TapeWriter::SetVolumeFormat(const std::string& format) { impl_->volumeFormat = format; }

bool TapeWriter::DropVolume(std::string& error) {
  if (impl_->volumeId == 0) return true;
  if (!Exec(database_.handle(), "ROLLBACK TO volume") || !Exec(database_.handle(), "RELEASE volume")) {
    error = database_.LastError("cannot write the volume");
    return false;
  }
  entriesAdded_ -= impl_->volumeEntries;
  impl_->nextEntry = impl_->volumeFirst;
  impl_->volumeId = 0;
  --impl_->volumeNumber;
  return true;
}

bool TapeWriter::BeginVolume(const std::string& name, const std::string& format, std::optional<int64_t> created,
                             int64_t size, std::string& error) {
  if (!EndVolume(error)) return false;
  // Each volume within a savepoint, so that it can be read again.
  if (!Exec(database_.handle(), "SAVEPOINT volume")) {
    error = database_.LastError("cannot write the volume");
    return false;
  }
  Statement& add = impl_->addVolume;
  add.Reset();
  add.BindInt(1, impl_->tapeId);
  add.BindInt(2, ++impl_->volumeNumber);
  add.BindBytes(3, name);
  add.BindText(4, format);
  add.BindOptional(5, created);
  add.BindInt(6, size);
  add.BindInt(7, impl_->nextEntry);
  if (add.Step() != SQLITE_DONE) {
    error = database_.LastError("cannot write the volume");
    return false;
  }
  impl_->volumeId = sqlite3_last_insert_rowid(database_.handle());
  impl_->volumeEntries = impl_->volumeBytes = 0;
  impl_->volumeFirst = impl_->nextEntry;
  impl_->volumeFormat.clear();
  impl_->directories.clear();
  return true;
}

bool TapeWriter::Add(const NewEntry& entry, std::string& error) {
  if (impl_->volumeId == 0 && !BeginVolume("", "", std::nullopt, 0, error)) return false;
  std::string_view directory, name;
  SplitPath(entry.path, directory, name);
  auto found = impl_->directories.find(std::string(directory));
  int64_t directoryId;
  if (found != impl_->directories.end()) {
    directoryId = found->second;
  } else {
    Statement& add = impl_->addDirectory;
    add.Reset();
    add.BindInt(1, impl_->volumeId);
    add.BindBytes(2, directory);
    if (add.Step() != SQLITE_DONE) {
      error = database_.LastError("cannot write an entry");
      return false;
    }
    directoryId = sqlite3_last_insert_rowid(database_.handle());
    impl_->directories.emplace(std::string(directory), directoryId);
  }
  Statement& add = impl_->addEntry;
  add.Reset();
  add.BindInt(2, directoryId);
  add.BindBytes(3, name);
  add.BindInt(4, static_cast<int64_t>(entry.kind));
  add.BindInt(5, entry.size);
  add.BindOptional(6, entry.modified);
  add.BindInt(7, impl_->nextEntry);
  if (add.Step() != SQLITE_DONE) {
    error = database_.LastError("cannot write an entry");
    return false;
  }
  if (entry.startBlock) {
    Statement& position = impl_->addPosition;
    position.Reset();
    position.BindInt(1, impl_->nextEntry);
    position.BindText(2, entry.partition);
    position.BindInt(3, *entry.startBlock);
    if (position.Step() != SQLITE_DONE) {
      error = database_.LastError("cannot write an entry");
      return false;
    }
  }
  ++impl_->nextEntry;
  ++impl_->volumeEntries;
  ++entriesAdded_;
  if (entry.kind == EntryKind::kFile) {
    // Sizes are data: a sum that would overflow stops at the largest value.
    const int64_t room = INT64_MAX - impl_->volumeBytes;
    impl_->volumeBytes += entry.size > room ? room : (entry.size > 0 ? entry.size : 0);
  }
  return true;
}

bool TapeWriter::Commit(std::string& error) {
  if (!EndVolume(error)) return false;
  // The tape's names into the name index, in one pass at the end so that
  // a volume read again (DropVolume) leaves nothing there.
  if (database_.nameIndex_ && !WriteNameIndex(database_.handle(), impl_->tapeFirst)) {
    error = database_.LastError("cannot write the tape");
    return false;
  }
  if (!Exec(database_.handle(), "COMMIT")) {
    error = database_.LastError("cannot write the tape");
    return false;
  }
  committed_ = true;
  return true;
}

std::unique_ptr<TapeWriter> Database::StartTape(const std::string& label, const std::string& barcode,
                                                const std::string& location, const std::string& source,
                                                std::string& error) {
  if (!Exec(db_, "BEGIN IMMEDIATE")) {
    error = LastError("cannot write");
    return nullptr;
  }
  std::unique_ptr<TapeWriter> writer(new TapeWriter(*this));
  Statement add(db_, "INSERT INTO tapes(label, barcode, location, source, added) VALUES(?1, ?2, ?3, ?4, ?5)");
  add.BindBytes(1, label);
  add.BindBytes(2, barcode);
  add.BindBytes(3, location);
  add.BindText(4, source);
  add.BindInt(5, static_cast<int64_t>(std::time(nullptr)));
  if (!add.ok() || add.Step() != SQLITE_DONE) {
    error = LastError("cannot write the tape");
    return nullptr;  // the writer rolls back
  }
  writer->impl_->tapeId = sqlite3_last_insert_rowid(db_);
  Statement last(db_, "SELECT ifnull(max(id), 0) FROM entries");
  if (!last.ok() || last.Step() != SQLITE_ROW) {
    error = LastError("cannot write the tape");
    return nullptr;
  }
  writer->impl_->tapeFirst = writer->impl_->nextEntry = NextBlockStart(last.Int(0));
  return writer;
}

}  // namespace catalogue_database
