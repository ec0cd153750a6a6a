// The catalogue database as a library: what it creates, what it refuses
// (and leaves as it was), and its search against a plain search over the
// same entries.
#include <gtest/gtest.h>
#include <sched.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fnmatch.h>
#include <malloc.h>
#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <sstream>

#include "catalogue_database/catalogue_database.h"
#include "catalogue_database/name_index.h"

namespace catalogue_database {
namespace {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    static int serial = 0;
    path_ = fs::temp_directory_path() /
            ("catalogue_database_test." + std::to_string(getpid()) + "." + std::to_string(++serial));
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void Sql(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// A database at `path` with one tape of one volume holding `paths`.
void MakeDatabase(const std::string& path, const std::vector<std::string>& paths) {
  std::string error;
  auto database = Database::Open(path, Database::Mode::kWrite, error);
  ASSERT_TRUE(database) << error;
  auto writer = database->StartTape("T", "", "", "archives", error);
  ASSERT_TRUE(writer) << error;
  ASSERT_TRUE(writer->BeginVolume("v.tar", "TAR", 0, 10, error));
  for (const std::string& p : paths) ASSERT_TRUE(writer->Add(NewEntry{p, EntryKind::kFile, 1, 0, {}, {}}, error));
  ASSERT_TRUE(writer->Commit(error)) << error;
}

// A file of ours made a file of version 3: each entry with its volume too.
constexpr const char* kToVersion3 =
    "DROP VIEW entry_paths; "
    "CREATE TABLE entries_3(id INTEGER PRIMARY KEY, volume_id INTEGER NOT NULL REFERENCES volumes(id), "
    "directory_id INTEGER NOT NULL REFERENCES directories(id), name TEXT NOT NULL, kind INTEGER NOT NULL, "
    "size INTEGER NOT NULL, modified INTEGER); "
    "INSERT INTO entries_3 SELECT e.id, d.volume_id, e.directory_id, e.name, e.kind, e.size, e.modified "
    "FROM entries e JOIN directories d ON d.id = e.directory_id; "
    "DROP TABLE entries; ALTER TABLE entries_3 RENAME TO entries; "
    "CREATE VIEW entry_paths AS SELECT e.id AS id, d.path || e.name AS path FROM entries e "
    "JOIN directories d ON d.id = e.directory_id JOIN volumes v ON v.id = e.volume_id; "
    "PRAGMA user_version=3; ";

TEST(CatalogueKind, NamesAndContentDecide) {
  TempDir dir;
  EXPECT_EQ(KindOf(dir / "new.tp"), CatalogueKind::kTapeDataFile);
  EXPECT_EQ(KindOf(dir / "NEW.TP"), CatalogueKind::kTapeDataFile);
  EXPECT_EQ(KindOf(dir / "new.db"), CatalogueKind::kDatabase);
  EXPECT_EQ(KindOf(dir / "newtp"), CatalogueKind::kDatabase);
  // An existing file goes by its content, whatever its name.
  MakeDatabase(dir / "old.TP", {"a"});
  EXPECT_EQ(KindOf(dir / "old.TP"), CatalogueKind::kDatabase);
  std::ofstream(dir / "plain.db") << "not sqlite";
  EXPECT_EQ(KindOf(dir / "plain.db"), CatalogueKind::kTapeDataFile);
}

TEST(DatabaseStore, CreatedInWalWithItsVersionAndNothingBeside) {
  TempDir dir;
  MakeDatabase(dir / "c.db", {"x/y"});
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "c.db").c_str(), &db), SQLITE_OK);
  auto one = [db](const char* sql) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    sqlite3_step(s);
    std::string value = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    return value;
  };
  EXPECT_EQ(one("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(one("PRAGMA user_version"), std::to_string(kSchemaVersion));
  EXPECT_EQ(one("PRAGMA application_id"), std::to_string(kApplicationId));
  EXPECT_EQ(one("SELECT path FROM entry_paths"), "x/y");
  sqlite3_close(db);
  for (const auto& item : fs::directory_iterator(dir / ""))
    EXPECT_EQ(item.path().filename().string().find(".new-"), std::string::npos) << item.path();
}

// Each kind of file that is no database of ours: refused, byte for byte as before.
TEST(DatabaseStore, RefusesWhatIsNotOursAndChangesNothing) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"other program", [](const std::string& p) { Sql(p, "CREATE TABLE songs(title TEXT)"); }, "another program"},
      {"newer version", [](const std::string& p) {
         MakeDatabase(p, {"a"});
         Sql(p, "PRAGMA user_version=" + std::to_string(kSchemaVersion + 1));
       }, "newer"},
      {"missing table", [](const std::string& p) {
         MakeDatabase(p, {"a"});
         Sql(p, "DROP TABLE positions");
       }, "lacks its table positions"},
      {"name index missing", [](const std::string& p) {
         MakeDatabase(p, {"a"});
         Sql(p, "DROP TABLE name_index");
       }, "lacks its name index"},
      {"truncated", [](const std::string& p) {
         MakeDatabase(p, {"a"});
         fs::resize_file(p, 4096 + 100);
       }, "damaged"},
      {"schema page overwritten", [](const std::string& p) {
         MakeDatabase(p, {"a"});
         std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(100);
         f << std::string(3000, '\x5A');
       }, "damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir / "c.db";
    c.make(path);
    const std::string before = ReadAll(path);
    for (Database::Mode mode : {Database::Mode::kRead, Database::Mode::kWrite}) {
      std::string error;
      auto database = Database::Open(path, mode, error);
      if (database) {
        // Damage beyond the first page shows on reading.
        std::vector<TapeInfo> tapes;
        EXPECT_FALSE(database->Tapes(tapes, error));
      }
      EXPECT_NE(error.find(c.says), std::string::npos) << error;
      EXPECT_NE(error.find(path), std::string::npos) << error;
    }
    EXPECT_EQ(ReadAll(path), before);
  }
}

