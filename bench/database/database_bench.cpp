// The catalogue database timed as whole processes (spawned and waited for),
// each against its anchor run the same way in the same run, on a generated
// catalogue of modern names (bench/database/modern_names.h) in volumes of
// 100,000 members.
//
//   scan:   `zendril-cli scan NEW.db FOLDER` of one plain tar of
//           --scan-members members (default 1,000,000) into a new database,
//           against GNU `tar -tvf` of the same archive. Target: at most 1.5.
//   search: `zendril-cli search CAT.db TEXT --format csv` for a rare text,
//           against `plocate -d DB -c TEXT` (its trigram index over the same
//           names) and against `rg -j1 -c TEXT` over a file of the same
//           paths. Targets: at most plocate's time; under 1/5 of rg -j1.
//           A common text (100,000+ hits, csv) against `rg TEXT` printing the
//           matching lines. Target: at most rg's time.
//           A rare wildcard pattern (`--glob`, its plain runs common words,
//           all of them together in few names), narrowed by the index as
//           the text is; against its search on the copy without the index.
//   size:   the database against plocate's database. Target: at most 2.
//   before: the same searches on a copy of the database without its name
//           index (emptied, which a reader takes for emptied by hand and
//           searches by reading every entry), and the space each table and
//           index of the database takes (SQLite's dbstat: its pages, the
//           records in them, the bytes unused).
//
// Options (each also printed with the figures):
//   --entries N          the catalogue's entries (default 10,000,000: 100
//                        volumes; 100,000,000 is the run at scale).
//   --catalogue-from tars|writer
//                        tars: the volumes written as tar archives and read
//                        by `zendril-cli scan`, as a user fills a catalogue;
//                        writer: the same entries handed to the database's
//                        own writer by this program run as a child
//                        (--write-catalogue), where the tars would not fit
//                        on the disk (512 bytes a member). Default: tars up
//                        to 10,000,000 entries.
//   --plocate-from tree|names|both
//                        tree: a real tree of empty files indexed by
//                        `updatedb`; names: the paths that tree would have,
//                        listed in updatedb's order and built by
//                        `plocate-build -p`, where the tree would not fit in
//                        the file system's inodes; both: both, checked to
//                        list the same paths in the same order, the tree's
//                        timed. Default: tree up to 10,000,000 entries
//                        where the file system has half as many inodes
//                        again free.
//   --repetitions N      of each benchmark (default 5; 1 at scale).
//   --no-scan-copy       leaves out the copy without the name index.
//   --scan-members N     the tar of the scan benchmark.
// Each setup step that runs a program (the catalogue's scan or writing,
// updatedb, plocate-build) is timed once with its peak memory (its resident
// peak, from its own resource usage). The benchmarks run in repetitions,
// interleaved, judged by their median; then each once more for the peak
// memory of its process.
#include <benchmark/benchmark.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/database/modern_names.h"
#include "bench/support/median_reporter.h"
#include "catalogue_database/catalogue_database.h"
#include "testing/process.h"

