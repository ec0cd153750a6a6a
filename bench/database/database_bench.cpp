// The catalogue database timed as whole processes (spawned and waited for),
// each against its anchor run the same way in the same run, on a generated
// catalogue of modern names: long mixed-case names with extensions in nested
// directories, dates 1995 to 2026, in volumes of 100,000 members.
//
//   scan:   `zendril-cli scan NEW.db FOLDER` of one plain tar of
//           --scan-members members (default 1,000,000) into a new database,
//           against GNU `tar -tvf` of the same archive. Target: at most 1.5.
//   search: `zendril-cli search CAT.db TEXT --format csv` for a rare text,
//           against `plocate -d DB -c TEXT` (its trigram index, built by
//           `updatedb` over the same names as a real tree) and against
//           `rg -j1 -c TEXT` over a file of the same paths. Targets: at most
//           plocate's time; under 1/5 of rg -j1.
//           A common text (100,000+ hits, csv) against `rg TEXT` printing the
//           matching lines. Target: at most rg's time.
//   size:   the database against plocate's database. Target: at most 2.
//   paths:  the same searches with --in-path, which the name index cannot
//           narrow: every entry read and tested; and the space each table
//           and index of the database takes (SQLite's dbstat).
//
// `database_bench --entries N` sets the catalogue's size (default
// 1,000,000; the figure is 10,000,000, and --entries 100000000 the
// run at scale). The files are written before timing and read once; each
// benchmark runs in repetitions, interleaved, judged by its median.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/median_reporter.h"
#include "testing/process.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRepetitions = 5;
constexpr long kPerVolume = 100000;
constexpr const char* kRareText = "QuixoticZebra";  // in no name
constexpr const char* kCommonText = "Report";

long entries = 1000000;
long scanMembers = 1000000;
fs::path benchDir;
std::string cli = ZENDRIL_CLI_PROGRAM;

const char* const kWords[] = {"Report", "invoice", "Budget", "holiday", "Photo", "scan", "Draft", "final",
                              "Meeting", "notes", "Project", "backup", "Thesis", "chapter", "Render", "clip",
                              "Archive", "mail", "Contract", "summary", "Lecture", "slides", "Dataset", "export"};
const char* const kExtensions[] = {".pdf", ".docx", ".jpg", ".png", ".mov", ".txt", ".xlsx", ".tar.gz", ".cpp",
                                   ".h", ".mp3", ".csv"};
const char* const kFolders[] = {"Documents", "Pictures", "Projects", "Music", "Videos", "src", "Backups",
                                "Shared", "Clients", "2021", "2024", "Archive"};

// The path of member `i` of a volume: three folder levels, a long name.
std::string MemberPath(std::mt19937& random, long i) {
  std::string path;
  path += kFolders[random() % 12];
  path += "/";
  path += kFolders[(i / 997) % 12];
  path += "/Set ";
  path += std::to_string(i / 250);
  path += "/";
  path += kWords[random() % 24];
  path += " ";
  path += kWords[random() % 24];
  path += "_";
  path += std::to_string(i);
  path += kExtensions[random() % 12];
  return path;
}

// One ustar header of an empty file (or a directory), with its checksum.
void TarHeader(std::string& out, const std::string& path, long long modified) {
  char h[512] = {};
  std::string name = path, prefix;
  if (name.size() > 99) {
    const size_t slash = name.rfind('/', 154);
    prefix = name.substr(0, slash);
    name = name.substr(slash + 1);
  }
  std::memcpy(h, name.data(), std::min<size_t>(name.size(), 99));
  std::snprintf(h + 100, 8, "%07o", 0644);
  std::snprintf(h + 108, 8, "%07o", 0);
  std::snprintf(h + 116, 8, "%07o", 0);
  std::snprintf(h + 124, 12, "%011o", 0);
  std::snprintf(h + 136, 12, "%011llo", modified);
  std::memset(h + 148, ' ', 8);
  h[156] = '0';
  std::memcpy(h + 257, "ustar", 6);
  std::memcpy(h + 263, "00", 2);
  std::memcpy(h + 345, prefix.data(), std::min<size_t>(prefix.size(), 154));
  unsigned sum = 0;
  for (unsigned char c : h) sum += c;
  std::snprintf(h + 148, 8, "%06o", sum);
  h[155] = ' ';
  out.append(h, 512);
}