TEST(DatabaseStore, NamesThatAreNotUtf8ComeBackAsTheyWere) {
  TempDir dir;
  const std::string odd = std::string("dir\xff/na\0me\x80", 12);
  MakeDatabase(dir / "c.db", {odd, "../up", "/abs/olute", std::string(10000, 'n')});
  std::string error;
  auto database = Database::Open(dir / "c.db", Database::Mode::kRead, error);
  ASSERT_TRUE(database) << error;
  std::vector<std::string> paths;
  ASSERT_TRUE(database->Entries(1, 1, [&](const EntryRecord& e) { return paths.push_back(e.path), true; }, error));
  EXPECT_EQ(paths, (std::vector<std::string>{odd, "../up", "/abs/olute", std::string(10000, 'n')}));
}

// A file of version 3 is brought up by a writer only where each entry's
// volume is its directory's, which version 4 keeps alone; else it is left
// as it is, and read as it is.
TEST(DatabaseStore, OlderFileWhoseVolumesDisagreeIsLeftAsItIs) {
  TempDir dir;
  const std::string path = dir / "c.db";
  MakeDatabase(path, {"a/b", "a/c"});
  Sql(path, std::string(kToVersion3) + "UPDATE entries SET volume_id = 7 WHERE id = 1");
  const std::string before = ReadAll(path);
  std::string error;
  EXPECT_FALSE(Database::Open(path, Database::Mode::kWrite, error));
  EXPECT_NE(error.find("an entry's volume is not its directory's"), std::string::npos) << error;
  EXPECT_EQ(ReadAll(path), before);
  auto database = Database::Open(path, Database::Mode::kRead, error);
  ASSERT_TRUE(database) << error;
  std::vector<std::string> paths;
  ASSERT_TRUE(database->Entries(1, 1, [&](const EntryRecord& e) { return paths.push_back(e.path), true; }, error));
  EXPECT_EQ(paths, (std::vector<std::string>{"a/b", "a/c"}));
}

// ---- The search against a plain search over the same entries ----

struct Plain {
  std::string path;
  EntryKind kind;
  int64_t size;
  std::optional<int64_t> modified;
  int tape, volume;
};