namespace {

namespace fs = std::filesystem;
using modern_names::Member;

constexpr const char* kRareText = "QuixoticZebra";  // in no name
constexpr const char* kCommonText = "Report";
constexpr const char* kRareGlob = "*thesis*_4242?.pdf";  // in a few names or none, by the size

std::string cli = ZENDRIL_CLI_PROGRAM;
fs::path benchDir;

test_support::ProcessResult RunQuiet(const std::vector<std::string>& words) {
  test_support::ProcessOptions quiet;
  quiet.discardOutput = true;
  return test_support::RunProgram(words, quiet);
}

int Run(const std::vector<std::string>& words) { return RunQuiet(words).status; }

// Runs `words` for its peak resident size, measured by the process
// runner's small program (a child spawned from this process would count
// this process's peak as its own).
test_support::ProcessResult RunMeasured(const std::vector<std::string>& words) {
  test_support::ProcessOptions quiet;
  quiet.discardOutput = true;
  quiet.measurePeak = true;
  return test_support::RunProgram(words, quiet);
}

// A setup step, run once: its time and peak memory printed.
bool Step(const char* what, const std::vector<std::string>& words) {
  const test_support::ProcessResult result = RunMeasured(words);
  std::printf("setup: %s: %.1f s, peak %.0f MB%s\n", what, result.seconds, result.peakKilobytes / 1024.0,
              result.status == 0 ? "" : " (failed)");
  if (result.status != 0) std::fprintf(stderr, "%s: exit status %d: %s", words[0].c_str(), result.status, result.err.c_str());
  std::fflush(stdout);
  return result.status == 0;
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

void BM_Process(benchmark::State& state, std::vector<std::string> words, int expected, std::string removeFirst) {
  for (auto _ : state) {
    if (!removeFirst.empty()) {
      state.PauseTiming();
      std::error_code ignored;
      fs::remove(removeFirst, ignored);
      state.ResumeTiming();
    }
    const int status = Run(words);
    if (status != expected)
      state.SkipWithError((words[0] + " " + words[1] + ": exit status " + std::to_string(status)).c_str());
  }
}

// --write-catalogue: the catalogue of `entries` as `zendril-cli scan` would
// store it from the tar volumes (the same tape, volumes, paths, kinds, sizes
// and times), through the database's own writer, in one transaction.
int WriteCatalogue(const std::string& path, long entries) {
  namespace db = catalogue_database;
  std::string error;
  std::unique_ptr<db::Database> database = db::Database::Open(path, db::Database::Mode::kWrite, error);
  std::unique_ptr<db::TapeWriter> writer;
  if (database) writer = database->StartTape("BENCH", "", "", "archives", error);
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  for (long v = 0; writer && v < modern_names::VolumeCount(entries); ++v) {
    const long members = modern_names::MembersOf(entries, v);
    if (!writer->BeginVolume(modern_names::VolumeName(v), "", now, modern_names::TarSize(members), error)) break;
    modern_names::VolumeMembers generator(v, members);
    Member member;
    db::NewEntry entry;
    bool written = true;
    while (written && generator.Next(member)) {
      entry.path = member.path;
      entry.modified = member.modified;
      written = writer->Add(entry, error);
    }
    if (!written) break;
    writer->SetVolumeFormat("TAR");
  }
  if (!error.empty() || !writer || !writer->Commit(error)) {
    std::fprintf(stderr, "database_bench: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

int Bench(int argc, char** argv) {
  long entries = 10000000, scanMembers = 1000000;
  int repetitions = 5;
  std::string catalogueFrom, plocateFrom, writeOnly;
  bool scanCopy = true;
  std::vector<char*> args = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    const bool value = i + 1 < argc;
    if (std::strcmp(argv[i], "--entries") == 0 && value) entries = std::max(1L, std::atol(argv[++i]));
    else if (std::strcmp(argv[i], "--scan-members") == 0 && value) scanMembers = std::max(1L, std::atol(argv[++i]));
    else if (std::strcmp(argv[i], "--repetitions") == 0 && value) repetitions = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--catalogue-from") == 0 && value) catalogueFrom = argv[++i];
    else if (std::strcmp(argv[i], "--plocate-from") == 0 && value) plocateFrom = argv[++i];
    else if (std::strcmp(argv[i], "--write-catalogue") == 0 && value) writeOnly = argv[++i];
    else if (std::strcmp(argv[i], "--no-scan-copy") == 0) scanCopy = false;
    else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      // Before any setup: a catalogue of millions of entries takes minutes.
      std::printf(
          "usage: database_bench [--entries N] [--catalogue-from tars|writer] [--plocate-from tree|names|both]\n"
          "                      [--repetitions N] [--scan-members N] [--no-scan-copy] [benchmark flags]\n"
          "Times the catalogue database against its anchors as whole processes; the head of\n"
          "bench/database/database_bench.cpp says what each option does. Other flags go to\n"
          "Google Benchmark (--benchmark_filter=..., --benchmark_format=...).\n");
      return 0;
    } else
      args.push_back(argv[i]);
  }
  if (!writeOnly.empty()) return WriteCatalogue(writeOnly, entries);
  if (catalogueFrom.empty()) catalogueFrom = entries <= 10000000 ? "tars" : "writer";
  if (plocateFrom.empty()) {
    // A real tree takes an inode a file and a folder: only where the file
    // system has them to spare (other work may need them too).
    struct statvfs room {};
    const bool inodes = statvfs(fs::temp_directory_path().c_str(), &room) == 0 &&
                        room.f_favail > static_cast<fsfilcnt_t>(entries) + static_cast<fsfilcnt_t>(entries) / 2;
    plocateFrom = entries <= 10000000 && inodes ? "tree" : "names";
  }
  if ((catalogueFrom != "tars" && catalogueFrom != "writer") ||
      (plocateFrom != "tree" && plocateFrom != "names" && plocateFrom != "both")) {
    std::fprintf(stderr, "database_bench: --catalogue-from tars|writer, --plocate-from tree|names|both\n");
    return 2;
  }
  const bool fromTree = plocateFrom != "names", fromNames = plocateFrom != "tree";
  const std::string loadBefore = LoadAverage();

  benchDir = fs::temp_directory_path() / ("database_bench." + std::to_string(getpid()));
  const fs::path tapeDir = benchDir / "tape", scanDir = benchDir / "scan", treeDir = benchDir / "tree";
  fs::create_directories(tapeDir);
  fs::create_directories(scanDir);
  const std::string database = (benchDir / "CAT.db").string(), newDatabase = (benchDir / "NEW.db").string();
  const std::string paths = (benchDir / "paths.txt").string(), plocateDb = (benchDir / "plocate.db").string();
  const std::string listing = (benchDir / "tree-listing.txt").string();
  const std::string namesDb = fromTree ? (benchDir / "plocate-names.db").string() : plocateDb;
  const long volumes = modern_names::VolumeCount(entries);
  std::printf("catalogue: %ld entries in %ld volumes of up to %ld, from %s; plocate's database from %s; %u "
              "hardware threads; load average before %s\n",
              entries, volumes, modern_names::kPerVolume, catalogueFrom.c_str(), plocateFrom.c_str(),
              std::thread::hardware_concurrency(), loadBefore.c_str());
  std::fflush(stdout);
  const auto cleanUp = [&] {
    std::error_code ignored;
    fs::remove_all(benchDir, ignored);
  };

  // The same names in each form: tar volumes, a real tree, the tree's
  // listing, a file of paths.
  {
    std::ofstream pathFile(paths), listingFile;
    if (fromNames) {
      listingFile.open(listing);
      modern_names::RootListing(treeDir.string(), volumes, listingFile);
    }
    for (long v = 0; v < volumes; ++v) {
      const std::string name = modern_names::VolumeName(v);
      const std::vector<Member> members = modern_names::Members(v, modern_names::MembersOf(entries, v));
      if (catalogueFrom == "tars") modern_names::WriteTar((tapeDir / name).string(), members);
      if (fromNames) modern_names::VolumeListing(treeDir.string(), v, members, listingFile);
      for (const Member& member : members) {
        pathFile << name << '/' << member.path << '\n';
        if (fromTree) {
          const fs::path file = treeDir / name / member.path;
          fs::create_directories(file.parent_path());
          std::ofstream{file};
        }
      }
    }
    if (!pathFile.flush() || (fromNames && !listingFile.flush())) {
      std::fprintf(stderr, "database_bench: cannot write the names (disk full?)\n");
      cleanUp();
      return 1;
    }
  }
  modern_names::WriteTar((scanDir / "big.tar").string(), modern_names::Members(99, scanMembers));

  // plocate's database first: the tree and the listing are then removed,
  // to leave room for the catalogue and the journal of its one transaction.
  bool built = true;
  if (fromTree)
    built = Step("updatedb over the tree", {"updatedb", "-U", treeDir.string(), "-o", plocateDb, "-l", "no",
                                            "--prunepaths", "", "--prunefs", "", "--prunenames", ""});
  if (built && fromNames)
    built = Step("plocate-build -p of the tree's listing", {"plocate-build", "-p", "-l", "no", listing, namesDb});
  if (built && fromTree && fromNames) {
    // The anchor is the same whichever way it is built: the same paths in
    // the same order.
    const std::string fromTreeList = test_support::RunProgram({"plocate", "-d", plocateDb, "/"}).out;
    const std::string fromNamesList = test_support::RunProgram({"plocate", "-d", namesDb, "/"}).out;
    std::printf("plocate's database from the tree: %ju bytes; from the listing: %ju bytes; the same paths in the "
                "same order: %s (%zu bytes of paths)\n",
                static_cast<uintmax_t>(fs::file_size(plocateDb)), static_cast<uintmax_t>(fs::file_size(namesDb)),
                fromTreeList == fromNamesList ? "yes" : "NO", fromTreeList.size());
    built = fromTreeList == fromNamesList;
  }
  std::error_code ignored;
  fs::remove_all(treeDir, ignored);
  fs::remove(listing, ignored);
  if (built)
    built = catalogueFrom == "tars"
                ? Step("zendril-cli scan of the tar volumes",
                       {cli, "scan", database, tapeDir.string(), "--label", "BENCH", "--no-progress"})
                : Step("the database's writer (database_bench --write-catalogue)",
                       {argv[0], "--write-catalogue", database, "--entries", std::to_string(entries)});
  fs::remove_all(tapeDir, ignored);  // read once
  // The file as the scan left it: its last connection closed, the WAL
  // folded in and removed.
  const bool walLeft = fs::exists(database + "-wal", ignored);
  const std::string freePages =
      test_support::RunProgram({"sqlite3", database, "PRAGMA freelist_count"}).out;
  if (!built) {
    std::fprintf(stderr, "database_bench: a setup step failed\n");
    cleanUp();
    return 1;
  }
  // The database without its name index: emptied, as after names changed by hand.
  const std::string scanned = (benchDir / "SCAN.db").string();
  if (scanCopy) {
    fs::copy_file(database, scanned);
    if (Run({"sqlite3", scanned,
             "DELETE FROM name_index; VACUUM;"}) != 0) {
      std::fprintf(stderr, "sqlite3 could not make the copy without the name index\n");
      cleanUp();
      return 1;
    }
  }
  const std::string space =
      test_support::RunProgram({"sqlite3", database,
                                 "SELECT name, sum(pgsize), sum(payload), sum(unused) FROM dbstat GROUP BY name "
                                 "ORDER BY 2 DESC"})
          .out;
  const auto search = [&](const char* text, const std::string& file = "") {
    return std::vector<std::string>{cli, "search", file.empty() ? database : file, text, "--format", "csv"};
  };
  const auto searchGlob = [&](const std::string& file) {
    return std::vector<std::string>{cli, "search", file, "--glob", kRareGlob, "--format", "csv"};
  };
  // Hits or none (exit status 0 or 1), as the catalogue's size has it.
  const int globStatus = Run(searchGlob(database));
  // Warm, and check that the rare text is rare and the common one common.
  if (Run(search(kRareText)) != 1 || (scanCopy && Run(search(kRareText, scanned)) != 1) ||
      Run({"rg", "-j1", "-c", kRareText, paths}) != 1 || Run(search(kCommonText)) != 0 || globStatus > 1 ||
      Run({"plocate", "-d", plocateDb, "-c", kRareText}) != 1 || Run({"tar", "-tvf", (scanDir / "big.tar").string()}) != 0) {
    std::fprintf(stderr, "a warm-up run failed, or the rare text was found\n");
    cleanUp();
    return 1;
  }

  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  struct Timed {
    const char* name;
    std::vector<std::string> words;
    int expected;
    std::string removeFirst;
  };
  std::vector<Timed> benchmarks = {
      {"scan_tar", {cli, "scan", newDatabase, scanDir.string(), "--label", "NEW", "--no-progress"}, 0, newDatabase},
      {"gnu_tar_tvf", {"tar", "-tvf", (scanDir / "big.tar").string()}, 0, ""},
      {"search_rare", search(kRareText), 1, ""},
      {"plocate_rare", {"plocate", "-d", plocateDb, "-c", kRareText}, 1, ""},
      {"rg_one_thread_rare", {"rg", "-j1", "-c", kRareText, paths}, 1, ""},
      {"search_common_csv", search(kCommonText), 0, ""},
      {"rg_common_lines", {"rg", "-i", kCommonText, paths}, 0, ""},
      {"search_glob_rare", searchGlob(database), globStatus, ""},
  };
  if (scanCopy) {
    benchmarks.push_back({"search_glob_rare_scan", searchGlob(scanned), globStatus, ""});
    benchmarks.push_back({"search_rare_scan", search(kRareText, scanned), 1, ""});
    benchmarks.push_back({"search_common_csv_scan", search(kCommonText, scanned), 0, ""});
  }
  for (const Timed& b : benchmarks)
    benchmark::RegisterBenchmark(b.name, BM_Process, b.words, b.expected, b.removeFirst)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1)
        ->Repetitions(repetitions)
        ->DisplayAggregatesOnly(true);
  bench_support::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // Each benchmark's process once more, untimed, for its peak memory.
  std::map<std::string, long> peakKilobytes;
  for (const Timed& b : benchmarks) {
    std::error_code ignored;
    if (!b.removeFirst.empty()) fs::remove(b.removeFirst, ignored);
    peakKilobytes[b.name] = RunMeasured(b.words).peakKilobytes;
  }

  std::printf("catalogue: %ld entries in %ld volumes of up to %ld, from %s; plocate's database from %s; scan: a "
              "plain tar of %ld members; %u hardware threads; load average before %s, after %s\n",
              entries, volumes, modern_names::kPerVolume, catalogueFrom.c_str(), plocateFrom.c_str(), scanMembers,
              std::thread::hardware_concurrency(), loadBefore.c_str(), LoadAverage().c_str());
  std::printf("measured: whole processes, spawned and waited for, standard output to /dev/null, files in the page "
              "cache as far as they fit; %s of %d repetition%s each, interleaved; the scan into a new database each "
              "time; peak memory: the resident peak of one more run of each (its own resource usage, started from a "
              "small runner)\n",
              repetitions > 1 ? "median" : "the one run", repetitions, repetitions > 1 ? "s" : "");
  const auto ratio = [&](const char* ours, const char* theirs, const char* target) {
    const double a = reporter.medians[ours], b = reporter.medians[theirs];
    std::printf("ratio %s / %s: %.3f (%.1f ms, peak %.0f MB / %.1f ms, peak %.0f MB; target %s)\n", ours, theirs,
                b > 0 ? a / b : 0.0, a, peakKilobytes[ours] / 1024.0, b, peakKilobytes[theirs] / 1024.0, target);
  };
  ratio("scan_tar", "gnu_tar_tvf", "<= 1.5");
  ratio("search_rare", "plocate_rare", "<= 1");
  ratio("search_rare", "rg_one_thread_rare", "< 0.2");
  ratio("search_common_csv", "rg_common_lines", "<= 1");
  if (scanCopy) {
    ratio("search_rare", "search_rare_scan", "the name index against the scan");
    ratio("search_common_csv", "search_common_csv_scan", "the name index against the scan");
    ratio("search_glob_rare", "search_glob_rare_scan", "the name index against the scan");
  }
  const double ours = static_cast<double>(fs::file_size(database)), theirs = static_cast<double>(fs::file_size(plocateDb));
  std::printf("size: database %.0f bytes, plocate's %.0f bytes%s: ratio %.2f (target <= 2)", ours, theirs,
              fromTree ? "" : " (plocate-build's, without the folders' times that updatedb keeps)", ours / theirs);
  if (scanCopy) std::printf("; without the name index %.0f bytes", static_cast<double>(fs::file_size(scanned)));
  std::printf("; the main file alone (a -wal beside it after the scan: %s), free pages in it: %s",
              walLeft ? "yes" : "none", freePages.empty() ? "?" : freePages.substr(0, freePages.find('\n')).c_str());
  std::printf("\nspace by table and index (bytes: in all|payload|unused):\n%s", space.c_str());
  cleanUp();
  return 0;
}

}  // namespace

// A file system that fills up (the tree takes an inode a name) throws from
// the standard library's calls: the folder goes with the failure, so that
// the disk and its inodes are left as they were.
int main(int argc, char** argv) {
  try {
    return Bench(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "database_bench: %s\n", e.what());
    std::error_code ignored;
    if (!benchDir.empty()) fs::remove_all(benchDir, ignored);
    return 1;
  }
}
