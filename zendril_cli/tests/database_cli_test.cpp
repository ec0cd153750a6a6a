// zendril-cli on catalogue databases, run as a process on real SQLite files
// built from real archives made here (tar, tar.gz, zip, 7z, a locked zip
// and 7z, thousands of members, a sparse member of 5 GiB, accents, blanks,
// dates after 2013, hostile names): what each subcommand writes, and the
// faults: damaged and foreign files, kills, two writers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "testing/process.h"
#include "zendril_cli/tests/test_files.h"

namespace cli_test {
namespace {

// Drives the command-line program as a child process in temporary folders and checks its exit
// code, its two output streams and the SQLite file it leaves. Each test first makes its inputs
// with shell tools or Python, scans or imports them into a database, then reads the result back
// through other subcommands or straight through SQLite. Tape and volume numbers follow the order
// in which things were added, so the order of commands within a test matters. In the expectations
// 0 is success, 1 means nothing matched and 2 means a fault.
struct Result {
  int code = -1;
  std::string out, err;
};

// zendril-cli run in `dir` with `args`; `environment` is added to this
// process's; with `terminal` its standard output is a terminal.
Result RunCli(const TempDir& dir, const std::vector<std::string>& args,
              const std::map<std::string, std::string>& environment = {}, bool terminal = false) {
  test_support::ProcessOptions options;
  options.directory = dir.path();
  options.environment = environment;
  options.terminalOutput = terminal;
  // The program's own path goes first because it is argv[0]; the subcommand and its arguments
  // follow unchanged, with no shell in between, so blanks and accents in an argument need no
  // quoting.
  std::vector<std::string> argv = {ZENDRIL_CLI_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  const test_support::ProcessResult ran = test_support::RunProgram(argv, options);
  return {ran.status, ran.out, ran.err};
}

// Runs `command` with /bin/sh in `dir`; true when it succeeded.
bool Shell(const TempDir& dir, const std::string& command) {
  // std::system gives 0 only when the shell itself exits with 0, so a chain joined with && reports
  // a failure at any of its links. A script of several lines needs set -e for that, since
  // otherwise the status of its last command alone counts.
  return std::system(("cd '" + dir.path().string() + "' && " + command).c_str()) == 0;
}

// One value of a query on the database, as text.
std::string Query(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  // Read-only, so that a check can neither create a missing database nor change the one under
  // test.
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* statement = nullptr;
  // This value stays for a bad open, a bad query, no row and a NULL alike. A query that has to
  // tell NULL apart must turn it into text itself, for example with ifnull.
  std::string value = "(error)";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0) != nullptr)
    value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
  // The statement goes before the connection, because sqlite3_close refuses to close while one is
  // still open. Finalizing a null statement, as after a failed prepare, does nothing.
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return value;
}

std::vector<nlohmann::json> JsonLines(const std::string& text) {
  std::vector<nlohmann::json> lines;
  std::istringstream in(text);
  // Empty text gives no lines, so a search without hits counts as 0. A blank or broken line makes
  // the parser throw, which fails the test instead of being skipped.
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

// A folder "tape" of five volumes made from one source tree with the tools
// people use, and what it holds.
class ScannedTape : public testing::Test {
 protected:
  // Runs before each test of the fixture, so every test has its own folder and a database holding
  // one tape. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    // Contents differ by volume, and the counts in the tests rest on that: readme.md (11 bytes) is
    // in volumes 1, 2 and 4, the accented file (9 bytes) in 1, 3 and 4, the 3,900 small files in 3
    // alone. Folders are dated last, after everything inside them exists, because adding a file
    // renews its folder's date; left at today's date they would turn up in the searches by date.
    const char* make = R"sh(
set -e
mkdir -p src/"März Berichte"/"Q1 2021" src/deep/a/b src/many tape
printf 'quarterly' > src/"März Berichte"/"Q1 2021"/"Übersicht Zahlen.txt"
printf 'hello world' > src/deep/a/b/readme.md
truncate -s 5G src/sparse.img
for i in $(seq 1 3900); do : > src/many/f$i.dat; done
touch -d '2021-03-15 12:00:00 UTC' src/"März Berichte"/"Q1 2021"/"Übersicht Zahlen.txt"
touch -d '2024-12-31 23:30:00 UTC' src/deep/a/b/readme.md
touch -d '2016-07-01 00:00:00 UTC' src/sparse.img
touch -d '2014-01-01 00:00:00 UTC' src/many/* src/many src/deep src/deep/a src/deep/a/b src/"März Berichte" src/"März Berichte"/"Q1 2021"
tar -C src --sparse -cf tape/vol1.tar "März Berichte" deep sparse.img
tar -C src -czf tape/vol2.tar.gz deep
(cd src && zip -qr ../tape/vol3.zip many "März Berichte")
(cd src && 7z a -bd -bso0 ../tape/vol4.7z deep "März Berichte" > /dev/null)
)sh";
    ASSERT_TRUE(Shell(dir_, make));
    Result scan = RunCli(dir_, {"scan", "cat.db", "tape", "--label", "MONDAY", "--barcode", "A00001L8",
                                "--location", "Shelf 4"});
    ASSERT_EQ(scan.code, 0) << scan.err;
  }
  TempDir dir_;
};

// The reading subcommands come first, against the tape as SetUp scanned it. The note and the new
// location are written after them, so a check of the old location has to stand before that point.
TEST_F(ScannedTape, EverySubcommandShowsTheRealNamesSizesAndDates) {
  const Result tapes = RunCli(dir_, {"tapes", "cat.db", "--format", "json"});
  ASSERT_EQ(tapes.code, 0) << tapes.err;
  const nlohmann::json tapeList = nlohmann::json::parse(tapes.out);
  ASSERT_EQ(tapeList.size(), 1u);
  EXPECT_EQ(tapeList[0]["label"], "MONDAY");
  EXPECT_EQ(tapeList[0]["barcode"], "A00001L8");
  EXPECT_EQ(tapeList[0]["location"], "Shelf 4");
  EXPECT_EQ(tapeList[0]["volumes"], 4);

  const Result volumes = RunCli(dir_, {"volumes", "cat.db", "1", "--format", "csv"});
  ASSERT_EQ(volumes.code, 0) << volumes.err;
  EXPECT_NE(volumes.out.find("1,vol1.tar,TAR,"), std::string::npos) << volumes.out;
  EXPECT_NE(volumes.out.find("2,vol2.tar.gz,TAR.GZ,"), std::string::npos);
  EXPECT_NE(volumes.out.find("3,vol3.zip,ZIP,"), std::string::npos);
  EXPECT_NE(volumes.out.find("4,vol4.7z,7Z,"), std::string::npos);
  // Tape numbers start at 1 and there is one tape, so 0 and 2 are the nearest numbers below and
  // above the valid range. Both must give the fault alone, with nothing on standard output.
  for (const char* number : {"0", "2"}) {
    const Result none = RunCli(dir_, {"volumes", "cat.db", number});
    EXPECT_EQ(none.code, 2) << number;
    EXPECT_EQ(none.out, "") << number;
    EXPECT_EQ(none.err, std::string("zendril-cli: cat.db: there is no tape ") + number + " (the catalogue holds 1)\n");
  }

  // The sparse member keeps its 5 GiB, its date of 2016; the accented names
  // come whole.
  const Result ls = RunCli(dir_, {"ls", "cat.db", "1", "1"});
  ASSERT_EQ(ls.code, 0) << ls.err;
  // 5 GiB is 5 x 1,073,741,824 = 5,368,709,120 bytes: the member's full length, not the few blocks
  // that the sparse archive stores for it.
  EXPECT_NE(ls.out.find("5,368,709,120  2016-07-01 00:00  sparse.img"), std::string::npos) << ls.out;
  EXPECT_NE(ls.out.find("März Berichte/Q1 2021/Übersicht Zahlen.txt"), std::string::npos) << ls.out;

  // More than 3,850 members in one volume.
  const Result many = RunCli(dir_, {"search", "cat.db", "--glob", "f*.dat", "--format", "jsonl"});
  ASSERT_EQ(many.code, 0) << many.err;
  // All from the zip, the one volume with the folder "many". The count is 50 above 3,850, which
  // also makes the export further down leave entries out.
  EXPECT_EQ(JsonLines(many.out).size(), 3900u);

  // Dates after 2013, in both forms.
  for (const char* after : {"2024-12-30", "12/30/2024"}) {
    const Result late = RunCli(dir_, {"search", "cat.db", "--after", after, "--format", "jsonl"});
    ASSERT_EQ(late.code, 0) << late.err;
    const std::vector<nlohmann::json> hits = JsonLines(late.out);
    ASSERT_EQ(hits.size(), 3u) << late.out;  // readme.md in each volume but the zip
    for (const nlohmann::json& hit : hits) {
      // "readme.md" is nine characters long, so this compares the end of the path whatever folder
      // stands before it.
      EXPECT_EQ(hit["path"].get<std::string>().substr(hit["path"].get<std::string>().size() - 9), "readme.md");
      EXPECT_EQ(hit["modified"], "2024-12-31T23:30:00Z");
    }
  }
  // Typed in small letters while the file is named with capitals, the first of them accented, so
  // the match has to ignore case beyond ASCII as well.
  const Result text = RunCli(dir_, {"search", "cat.db", "übersicht zahlen"});
  ASSERT_EQ(text.code, 0) << text.err;
  EXPECT_NE(text.out.find("1 MONDAY  1  März Berichte/Q1 2021/Übersicht Zahlen.txt  9  2021-03-15 12:00"),
            std::string::npos)
      << text.out;
  // A search that finds nothing is no fault: it exits with 1, where an unknown tape above exits
  // with 2.
  EXPECT_EQ(RunCli(dir_, {"search", "cat.db", "no such name"}).code, 1);
  const Result big = RunCli(dir_, {"search", "cat.db", "--min-size", "4G", "--format", "csv"});
  EXPECT_NE(big.out.find("1,MONDAY,1,vol1.tar,sparse.img,file,5368709120,2016-07-01T00:00:00Z"), std::string::npos)
      << big.out;
  // The pattern needs two digits after f39. The files stop at 3900, so f3900 fits while f39 and
  // f390 to f399 are too short. DAT in capitals shows that a regex ignores case too.
  const Result regex = RunCli(dir_, {"search", "cat.db", "--regex", "^f39[0-9]{2}\\.DAT$", "--format", "jsonl"});
  EXPECT_EQ(JsonLines(regex.out).size(), 1u) << regex.out;  // f3900 only
  // The text holds slashes, which no file name contains, so it can match only when whole paths are
  // compared. The three hits are readme.md in volumes 1, 2 and 4.
  const Result inPath = RunCli(dir_, {"search", "cat.db", "a/b/READ", "--in-path", "--format", "jsonl"});
  EXPECT_EQ(JsonLines(inPath.out).size(), 3u) << inPath.out;

  EXPECT_EQ(RunCli(dir_, {"note", "cat.db", "1", "Sent off site"}).code, 0);
  EXPECT_EQ(RunCli(dir_, {"set", "cat.db", "1", "--location", "Vault B"}).code, 0);
  const Result changed = RunCli(dir_, {"tapes", "cat.db"});
  EXPECT_NE(changed.out.find("barcode A00001L8  at Vault B"), std::string::npos) << changed.out;
  EXPECT_NE(changed.out.find("Sent off site"), std::string::npos) << changed.out;
  // A tape as a listing for Zendril, saying what the listing cannot hold;
  // Zendril's reader takes it back.
  const Result exported = RunCli(dir_, {"export", "cat.db", "1", "MONDAY.LST"});
  EXPECT_EQ(exported.code, 0) << exported.err;
  EXPECT_NE(exported.err.find("cat.db: the listing cannot hold all of tape 1: "), std::string::npos) << exported.err;
  EXPECT_NE(exported.err.find("names became DOS names"), std::string::npos);
  EXPECT_NE(exported.err.find("dates outside 1950 to 2013 were left out"), std::string::npos);
  // The one size is sparse.img in volume 1. The value put in its place, 4,294,967,295, is the
  // largest that 32 bits hold.
  EXPECT_NE(exported.err.find("1 sizes of 4 GiB or more became 4,294,967,295"), std::string::npos);
  EXPECT_NE(exported.err.find("entries past 3,850 in a volume were left out"), std::string::npos);
  // BACK.TP does not exist yet, so the import makes it. The lookup after it is for README.MD
  // because the listing turned readme.md into a DOS name.
  const Result back = RunCli(dir_, {"import", "BACK.TP", "MONDAY.LST"});
  EXPECT_EQ(back.code, 0) << back.err;
  EXPECT_NE(RunCli(dir_, {"ls", "BACK.TP", "1", "1"}).out.find("README.MD"), std::string::npos);

  // The schema as documented answers sqlite3 users.
  EXPECT_EQ(Query(dir_ / "cat.db", "SELECT count(*) FROM entry_paths WHERE path LIKE 'many/f%.dat'"), "3900");
}

// The restore list's counts and bytes, against the entries the search gives.
TEST_F(ScannedTape, RestoreListTotalsAreTheHitsCounted) {
  // The second tape is a copy of volume 2, so readme.md is on both tapes and the totals have to be
  // kept apart by tape as well as by volume.
  ASSERT_EQ(Shell(dir_, "mkdir -p two && cp tape/vol2.tar.gz two/a.tar.gz"), true);
  ASSERT_EQ(RunCli(dir_, {"scan", "cat.db", "two", "--label", "TUESDAY"}).code, 0);
  // The same criteria go to search and to restore-list, and the hits of the one are summed to
  // check the totals of the other. No fixed numbers are needed, so criteria can be added freely.
  for (const std::vector<std::string>& criteria :
       {std::vector<std::string>{"e"}, {"--glob", "*.md"}, {"--after", "2015-01-01", "--min-size", "1"}}) {
    std::vector<std::string> search = {"search", "cat.db", "--format", "jsonl"};
    search.insert(search.end(), criteria.begin(), criteria.end());
    std::map<std::pair<int, int>, std::pair<long long, long long>> expected;
    for (const nlohmann::json& hit : JsonLines(RunCli(dir_, search).out)) {
      // Keyed by tape and volume, holding count and bytes. A key seen for the first time starts at
      // zero for both.
      auto& sums = expected[{hit["tape"].get<int>(), hit["volume"].get<int>()}];
      ++sums.first;
      sums.second += hit["size"].get<long long>();
    }
    std::vector<std::string> restore = {"restore-list", "cat.db", "--format", "json"};
    restore.insert(restore.end(), criteria.begin(), criteria.end());
    const Result list = RunCli(dir_, restore);
    ASSERT_EQ(list.code, 0) << list.err;
    std::map<std::pair<int, int>, std::pair<long long, long long>> found;
    // Numbers start at 1, so 0 lets the first tape pass. Strictly rising numbers prove both the
    // order and that no tape is listed twice; the volumes are checked alike, starting again for
    // each tape.
    int lastTape = 0;
    for (const nlohmann::json& tape : nlohmann::json::parse(list.out)) {
      EXPECT_GT(tape["tape"].get<int>(), lastTape);
      lastTape = tape["tape"].get<int>();
      long long files = 0, bytes = 0;
      int lastVolume = 0;
      for (const nlohmann::json& volume : tape["volumes"]) {
        EXPECT_GT(volume["volume"].get<int>(), lastVolume);
        lastVolume = volume["volume"].get<int>();
        found[{lastTape, lastVolume}] = {volume["files"].get<long long>(), volume["bytes"].get<long long>()};
        files += volume["files"].get<long long>();
        bytes += volume["bytes"].get<long long>();
      }
      // A tape's own totals must be the sums over its volumes, which the comparison of the two
      // maps below would not notice.
      EXPECT_EQ(tape["files"].get<long long>(), files);
      EXPECT_EQ(tape["bytes"].get<long long>(), bytes);
    }
    EXPECT_EQ(found, expected) << list.out;
    // Without this, two commands that both found nothing would agree and the comparison would
    // pass.
    EXPECT_FALSE(found.empty());
  }
  const Result text = RunCli(dir_, {"restore-list", "cat.db", "readme"});
  // Three copies of 11 bytes make 33 on tape 1; with the one on tape 2 the last line comes to 4
  // files and 44 bytes. Tape 2 was scanned without barcode or location, so its line goes straight
  // from the label to the counts.
  EXPECT_NE(text.out.find("Tape 1  MONDAY  barcode A00001L8  at Shelf 4  3 files, 33 bytes"), std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("Tape 2  TUESDAY  1 files, 11 bytes"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("2 tapes, 4 files, 44 bytes"), std::string::npos) << text.out;
}

TEST(DatabaseScan, LockedVolumesNeedTheirPasswordAndElseAddNothing) {
  TempDir dir;
  // The zip encrypts contents but leaves names readable, while -mhe=on encrypts the 7z's list of
  // names too. The zip must still be refused without its password, although its names could be
  // shown.
  ASSERT_TRUE(Shell(dir, "mkdir -p zip sevenzip && echo secret > s.txt && zip -q -P sesame zip/v.zip s.txt && "
                         "7z a -bd -bso0 -psesame -mhe=on sevenzip/v.7z s.txt > /dev/null"));
  const Result locked = RunCli(dir, {"scan", "cat.db", "zip", "--label", "L"});
  EXPECT_EQ(locked.code, 2);
  EXPECT_NE(locked.err.find("locked; give its password with --password"), std::string::npos) << locked.err;
  EXPECT_NE(RunCli(dir, {"scan", "cat.db", "zip", "--label", "L", "--password", "wrong"}).err.find("does not open"),
            std::string::npos);
  // The database that the first scan would have made is not left behind.
  EXPECT_FALSE(fs::exists(dir / "cat.db"));
  // The same command with the right password now makes the database, which shows that the two
  // refusals left nothing in its way.
  ASSERT_EQ(RunCli(dir, {"scan", "cat.db", "zip", "--label", "L", "--password", "sesame"}).code, 0);
  EXPECT_EQ(Query(dir / "cat.db", "SELECT path FROM entry_paths"), "s.txt");
  // Names and all encrypted: nothing can be listed without the password.
  const Result sevenzip = RunCli(dir, {"scan", "cat.db", "sevenzip", "--label", "S"});
  EXPECT_EQ(sevenzip.code, 2);
  EXPECT_NE(sevenzip.err.find("v.7z"), std::string::npos) << sevenzip.err;
  // Still the zip's tape alone: here the failed scan met a database that existed already, and had
  // to leave it without a new tape.
  EXPECT_EQ(Query(dir / "cat.db", "SELECT count(*) FROM tapes"), "1");
}

TEST(DatabaseScan, TreeFollowsNoLinkOutOfIt) {
  TempDir dir;
  // Both links lead to folders beside the scanned one, from two depths. Following either would
  // bring in secret or key as further entries.
  ASSERT_TRUE(Shell(dir, "mkdir -p outside/secret disk/docs && echo x > outside/secret/key && echo y > disk/docs/a && "
                         "ln -s ../outside disk/out && ln -s ../../outside/secret disk/docs/in"));
  ASSERT_EQ(RunCli(dir, {"scan", "cat.db", "--tree", "disk", "--label", "DISK"}).code, 0);
  const Result ls = RunCli(dir, {"ls", "cat.db", "1", "1", "--format", "json"});
  ASSERT_EQ(ls.code, 0) << ls.err;
  std::map<std::string, std::string> kinds;
  for (const nlohmann::json& entry : nlohmann::json::parse(ls.out)) kinds[entry["path"]] = entry["kind"];
  // The whole map is compared, so an entry too many fails as surely as a missing one. Each link is
  // recorded as a link with nothing beneath it.
  EXPECT_EQ(kinds, (std::map<std::string, std::string>{
                       {"docs", "directory"}, {"docs/a", "file"}, {"docs/in", "link"}, {"out", "link"}}));
  EXPECT_EQ(RunCli(dir, {"volumes", "cat.db", "1"}).out.find("1  disk  TREE"), 0u);
}

// ---- Imports ----

const std::string kFixtures = CATALOGUE_DATABASE_TESTDATA;

TEST(DatabaseImport, EachKindByContentAndTheRestStillGoesIn) {
  TempDir dir;
  WriteAll(dir / "notes.txt", "shopping list\nmilk\n");
  // Copied to a name that says nothing of its kind, so it can be recognised by its content alone.
  ASSERT_TRUE(Shell(dir, "cp '" + std::string(SAMPLES_DIR) + "/SAMPLE.TP' old.dat"));
  // The refused notes.txt stands in the middle on purpose: the two files after it must still be
  // imported, while the exit code of 2 reports the one that was not. The order given also sets the
  // tape numbers: 1 to 3 from old.dat, 4 and 5 from the listings, 6 from the LTFS index.
  const Result import =
      RunCli(dir, {"import", "cat.db", "old.dat", std::string(SAMPLES_DIR) + "/listings/OFFICE.LST", "notes.txt",
                   std::string(SAMPLES_DIR) + "/listings/OFFICE_Z.LST", kFixtures + "/ltfs_index.xml"});
  EXPECT_EQ(import.code, 2);
  EXPECT_EQ(import.err,
            "zendril-cli: notes.txt: neither a Tape Data File, a tape listing nor an LTFS index; not imported\n");
  const Result tapes = RunCli(dir, {"tapes", "cat.db", "--format", "json"});
  ASSERT_EQ(tapes.code, 0) << tapes.err;
  std::vector<std::pair<std::string, std::string>> got;
  for (const nlohmann::json& tape : nlohmann::json::parse(tapes.out)) got.emplace_back(tape["label"], tape["source"]);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{{"OFFICE PC", "tape data file"},
                                                                   {"ARCHIVE 1995", "tape data file"},
                                                                   {"SPARE 03", "tape data file"},
                                                                   {"OFFICE", "listing"},
                                                                   {"OFFICE", "listing"},
                                                                   {"A00042L8", "ltfs"}}));
  // The classic limits as they are: DOS names, dates as the catalogue held them.
  const Result classic = RunCli(dir, {"search", "cat.db", "ledger.exe", "--format", "jsonl"});
  ASSERT_EQ(classic.code, 0) << classic.err;
  EXPECT_EQ(JsonLines(classic.out).at(0)["path"], "SRC/LEDGER.EXE");
  EXPECT_EQ(JsonLines(classic.out).at(0)["modified"], "1995-12-01T09:58:00Z");
  // The two forms of one listing come in alike.
  const std::string four = RunCli(dir, {"ls", "cat.db", "4", "1", "--format", "csv"}).out;
  EXPECT_EQ(four, RunCli(dir, {"ls", "cat.db", "5", "1", "--format", "csv"}).out);
  // Keeps the comparison above honest: two empty outputs would be equal as well.
  EXPECT_GT(std::count(four.begin(), four.end(), '\n'), 5);

  // The LTFS index: real names (one percent-encoded), 64-bit sizes, times, the
  // first extent's block, the link.
  const Result ltfs = RunCli(dir, {"ls", "cat.db", "6", "1", "--format", "csv"});
  EXPECT_EQ(ltfs.out,
            "path,kind,size,modified,start_block\n"
            "Projekte März,directory,0,2024-03-15T09:30:00Z,\n"
            "Projekte März/render final.mov,file,6442450944,2024-03-15T09:30:00Z,1024\n"
            "Projekte März/notes:draft.txt,file,1200,2024-03-16T10:00:00Z,12\n"
            "empty.txt,file,0,2024-06-02T11:00:00Z,\n"
            "latest,link,0,2024-06-02T11:00:00Z,\n"
            "archive.tar,file,10485760,2024-06-03T12:00:00Z,20\n");
  // 6,442,450,944 + 10,485,760 = 6,452,936,704 bytes. The two files start at blocks 1024 and 20,
  // and the line names the lower. Block 12 does not count, since its file of 1,200 bytes is under
  // the limit of 1M.
  const Result restore = RunCli(dir, {"restore-list", "cat.db", "--tape", "6", "--min-size", "1M"});
  EXPECT_EQ(restore.out,
            "Tape 6  A00042L8  2 files, 6,452,936,704 bytes\n"
            "  volume 1  30a91a08-daae-48d1-ae75-69804e61d2ea  2 files, 6,452,936,704 bytes  from block 20\n"
            "1 tapes, 2 files, 6,452,936,704 bytes\n");

  // A database and a Tape Data File searched together.
  const Result both = RunCli(dir, {"search", "cat.db", "old.dat", "--text", "manual", "--format", "csv"});
  ASSERT_EQ(both.code, 0) << both.err;
  EXPECT_NE(both.out.find("cat.db,2,ARCHIVE 1995,1,Projects 1995,DOCS/MANUAL.TXT,file,30012,"), std::string::npos)
      << both.out;
  EXPECT_NE(both.out.find("old.dat,2,ARCHIVE 1995,1,Projects 1995,DOCS/MANUAL.TXT,file,30012,"), std::string::npos);
  // A catalogue whose name is not UTF-8 is named in JSON as its other
  // texts are, its other bytes as "\xNN".
  fs::copy_file(dir / "cat.db", dir / "caf\xe9.db");
  for (const char* format : {"json", "jsonl"}) {
    SCOPED_TRACE(format);
    const Result named = RunCli(dir, {"search", "cat.db", "caf\xe9.db", "--text", "manual", "--format", format});
    ASSERT_EQ(named.code, 0) << named.err;
    // The program writes the bad byte as a backslash and xE9, and JSON doubles the backslash. The
    // C++ literal doubles both again, hence four of them here.
    EXPECT_NE(named.out.find("\"catalogue\":\"caf\\\\xE9.db\""), std::string::npos) << named.out;
  }

  const Result stats = RunCli(dir, {"stats", "cat.db", "--format", "json"});
  ASSERT_EQ(stats.code, 0) << stats.err;
  const nlohmann::json counted = nlohmann::json::parse(stats.out);
  EXPECT_EQ(counted["tapes"], 6);
  EXPECT_EQ(counted["largest"][0]["path"], "Projekte März/render final.mov");
  EXPECT_EQ(counted["newest"], "2024-06-03T12:00:00Z");
  // The two imports of one listing hold every file twice.
  const Result copies = RunCli(dir, {"duplicates", "cat.db", "--min-size", "100M", "--format", "csv"});
  EXPECT_EQ(copies.code, 0) << copies.err;
  EXPECT_NE(copies.out.find(",LEDGER.DBF,123470112,"), std::string::npos) << copies.out;
}

// scan, and an import with an LTFS index among its files, run the full
// program (the one with the archive and LTFS readers) in zendril-cli's
// place: its streams, its progress bar and its exit code are zendril-cli's.
// The rest does without it: zendril-cli alone in a folder imports listings
// and Tape Data Files, and says what it lacks for the others.
TEST(DatabaseImport, OnlyScanAndLtfsIndexesNeedTheFullProgram) {
  TempDir dir;
  ASSERT_TRUE(Shell(dir, "mkdir tape empty && echo hello > hello.txt && tar -cf tape/v1.tar hello.txt"));
  const Result scanned = RunCli(dir, {"scan", "cat.db", "tape", "--label", "ONE", "--progress"});
  EXPECT_EQ(scanned.code, 0) << scanned.err;
  // Each state of the bar starts with a carriage return and the sequence that clears the line, so
  // it overwrites the one before. The 6 bytes are "hello" and its newline.
  EXPECT_NE(scanned.err.find("\r\033[K0 files, 0 bytes  v1.tar\r\033[K1 files, 6 bytes"), std::string::npos)
      << scanned.err;
  EXPECT_TRUE(scanned.err.ends_with("zendril-cli: tape 1, ONE: 1 volumes, 1 entries\n")) << scanned.err;
  const Result none = RunCli(dir, {"scan", "cat.db", "empty", "--label", "TWO"});
  EXPECT_EQ(none.code, 2);
  EXPECT_NE(none.err.find("empty"), std::string::npos) << none.err;

  // The copy gets a folder of its own so that the full program is not beside it, which is the
  // first place the program looks.
  ASSERT_TRUE(Shell(dir, "mkdir alone && cp '" ZENDRIL_CLI_PROGRAM "' alone/zendril-cli"));
  auto alone = [&](const std::vector<std::string>& args) {
    std::vector<std::string> argv = {dir / "alone/zendril-cli"};
    argv.insert(argv.end(), args.begin(), args.end());
    // Started from the test's folder and not from "alone", so cat.db means the same file as in the
    // runs above.
    const test_support::ProcessResult ran = test_support::RunProgram(argv, dir.path());
    return Result{ran.status, ran.out, ran.err};
  };
  const Result listing = alone({"import", "cat.db", std::string(SAMPLES_DIR) + "/listings/OFFICE.LST"});
  EXPECT_EQ(listing.code, 0) << listing.err;
  EXPECT_EQ(alone({"search", "cat.db", "ledger", "--format", "csv"}).code, 0);
  // The bytes are kept to compare at the end. The last command below names a good listing before
  // the LTFS index, so it has to be refused before the listing goes in, not halfway.
  const std::string before = ReadAll(dir / "cat.db");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"scan", "cat.db", "tape", "--label", "THREE"},
        {"scan", "new.db", "--tree", "tape", "--label", "THREE"},
        {"import", "cat.db", std::string(SAMPLES_DIR) + "/listings/OFFICE.LST", kFixtures + "/ltfs_index.xml"}}) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    const Result lacking = alone(args);
    EXPECT_EQ(lacking.code, 2);
    EXPECT_EQ(lacking.err, "zendril-cli: " + args[0] + " needs zendril-cli-full, found neither in " +
                               (dir / "alone") + " nor in " + dir.path().string() +
                               "/libexec/zendril\n");
  }
  EXPECT_EQ(ReadAll(dir / "cat.db"), before);
  EXPECT_FALSE(fs::exists(dir / "new.db"));
}

// Copies across catalogues given together: databases, and Tape Data Files
// among them, each copy named by its catalogue, tape and volume.
TEST(DatabaseDuplicates, AcrossCataloguesGivenTogether) {
  TempDir dir;
  // Dates are all equal, so name and size decide. SAME.BIN agrees in both and is a copy; ONLY.TXT
  // has 1 byte in one archive and 2 in the other; OTHER.BIN has SAME.BIN's size and bytes but
  // another name.
  ASSERT_TRUE(Shell(dir, "mkdir -p one two src/a src/b/c && head -c 2000 /dev/zero > src/a/SAME.BIN && "
                         "cp src/a/SAME.BIN src/b/c/SAME.BIN && printf x > src/a/ONLY.TXT && "
                         "printf xy > src/b/c/ONLY.TXT && head -c 2000 /dev/zero > src/b/c/OTHER.BIN && "
                         "touch -d '2011-05-01 10:00:00 UTC' src/a/* src/b/c/* && "
                         "tar -C src/a -cf one/v.tar SAME.BIN ONLY.TXT && tar -C src/b -cf two/v.tar c"));
  ASSERT_EQ(RunCli(dir, {"scan", "a.db", "one", "--label", "ONE"}).code, 0);
  ASSERT_EQ(RunCli(dir, {"scan", "b.db", "two", "--label", "TWO"}).code, 0);
  // A Tape Data File of the first tape, through a listing.
  ASSERT_EQ(RunCli(dir, {"export", "a.db", "1", "A.LST"}).code, 0);
  // The names are DOS names already and the date of 2011 lies within what a listing holds, so the
  // files come through unchanged and still match those in a.db.
  ASSERT_EQ(RunCli(dir, {"import", "A.TP", "A.LST"}).code, 0);

  // Each catalogue alone holds each file once.
  for (const char* one : {"a.db", "b.db"}) EXPECT_EQ(RunCli(dir, {"duplicates", one}).code, 1) << one;

  const Result two = RunCli(dir, {"duplicates", "a.db", "b.db"});
  EXPECT_EQ(two.code, 0) << two.err;
  EXPECT_EQ(two.out,
            "SAME.BIN  2,000 bytes  2011-05-01 10:00\n"
            "  a.db  tape 1 volume 1  SAME.BIN\n"
            "  b.db  tape 1 volume 1  c/SAME.BIN\n");

  const Result mixed = RunCli(dir, {"duplicates", "a.db", "A.TP", "b.db", "--format", "csv"});
  EXPECT_EQ(mixed.code, 0) << mixed.err;
  // The third catalogue makes a second group: ONLY.TXT of 1 byte is now in a.db and A.TP, while
  // b.db's has 2 bytes and stays out. Within a group the copies follow the order of the catalogues
  // on the command line.
  EXPECT_EQ(mixed.out,
            "group,name,size,modified,catalogue,tape,volume,path\n"
            "1,SAME.BIN,2000,2011-05-01T10:00:00Z,a.db,1,1,SAME.BIN\n"
            "1,SAME.BIN,2000,2011-05-01T10:00:00Z,A.TP,1,1,SAME.BIN\n"
            "1,SAME.BIN,2000,2011-05-01T10:00:00Z,b.db,1,1,c/SAME.BIN\n"
            "2,ONLY.TXT,1,2011-05-01T10:00:00Z,a.db,1,1,ONLY.TXT\n"
            "2,ONLY.TXT,1,2011-05-01T10:00:00Z,A.TP,1,1,ONLY.TXT\n");
  // 2K is 2,048 bytes, just above SAME.BIN's 2,000, so no group is left.
  EXPECT_EQ(RunCli(dir, {"duplicates", "a.db", "A.TP", "b.db", "--min-size", "2K"}).code, 1);
  const Result missing = RunCli(dir, {"duplicates", "a.db", "none.db"});
  EXPECT_EQ(missing.code, 2);
  EXPECT_NE(missing.err.find("none.db"), std::string::npos) << missing.err;

  // An undated file (7-zip keeps no time here) and one of the last second
  // of 1969 are not the same file, in one catalogue or in several.
  ASSERT_TRUE(Shell(dir, "mkdir -p three src/d && head -c 100 /dev/zero > src/d/A.DAT && "
                         "(cd src/d && 7z a -bd -bso0 -mtm=off ../../three/v2.7z A.DAT > /dev/null) && "
                         "python3 -c \"\n"
                         "import io, tarfile\n"
                         "with tarfile.open('three/v1.tar', 'w', format=tarfile.GNU_FORMAT) as t:\n"
                         "    a = tarfile.TarInfo('A.DAT'); a.size = 100; a.mtime = -1\n"
                         "    t.addfile(a, io.BytesIO(bytes(100)))\n"
                         "\""));
  ASSERT_EQ(RunCli(dir, {"scan", "c.db", "three", "--label", "THREE"}).code, 0);
  // Makes sure the case is really there before it is tested: -1 is one second before 1970, and a
  // program using -1 as its mark for "no date" would merge the two. group_concat skips NULL, hence
  // the ifnull.
  ASSERT_EQ(Query(dir / "c.db", "SELECT group_concat(ifnull(modified, 'undated')) FROM entries"), "-1,undated");
  // Once alone and once with a second catalogue, as the rule has to hold within one catalogue and
  // across several.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"duplicates", "c.db"},
                                               {"duplicates", "c.db", "a.db"}}) {
    const Result none = RunCli(dir, args);
    EXPECT_EQ(none.code, 1) << args.size();
    EXPECT_EQ(none.out, "") << args.size();
  }

  // Copies are on more than one volume: one volume's two folders holding
  // the same file are no copy of it.
  ASSERT_TRUE(Shell(dir, "mkdir -p four src/e/x src/e/y && cp src/a/SAME.BIN src/e/x && cp src/a/SAME.BIN src/e/y && "
                         "tar -C src/e -cf four/v.tar x y"));
  ASSERT_EQ(RunCli(dir, {"scan", "d.db", "four", "--label", "FOUR"}).code, 0);
  const Result folders = RunCli(dir, {"duplicates", "d.db"});
  EXPECT_EQ(folders.code, 1);
  EXPECT_EQ(folders.out, "");
}

// ---- Faults ----

TEST(DatabaseFaults, DamagedForeignAndNewerFilesAreRefusedAndLeftAlone) {
  TempDir dir;
  ASSERT_TRUE(Shell(dir, "mkdir t && echo a > a && tar -cf t/v.tar a"));
  ASSERT_EQ(RunCli(dir, {"scan", "good.db", "t", "--label", "G"}).code, 0);
  // Three different reasons to refuse: a sound SQLite file with other tables, a catalogue with a
  // higher schema version, and one cut to 4,196 bytes, which keeps the SQLite header at its start
  // but loses what follows.
  ASSERT_TRUE(Shell(dir, "sqlite3 foreign.db 'CREATE TABLE songs(title TEXT)' && cp good.db newer.db && "
                         "sqlite3 newer.db 'PRAGMA user_version=7' && cp good.db damaged.db && "
                         "truncate -s 4196 damaged.db"));
  for (const char* name : {"foreign.db", "newer.db", "damaged.db"}) {
    SCOPED_TRACE(name);
    const std::string before = ReadAll(dir / name);
    // Both reading and writing subcommands are tried, and the bytes are compared after all of
    // them, so a writer that changes the file before it refuses is caught too.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"tapes", name}, {"search", name, "a"}, {"scan", name, "t", "--label", "X"},
          {"note", name, "1", "x"}, {"restore-list", name, "a"}}) {
      const Result r = RunCli(dir, args);
      EXPECT_EQ(r.code, 2) << args[0];
      EXPECT_NE(r.err.find(name), std::string::npos) << r.err;
    }
    EXPECT_EQ(ReadAll(dir / name), before);
  }
}

// A scan killed anywhere leaves the database as it was before it.
TEST(DatabaseFaults, KilledScanAddsNothing) {
  TempDir dir;
  // 60,000 empty members, 500 to a folder, make the scan long enough for a kill to land in the
  // middle of it.
  ASSERT_TRUE(Shell(dir, "mkdir t && python3 -c \"\n"
                         "import tarfile, io\n"
                         "with tarfile.open('t/big.tar', 'w') as t:\n"
                         "    for i in range(60000):\n"
                         "        info = tarfile.TarInfo('d%d/file%d.txt' % (i // 500, i)); t.addfile(info)\n"
                         "\""));
  ASSERT_EQ(RunCli(dir, {"scan", "cat.db", "t", "--label", "FIRST"}).code, 0);
  // A fixed seed gives the same delays on each run, though how far a scan gets within them still
  // depends on the machine.
  std::mt19937 random(42);
  int killed = 0;
  for (int round = 0; round < 8; ++round) {
    const pid_t child = fork();
    // The child must end in execl or _exit. Returning from here would leave a second process
    // running the rest of the tests.
    if (child == 0) {
      const int none = open("/dev/null", O_WRONLY);
      dup2(none, 2);
      if (chdir(dir.path().c_str()) != 0) _exit(127);
      // execl reads its arguments up to a null pointer of type char*, so the cast is needed in a
      // variadic call.
      execl(ZENDRIL_CLI_PROGRAM, ZENDRIL_CLI_PROGRAM, "scan", "cat.db", "t", "--label", "SECOND",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 400000));
    // Harmless if the scan has ended already: until waitpid collects it, the child keeps its
    // process number, so the signal cannot reach another process.
    kill(child, SIGKILL);
    int status = 0;
    // The database is looked at only after this, when the child is surely gone.
    waitpid(child, &status, 0);
    // Either nothing of the second tape is there, or all of it (killed
    // after its commit, or not killed at all).
    const std::string tapes = Query(dir / "cat.db", "SELECT count(*) FROM tapes");
    EXPECT_EQ(Query(dir / "cat.db", "PRAGMA integrity_check"), "ok");
    if (tapes == "1") {
      // With one tape left the child must have died by the signal. A scan that ended by itself
      // without adding its tape would be a fault of its own.
      EXPECT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(Query(dir / "cat.db", "SELECT count(*) FROM entries"), "60000") << "round " << round;
      ++killed;
    } else {
      EXPECT_EQ(tapes, "2") << "round " << round;
      EXPECT_EQ(Query(dir / "cat.db", "SELECT count(*) FROM entries"), "120000") << "round " << round;
      // Puts the database back to one tape for the next round. Entries go first, since they are
      // found through their directories, then directories, volumes and tapes. The first tape has a
      // single volume, so each volume id above 1 belongs to the second.
      ASSERT_TRUE(Shell(dir, "sqlite3 cat.db \"DELETE FROM entries WHERE directory_id IN (SELECT id FROM directories "
                             "WHERE volume_id > 1); DELETE FROM directories "
                             "WHERE volume_id > 1; DELETE FROM volumes WHERE id > 1; DELETE FROM tapes WHERE id > 1\""));
    }
  }
  // If no round was cut short before its commit, the test would have shown nothing about kills.
  EXPECT_GT(killed, 0);
  const Result tapes = RunCli(dir, {"tapes", "cat.db"});
  EXPECT_EQ(tapes.code, 0) << tapes.err;
}

TEST(DatabaseFaults, SecondWriterWaitsThenSaysSoAndReadersGoOn) {
  TempDir dir;
  ASSERT_TRUE(Shell(dir, "mkdir t && echo a > a && tar -cf t/v.tar a"));
  ASSERT_EQ(RunCli(dir, {"scan", "cat.db", "t", "--label", "ONE"}).code, 0);
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "cat.db").c_str(), &holder), SQLITE_OK);
  // BEGIN IMMEDIATE takes the write lock at once, and the open transaction keeps it until the
  // COMMIT further down. The note "held" is a mark: a reader that shows it has seen uncommitted
  // data.
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE; UPDATE tapes SET note = 'held'", nullptr, nullptr, nullptr),
            SQLITE_OK);
  const std::map<std::string, std::string> shortWait = {{"ZENDRIL_CLI_BUSY_TIMEOUT", "0.3"}};
  const auto start = std::chrono::steady_clock::now();
  const Result second = RunCli(dir, {"scan", "cat.db", "t", "--label", "TWO"}, shortWait);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(second.code, 2);
  EXPECT_NE(second.err.find("another program is writing to the catalogue database"), std::string::npos)
      << second.err;
  // Proves that the scan waited out its 0.3 seconds instead of giving up at the first refusal.
  // There is no upper bound, so a slow machine cannot fail it.
  EXPECT_GE(waited, std::chrono::milliseconds(300));
  EXPECT_EQ(RunCli(dir, {"note", "cat.db", "1", "x"}, shortWait).code, 2);
  // Readers see the last committed state while the writer holds its lock.
  const Result reader = RunCli(dir, {"tapes", "cat.db"});
  EXPECT_EQ(reader.code, 0) << reader.err;
  EXPECT_EQ(reader.out.find("held"), std::string::npos);
  EXPECT_EQ(RunCli(dir, {"search", "cat.db", "--text", "a"}).code, 0);
  sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  // The same scan that failed above succeeds once the lock is gone, so the lock was the sole
  // reason.
  EXPECT_EQ(RunCli(dir, {"scan", "cat.db", "t", "--label", "TWO"}).code, 0);
}

TEST(DatabaseFaults, HostileArchiveIsStoredAsDataAndShownEscaped) {
  TempDir dir;
  ASSERT_TRUE(Shell(dir, "mkdir t && python3 -c \"\n"
                         "import tarfile, io\n"
                         "with tarfile.open('t/evil.tar', 'w', format=tarfile.PAX_FORMAT, encoding='utf-8', "
                         "errors='surrogateescape') as t:\n"
                         "    for name in ['../../etc/passwd', '/abs/olute', 'n' * 10000, 'bad\\udcff\\udcfe.txt', "
                         "'esc\\x1b[31mred\\x07']:\n"
                         "        t.addfile(tarfile.TarInfo(name))\n"
                         "with tarfile.open('t/overflow.tar', 'w', format=tarfile.PAX_FORMAT) as t:\n"
                         "    t.addfile(tarfile.TarInfo('before.txt'))\n"
                         "    huge = tarfile.TarInfo('huge.bin'); huge.pax_headers = {'size': str(2**63)}\n"
                         "    t.addfile(huge)\n"
                         "with tarfile.open('t/overflow256.tar', 'w', format=tarfile.GNU_FORMAT) as t:\n"
                         "    t.addfile(tarfile.TarInfo('before.txt'))\n"
                         "    huge = tarfile.TarInfo('huge/'); huge.type = tarfile.DIRTYPE; huge.size = 2**63\n"
                         "    t.addfile(huge); t.addfile(tarfile.TarInfo('after.txt'))\n"
                         "\""));
  // A size past what 63 bits hold (libarchive's limit too), in a pax record
  // or in base 256 read by the tar's own header reader, is damage: the
  // volume is kept up to it, and named.
  const Result scan = RunCli(dir, {"scan", "cat.db", "t", "--label", "EVIL"});
  EXPECT_EQ(scan.code, 0) << scan.err;
  EXPECT_NE(scan.err.find("t/overflow.tar: read only in part"), std::string::npos) << scan.err;
  EXPECT_NE(scan.err.find("t/overflow256.tar: read only in part (Tar entry size overflow)"), std::string::npos)
      << scan.err;
  // Volume 1 is evil.tar, listed below, so 2 and 3 are the two overflow archives. All names are
  // joined into one text, so huge or after.txt would show if anything past the damage had been
  // stored.
  EXPECT_EQ(Query(dir / "cat.db",
                  "SELECT group_concat(e.name) FROM entries e JOIN directories d ON d.id = e.directory_id "
                  "WHERE d.volume_id = 2"),
            "before.txt");
  EXPECT_EQ(Query(dir / "cat.db",
                  "SELECT group_concat(e.name) FROM entries e JOIN directories d ON d.id = e.directory_id "
                  "WHERE d.volume_id = 3"),
            "before.txt");
  const Result ls = RunCli(dir, {"ls", "cat.db", "1", "1", "--format", "json"});
  ASSERT_EQ(ls.code, 0) << ls.err;
  std::vector<std::string> paths;
  for (const nlohmann::json& entry : nlohmann::json::parse(ls.out)) paths.push_back(entry["path"]);
  ASSERT_EQ(paths.size(), 5u) << ls.out;
  EXPECT_EQ(paths[0], "../../etc/passwd");
  EXPECT_EQ(paths[1], "/abs/olute");
  EXPECT_EQ(paths[2], std::string(10000, 'n'));
  // JSON has to be UTF-8, so the two bad bytes come as visible escapes, while the control
  // characters of the next name survive the trip and are compared raw.
  EXPECT_EQ(paths[3], "bad\\xFF\\xFE.txt");
  EXPECT_EQ(paths[4], "esc\x1b[31mred\x07");
  // In the database the name keeps its true bytes, "bad", FF, FE, ".txt", and is stored as a blob
  // because it is not valid text. It is the one such name here, as the query gives back its first
  // row alone.
  EXPECT_EQ(Query(dir / "cat.db", "SELECT hex(name) FROM entries WHERE typeof(name) = 'blob'"), "626164FFFE2E747874");
  // Unpacked beside its archive in t, the first member would land in a folder etc next to the
  // test's own folder.
  EXPECT_FALSE(fs::exists(dir.path().parent_path() / "etc"));
  // On a terminal the control characters and the bytes that are not UTF-8
  // come escaped.
  const std::string shown = RunCli(dir, {"search", "cat.db", "e"}, {}, true).out;
  EXPECT_NE(shown.find("esc\\x1B[31mred\\x07"), std::string::npos) << shown;
  // No raw escape byte may appear anywhere in the output, not just in this name, so a name cannot
  // steer the terminal.
  EXPECT_EQ(shown.find('\x1b'), std::string::npos);
  const std::string bad = RunCli(dir, {"search", "cat.db", "bad"}, {}, true).out;
  EXPECT_NE(bad.find("bad\\xFF\\xFE.txt"), std::string::npos) << bad;
}

}  // namespace
}  // namespace cli_test