// The search of `perVolume` entries in each of 3 volumes of 3 tapes against
// a plain search, in the states of the file named in `states` (all: empty).
void SearchesAsAPlainSearch(int perVolume, const std::set<std::string>& states) {
  TempDir dir;
  const std::string path = dir / "c.db";
  std::mt19937 random(7);
  // Words with quotes, and one that is not UTF-8 (Latin-1), which the name
  // index cannot hold.
  const std::vector<std::string> words = {"Report", "März", "photo", "ÄRGER", "data", "a", "x.tar", "Notes 2020",
                                          "Say \"Hi\"", "caf\xe9 Bar", std::string(400, 'z')};
  const std::vector<std::string> extensions = {".txt", ".PDF", ".jpg", "", ".tar.gz"};
  std::vector<Plain> plain;
  {
    std::string error;
    auto database = Database::Open(path, Database::Mode::kWrite, error);
    ASSERT_TRUE(database) << error;
    for (int t = 1; t <= 3; ++t) {
      auto writer = database->StartTape("T" + std::to_string(t), "", "", "archives", error);
      ASSERT_TRUE(writer) << error;
      for (int v = 1; v <= 3; ++v) {
        ASSERT_TRUE(writer->BeginVolume("v", "TAR", 0, 0, error));
        for (int i = 0; i < perVolume; ++i) {
          Plain p;
          p.path = words[random() % words.size()] + "/" + words[random() % words.size()] + std::to_string(i % 13) +
                   extensions[random() % extensions.size()];
          p.kind = random() % 5 == 0 ? EntryKind::kDirectory : EntryKind::kFile;
          p.size = p.kind == EntryKind::kFile ? static_cast<int64_t>(random() % 5000) << (random() % 32) : 0;
          if (random() % 6 != 0) p.modified = 788918400 + static_cast<int64_t>(random() % (32 * 365)) * 86400;
          p.tape = t;
          p.volume = v;
          ASSERT_TRUE(writer->Add(NewEntry{p.path, p.kind, p.size, p.modified, {}, {}}, error));
          plain.push_back(p);
        }
      }
      ASSERT_TRUE(writer->Commit(error));
    }
  }
  auto day = [](const char* text) { return *ParseDay(text); };
  int64_t someDay = 0;  // a day that some entry has
  for (const Plain& p : plain)
    if (p.modified) someDay = *p.modified / 86400 * 86400;
  struct Case {
    const char* name;
    SearchCriteria criteria;
  };
  using M = SearchCriteria::TextMatch;
  using D = SearchCriteria::DateTest;
  auto with = [](auto set) {
    SearchCriteria c;
    set(c);
    return c;
  };
  const std::vector<Case> cases = {
      {"everything", with([](SearchCriteria&) {})},
      {"one letter", with([](SearchCriteria& c) { c.text = "A"; })},
      {"accents, other case", with([](SearchCriteria& c) { c.text = "märz"; })},
      {"accent capitals", with([](SearchCriteria& c) { c.text = "ärger"; })},
      {"long text", with([](SearchCriteria& c) { c.text = "notes 202012"; })},
      {"three letters", with([](SearchCriteria& c) { c.text = "ORT"; })},
      {"ASCII beside accent capitals", with([](SearchCriteria& c) { c.text = "rGeR"; })},
      {"ASCII from a blank", with([](SearchCriteria& c) { c.text = " 202"; })},
      {"hundreds of trigrams", with([](SearchCriteria& c) { c.text = std::string(300, 'Z') + "1"; })},
      {"two letters", with([](SearchCriteria& c) { c.text = "rT"; })},
      {"three characters, four bytes", with([](SearchCriteria& c) { c.text = "ÄrG"; })},
      {"quotes", with([](SearchCriteria& c) { c.text = "y \"h"; })},
      {"in a name that is not UTF-8", with([](SearchCriteria& c) { c.text = "bar"; })},
      {"a text that is not UTF-8", with([](SearchCriteria& c) { c.text = "\xe9 b"; })},
      {"in path", with([](SearchCriteria& c) { c.text = "report/photo"; c.inPath = true; })},
      {"glob", with([](SearchCriteria& c) { c.text = "*.pdf"; c.match = M::kGlob; })},
      {"glob in path", with([](SearchCriteria& c) { c.text = "data/*1?.jpg"; c.match = M::kGlob; c.inPath = true; })},
      // Wildcards with runs of three bytes or more, which the name index
      // narrows: `?` inside a run, brackets (a "]" first, negated, a
      // class), escapes, a name matched whole, accents, other case, a
      // name that is not UTF-8.
      {"glob, ? in a run", with([](SearchCriteria& c) { c.text = "*ep?RT1[0-2].pdf"; c.match = M::kGlob; })},
      {"glob, whole name", with([](SearchCriteria& c) { c.text = "REPORT1.txt"; c.match = M::kGlob; })},
      {"glob, accents", with([](SearchCriteria& c) { c.text = "ärger1?"; c.match = M::kGlob; })},
      {"glob, ] first in brackets",
       with([](SearchCriteria& c) { c.text = "n[o]tes 20201[]0-2]"; c.match = M::kGlob; })},
      {"glob, escapes", with([](SearchCriteria& c) { c.text = "say \\\"h\\i\\\"*"; c.match = M::kGlob; })},
      {"glob, not UTF-8", with([](SearchCriteria& c) { c.text = "*caf[^a] bar*"; c.match = M::kGlob; })},
      {"glob, a class", with([](SearchCriteria& c) { c.text = "report*[[:digit:]].pdf"; c.match = M::kGlob; })},
      {"glob, hundreds of trigrams",
       with([](SearchCriteria& c) { c.text = "*" + std::string(300, 'Z') + "*"; c.match = M::kGlob; })},
      {"glob, a tape", with([](SearchCriteria& c) { c.text = "*ata*"; c.match = M::kGlob; c.tape = 3; })},
      {"regex", with([](SearchCriteria& c) { c.text = "^photo[0-9]+\\.JPG$"; c.match = M::kRegex; })},
      {"dirs", with([](SearchCriteria& c) { c.text = "data"; c.dirs = true; })},
      {"sizes", with([](SearchCriteria& c) { c.minSize = 1 << 20; c.maxSize = int64_t{1} << 33; })},
      {"before", with([&](SearchCriteria& c) { c.dateTest = D::kBefore; c.day = day("2000-01-01"); })},
      {"after 2013", with([&](SearchCriteria& c) { c.dateTest = D::kAfter; c.day = day("12/31/2013"); })},
      {"on", with([&](SearchCriteria& c) { c.dateTest = D::kOn; c.day = someDay; c.dirs = true; })},
      {"tape", with([](SearchCriteria& c) { c.tape = 2; c.text = "r"; })},
      {"limit", with([](SearchCriteria& c) { c.text = "o"; c.limit = 17; })},
  };
  // The same answers from the name index, from files of the versions
  // before it (searched by the scan), from those files once a writer has
  // brought them up, and from an index emptied by hand, then rebuilt.
  struct State {
    const char* name;
    std::string sql;  // on a copy of the file as written
    bool write;       // opened to write once, before the searches
    int version;      // the version then
    int64_t rowBlocks = 0;  // the index written anew in rows of so many blocks
  };
  // An older file: its entries numbered without gaps (tapes were not kept
  // to blocks of ids then), an index of entries by volume, no first entry.
  const std::string version3 = kToVersion3;
  const std::string older =
      version3 +
      "DROP TABLE name_index; "
      "CREATE TEMP TABLE renumbered(old INTEGER PRIMARY KEY, new INTEGER); "
      "INSERT INTO renumbered SELECT id, row_number() OVER (ORDER BY id) FROM entries; "
      "UPDATE entries SET id = -(SELECT new FROM renumbered WHERE old = entries.id); "
      "UPDATE entries SET id = -id; "
      "CREATE INDEX entries_by_volume ON entries(volume_id); "
      "ALTER TABLE volumes DROP COLUMN first_entry; ";
  const std::string version2 =
      older +
      "CREATE VIRTUAL TABLE name_trigrams USING fts5(name, content='', columnsize=0, detail='none', "
      "tokenize='trigram'); "
      "INSERT INTO name_trigrams(rowid, name) SELECT id, name FROM entries WHERE typeof(name) = 'text'; "
      "CREATE INDEX entries_not_utf8 ON entries(id) WHERE typeof(name) = 'blob'; PRAGMA user_version=2";
  const std::vector<State> allStates = {
      {"indexed", "", false, kSchemaVersion},
      {"version 3", version3, false, 3},
      {"upgraded from 3", version3, true, kSchemaVersion},
      {"version 2", version2, false, 2},
      {"version 1", older + "PRAGMA user_version=1", false, 1},
      {"upgraded from 2", version2, true, kSchemaVersion},
      {"upgraded from 1", older + "PRAGMA user_version=1", true, kSchemaVersion},
      {"index emptied by hand", "DELETE FROM name_index", false, kSchemaVersion},
      {"index rebuilt", "DELETE FROM name_index", true, kSchemaVersion},
      // A tape of more than one row's blocks (1,048,576 entries), in little.
      {"index in rows of 3 blocks", "DELETE FROM name_index", false, kSchemaVersion, 3},
  };
  for (const State& state : allStates) {
  if (!states.empty() && states.count(state.name) == 0) continue;
  SCOPED_TRACE(state.name);
  const std::string copy = dir / (std::string(state.name) + ".db");
  fs::copy_file(path, copy);
  if (!state.sql.empty()) Sql(copy, state.sql);
  if (state.write) {
    std::string error;
    ASSERT_TRUE(Database::Open(copy, Database::Mode::kWrite, error)) << error;
  }
  if (state.rowBlocks > 0) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(copy.c_str(), &db), SQLITE_OK);
    EXPECT_TRUE(WriteNameIndex(db, 1, state.rowBlocks)) << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
  std::string error;
  auto database = Database::Open(copy, Database::Mode::kRead, error);
  ASSERT_TRUE(database) << error;
  sqlite3_stmt* version = nullptr;
  sqlite3_prepare_v2(database->handle(), "PRAGMA user_version", -1, &version, nullptr);
  ASSERT_EQ(sqlite3_step(version), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(version, 0), state.version);
  sqlite3_finalize(version);
  // The entries written again on the way up keep their place in the schema.
  sqlite3_stmt* parent = nullptr;
  sqlite3_prepare_v2(database->handle(), "SELECT \"table\" FROM pragma_foreign_key_list('positions')", -1, &parent,
                     nullptr);
  ASSERT_EQ(sqlite3_step(parent), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(parent, 0)), "entries");
  sqlite3_finalize(parent);
  // Each volume's entries, as listed.
  for (int t = 1; t <= 3; ++t)
    for (int v = 1; v <= 3; ++v) {
      std::vector<std::string> listed, expected;
      for (const Plain& p : plain)
        if (p.tape == t && p.volume == v) expected.push_back(p.path);
      ASSERT_TRUE(database->Entries(t, v, [&](const EntryRecord& e) { return listed.push_back(e.path), true; }, error))
          << error;
      EXPECT_EQ(listed, expected) << "tape " << t << " volume " << v;
    }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SearchCriteria& k = c.criteria;
    std::vector<std::string> expected;
    const std::regex pattern = k.match == M::kRegex ? std::regex(k.text, std::regex::icase) : std::regex();
    for (const Plain& p : plain) {
      if (k.limit > 0 && static_cast<int64_t>(expected.size()) == k.limit) break;
      const std::string name = p.path.substr(p.path.rfind('/') + 1);
      const std::string tested = k.inPath ? p.path : name;
      bool text = true;
      if (!k.text.empty()) {
        if (k.match == M::kSubstring) text = FoldCase(tested).find(FoldCase(k.text)) != std::string::npos;
        if (k.match == M::kGlob) text = fnmatch(FoldCase(k.text).c_str(), FoldCase(tested).c_str(), 0) == 0;
        if (k.match == M::kRegex) text = std::regex_search(tested, pattern);
      }
      bool date = true;
      if (k.dateTest != D::kNone) {
        date = p.modified.has_value();
        if (date && k.dateTest == D::kBefore) date = *p.modified < k.day;
        if (date && k.dateTest == D::kOn) date = *p.modified >= k.day && *p.modified < k.day + 86400;
        if (date && k.dateTest == D::kAfter) date = *p.modified >= k.day + 86400;
      }
      if (text && date && (k.dirs || p.kind != EntryKind::kDirectory) && (!k.minSize || p.size >= *k.minSize) &&
          (!k.maxSize || p.size <= *k.maxSize) && (k.tape == 0 || p.tape == k.tape))
        expected.push_back(std::to_string(p.tape) + ":" + std::to_string(p.volume) + ":" + p.path);
    }
    std::vector<std::string> found;
    int64_t hits = 0;
    ASSERT_TRUE(database->Search(
        k,
        [&](const Hit& h) {
          found.push_back(std::to_string(h.tapeNumber) + ":" + std::to_string(h.volumeNumber) + ":" + h.entry.path);
          return true;
        },
        hits, error))
        << error;
    EXPECT_EQ(found, expected);
    EXPECT_EQ(hits, static_cast<int64_t>(found.size()));
    EXPECT_FALSE(found.empty());
    // The same hits as output made on the search's threads.
    Database::HitWriter writer;
    writer.format = [](const Hit& h, std::string& out) {
      out += std::to_string(h.tapeNumber) + ":" + std::to_string(h.volumeNumber) + ":" + h.entry.path + "\n";
    };
    std::string written, lines;
    writer.write = [&](std::string_view text) { return written.append(text), true; };
    ASSERT_TRUE(database->Search(k, writer, hits, error)) << error;
    for (const std::string& line : expected) lines += line + "\n";
    EXPECT_EQ(written, lines);
    EXPECT_EQ(hits, static_cast<int64_t>(expected.size()));
  }
  }
}