long long RandomTime(std::mt19937& random) {
  return 788918400LL + static_cast<long long>(random() % (32LL * 365 * 86400));  // 1995 to 2026
}

// A tar of `members` empty files.
void WriteTar(const fs::path& path, long members, unsigned seed) {
  std::mt19937 random(seed);
  std::ofstream out(path, std::ios::binary);
  std::string buffer;
  for (long i = 0; i < members; ++i) {
    TarHeader(buffer, MemberPath(random, i), RandomTime(random));
    if (buffer.size() > (8u << 20)) out.write(buffer.data(), static_cast<std::streamsize>(buffer.size())), buffer.clear();
  }
  buffer.append(1024, '\0');
  out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
}

int Run(const std::vector<std::string>& words) {
  test_support::ProcessOptions quiet;
  quiet.discardOutput = true;
  return test_support::RunProgram(words, quiet).status;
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

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--entries") == 0 && i + 1 < argc) entries = std::atol(argv[++i]);
    else if (std::strcmp(argv[i], "--scan-members") == 0 && i + 1 < argc) scanMembers = std::atol(argv[++i]);
    else args.push_back(argv[i]);
  }
  benchDir = fs::temp_directory_path() / ("database_bench." + std::to_string(getpid()));
  const fs::path tapeDir = benchDir / "tape", scanDir = benchDir / "scan", treeDir = benchDir / "tree";
  fs::create_directories(tapeDir);
  fs::create_directories(scanDir);
  const std::string database = (benchDir / "CAT.db").string(), newDatabase = (benchDir / "NEW.db").string();
  const std::string paths = (benchDir / "paths.txt").string(), plocateDb = (benchDir / "plocate.db").string();

  // The same names three ways: tar volumes, a real tree, a file of paths.
  {
    std::ofstream pathFile(paths);
    const long volumes = (entries + kPerVolume - 1) / kPerVolume;
    for (long v = 0; v < volumes; ++v) {
      const long members = std::min(kPerVolume, entries - v * kPerVolume);
      char name[32];
      std::snprintf(name, sizeof name, "vol%04ld.tar", v + 1);
      WriteTar(tapeDir / name, members, static_cast<unsigned>(v));
      std::mt19937 random(static_cast<unsigned>(v));
      for (long i = 0; i < members; ++i) {
        const std::string member = MemberPath(random, i);
        RandomTime(random);
        const fs::path file = treeDir / name / member;
        fs::create_directories(file.parent_path());
        std::ofstream{file};
        pathFile << (fs::path(name) / member).string() << '\n';
      }
    }
  }
  WriteTar(scanDir / "big.tar", scanMembers, 99);
  if (Run({cli, "scan", database, tapeDir.string(), "--label", "BENCH", "--no-progress"}) != 0 ||
      Run({"updatedb", "-U", treeDir.string(), "-o", plocateDb, "-l", "no", "--prunepaths", "", "--prunefs", "",
           "--prunenames", ""}) != 0) {
    std::fprintf(stderr, "scan or updatedb failed\n");
    return 1;
  }
  const std::string space =
      test_support::RunProgram({"sqlite3", database, "SELECT name, sum(pgsize) FROM dbstat GROUP BY name ORDER BY 2 DESC"})
          .out;
  const auto search = [&](const char* text, const std::string& option = "") {
    std::vector<std::string> words = {cli, "search", database, text, "--format", "csv"};
    if (!option.empty()) words.push_back(option);
    return words;
  };
  // Warm, and check that the rare text is rare and the common one common.
  if (Run(search(kRareText)) != 1 || Run(search(kRareText, "--in-path")) != 1 || Run({"rg", "-j1", "-c", kRareText, paths}) != 1 ||
      Run(search(kCommonText)) != 0 ||
      Run({"plocate", "-d", plocateDb, "-c", kRareText}) != 1 || Run({"tar", "-tvf", (scanDir / "big.tar").string()}) != 0) {
    std::fprintf(stderr, "a warm-up run failed, or the rare text was found\n");
    return 1;
  }

  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  auto timed = [](benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(kRepetitions)->DisplayAggregatesOnly(true);
  };
  timed(benchmark::RegisterBenchmark("scan_tar", BM_Process,
                                     std::vector<std::string>{cli, "scan", newDatabase, scanDir.string(), "--label",
                                                              "NEW", "--no-progress"},
                                     0, newDatabase));
  timed(benchmark::RegisterBenchmark("gnu_tar_tvf", BM_Process,
                                     std::vector<std::string>{"tar", "-tvf", (scanDir / "big.tar").string()}, 0, ""));
  timed(benchmark::RegisterBenchmark("search_rare", BM_Process, search(kRareText), 1, ""));
  timed(benchmark::RegisterBenchmark("plocate_rare", BM_Process,
                                     std::vector<std::string>{"plocate", "-d", plocateDb, "-c", kRareText}, 1, ""));
  timed(benchmark::RegisterBenchmark("rg_one_thread_rare", BM_Process,
                                     std::vector<std::string>{"rg", "-j1", "-c", kRareText, paths}, 1, ""));
  timed(benchmark::RegisterBenchmark("search_rare_in_path", BM_Process, search(kRareText, "--in-path"), 1, ""));
  timed(benchmark::RegisterBenchmark("search_common_csv", BM_Process, search(kCommonText), 0, ""));
  timed(benchmark::RegisterBenchmark("search_common_csv_in_path", BM_Process, search(kCommonText, "--in-path"), 0,
                                     ""));
  timed(benchmark::RegisterBenchmark("rg_common_lines", BM_Process,
                                     std::vector<std::string>{"rg", "-i", kCommonText, paths}, 0, ""));
  bench_support::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("catalogue: %ld entries in %ld volumes of up to %ld; scan: a plain tar of %ld members; %u hardware "
              "threads\n",
              entries, (entries + kPerVolume - 1) / kPerVolume, kPerVolume, scanMembers,
              std::thread::hardware_concurrency());
  std::printf("measured: whole processes, spawned and waited for, standard output to /dev/null, files in the page "
              "cache; median of %d repetitions each, interleaved; the scan into a new database each time\n",
              kRepetitions);
  auto ratio = [&](const char* ours, const char* theirs, const char* target) {
    const double a = reporter.medians[ours], b = reporter.medians[theirs];
    std::printf("ratio %s / %s: %.3f (%.1f ms / %.1f ms; target %s)\n", ours, theirs, b > 0 ? a / b : 0.0, a, b,
                target);
  };
  ratio("scan_tar", "gnu_tar_tvf", "<= 1.5");
  ratio("search_rare", "plocate_rare", "<= 1");
  ratio("search_rare", "rg_one_thread_rare", "< 0.2");
  ratio("search_common_csv", "rg_common_lines", "<= 1");
  ratio("search_rare", "search_rare_in_path", "the name index against the scan of every path");
  ratio("search_common_csv", "search_common_csv_in_path", "the name index against the scan of every path");
  const double ours = static_cast<double>(fs::file_size(database)), theirs = static_cast<double>(fs::file_size(plocateDb));
  std::printf("size: database %.0f bytes, plocate's %.0f bytes: ratio %.2f (target <= 2)\n"
              "space by table and index (bytes):\n%s",
              ours, theirs, ours / theirs, space.c_str());
  std::error_code ignored;
  fs::remove_all(benchDir, ignored);
  return 0;
}