TEST(DatabaseSearch, FindsWhatAPlainSearchFinds) { SearchesAsAPlainSearch(200, {}); }

// The runs a pattern is said to need are in every name fnmatch matches it
// with: random short patterns and names of the characters its syntax
// turns on (brackets, negation, ranges, classes, escapes, unclosed ones),
// and a NUL, where fnmatch ends the pattern.
TEST(DatabaseSearch, EveryNameAGlobMatchesHoldsItsRuns) {
  const std::string patternBytes("ab*?[]!^\\-:.=\0", 14), nameBytes = "ab[]!^\\-:.=*?";
  std::mt19937 random(11);
  int matched = 0, withRuns = 0;
  for (int n = 0; n < 300000; ++n) {
    std::string pattern, name;
    for (size_t k = random() % 9; k > 0; --k) pattern += patternBytes[random() % patternBytes.size()];
    for (size_t k = random() % 7; k > 0; --k) name += nameBytes[random() % nameBytes.size()];
    if (fnmatch(pattern.c_str(), name.c_str(), 0) != 0) continue;
    ++matched;
    const std::vector<std::string> runs = GlobLiterals(pattern);
    withRuns += !runs.empty();
    for (const std::string& run : runs)
      ASSERT_NE(name.find(run), std::string::npos) << "pattern " << pattern << " name " << name << " run " << run;
  }
  EXPECT_GT(matched, 1000);
  EXPECT_GT(withRuns, 100);
}

// Enough entries that a search reads them on several threads, in runs that
// cross tapes when an older file is brought up (its tapes not kept to
// blocks); the hits still come in catalogue order, up to the limit. In
// rows of 3 blocks, each trigram has hundreds of rows, most of which a
// text's rarest trigrams leave undecoded.
TEST(DatabaseSearch, ManyRowsReadOnThreadsFindWhatAPlainSearchFinds) {
  SearchesAsAPlainSearch(5000, {"indexed", "upgraded from 2", "version 1", "index in rows of 3 blocks"});
}

// A search of many rows reads them on connections of its own: from the
// file opened, not from another put in its place meanwhile.
TEST(DatabaseSearch, ThreadsReadTheFileOpenedNotOneRenamedOverIt) {
  TempDir dir;
  const auto names = [](const std::string& prefix) {
    std::vector<std::string> paths;
    for (int i = 0; i < 40000; ++i) paths.push_back("d/" + prefix + std::to_string(i));
    return paths;
  };
  MakeDatabase(dir / "c.db", names("a"));
  MakeDatabase(dir / "other.db", names("b"));
  std::string error;
  auto database = Database::Open(dir / "c.db", Database::Mode::kRead, error);
  ASSERT_TRUE(database) << error;
  fs::rename(dir / "other.db", dir / "c.db");
  SearchCriteria criteria;
  criteria.text = "a";
  int64_t hits = 0, others = 0;
  ASSERT_TRUE(database->Search(criteria, [&](const Hit& hit) { return others += hit.entry.path[2] != 'a', true; },
                               hits, error))
      << error;
  EXPECT_EQ(hits, 40000);
  EXPECT_EQ(others, 0);
}

// A search whose hits are written as they come holds a few runs' output,
// not all of it: with every entry a hit, on two threads, what is in use
// meanwhile stays a small part of what is written. (The heap as the C
// library counts it; a sanitizer's allocator, which counts none, leaves
// nothing to compare.)
TEST(DatabaseSearch, OutputOfManyHitsIsLetGoAsItIsWritten) {
  TempDir dir;
  {
    std::vector<std::string> paths;
    for (int i = 0; i < 600000; ++i)
      paths.push_back("folder " + std::to_string(i / 100) + "/entry " + std::to_string(i));
    MakeDatabase(dir / "c.db", paths);
  }
  std::string error;
  auto database = Database::Open(dir / "c.db", Database::Mode::kRead, error);
  ASSERT_TRUE(database) << error;
  cpu_set_t all, two;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  CPU_ZERO(&two);
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
    if (CPU_ISSET(cpu, &all)) CPU_SET(cpu, &two), ++taken;
  if (CPU_COUNT(&two) < 2) GTEST_SKIP() << "one processor: no threads";
  ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
  Database::HitWriter writer;
  writer.format = [](const Hit& hit, std::string& out) { out.append(hit.entry.path).append(200, ' ') += '\n'; };
  const size_t before = mallinfo2().uordblks;
  size_t written = 0, held = 0;
  writer.write = [&](std::string_view text) {
    written += text.size();
    const size_t now = mallinfo2().uordblks;
    held = std::max(held, now - std::min(before, now));
    return true;
  };
  int64_t hits = 0;
  const bool searched = database->Search(SearchCriteria(), writer, hits, error);
  sched_setaffinity(0, sizeof all, &all);
  ASSERT_TRUE(searched) << error;
  EXPECT_EQ(hits, 600000);
  if (held == 0) GTEST_SKIP() << "the heap is not counted here";
  EXPECT_LT(held, written / 3) << "written " << written;
}

TEST(DatabaseSearch, DaysAndSizesAsTyped) {
  EXPECT_EQ(ParseDay("1970-01-02"), 86400);
  EXPECT_EQ(ParseDay("1/2/1970"), 86400);
  EXPECT_EQ(ParseDay("2024-02-29"), ParseDay("02/29/2024"));
  for (const char* bad : {"2023-02-29", "2024-13-01", "13/01/2024", "2024-1-01", "01/01/24", ""})
    EXPECT_FALSE(ParseDay(bad)) << bad;
  EXPECT_EQ(ParseSize("3"), 3);
  EXPECT_EQ(ParseSize("2k"), 2048);
  EXPECT_EQ(ParseSize("5G"), int64_t{5} << 30);
  EXPECT_EQ(ParseSize("1T"), int64_t{1} << 40);
  for (const char* bad : {"", "K", "1.5G", "9999999T", "12KB"}) EXPECT_FALSE(ParseSize(bad)) << bad;
}

}  // namespace
}  // namespace catalogue_database
