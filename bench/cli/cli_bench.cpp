// zendril-cli timed as a whole process (spawned and waited for, reading its
// files included) on a catalogue of 64 tapes x 64 volumes x 3,850 entries
// (15.8 million entries, about 270 MB as a Tape Data File), each against a
// reference run the same way in the same run:
//
//   search: `zendril-cli search CAT.TP TEXT --format csv` for a rare text
//     (no name holds it, so every entry is tested), against `rg -c TEXT`
//     (all its threads) and `rg -j1 -c TEXT` over the same catalogue
//     exported as 64 tape listings (1.2 GB). Targets: below 1 against
//     `rg -c`, at most 1/4 against `rg -j1 -c`.
//   import: `zendril-cli import NEW.TP` of the 64 listings into a new
//     catalogue file (removed before each run, outside the time), against
//     `wc -l` over the same files. Target: at most 5.
//
// Every file is in the page cache (written just before, and read once before
// timing). Each benchmark runs in repetitions, in an interleaved order, and is
// judged by its median. Also measured, for information: a text with a few
// hundred hits, and a search by date alone with --limit.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/generated_catalogue.h"
#include "bench/support/median_reporter.h"
#include "catalogue/tables.h"
#include "catalogue_formats/listing_writer.h"
#include "catalogue_formats/tape_data_file.h"
#include "testing/process.h"

extern char** environ;

namespace {

constexpr int kTapes = 64;
constexpr int kVolumes = 64;
constexpr int kEntries = kMaxEntries;
constexpr long kAllEntries = static_cast<long>(kTapes) * kVolumes * kEntries;
constexpr int kRepetitions = 7;

// No name holds it, and it stands nowhere in the listings.
constexpr const char* kRareText = "THESIS";
constexpr const char* kFewHitsText = "MEMO13.";

const char* const kStems[] = {"LETTER",   "REPORT",  "BUDGET",  "INVOICE",  "MEMO",    "NOTES",   "SALES",
                              "CLIENT",   "ACCOUNT", "PROJECT", "SETUP",    "INSTALL", "README",  "CONFIG",
                              "AUTOEXEC", "COMMAND", "SYSTEM",  "WIN",      "USER",    "PROGMAN", "DRIVER",
                              "FONT",     "MOUSE",   "PRINTER", "BACKUP",   "DATA",    "INDEX",   "CHAPTER",
                              "DRAFT",    "FINAL",   "PLAN",    "SCHEDULE", "PAYMENT", "ORDER",   "STOCK",
                              "MAIL",     "GAME",    "SOUND",   "IMAGE",    "LOGO",    "LEDGER",  "MINUTES"};
const char* const kExtensions[] = {"TXT", "DOC", "EXE", "COM", "SYS", "DAT", "BAK", "INI", "DLL", "BAT",
                                   "WK1", "DBF", "XLS", "BMP", "HLP", "C",   "H",   "OBJ", "LIB", "PCX"};
const char* const kDirectories[] = {"DOS",    "WINDOWS", "SYSTEM", "DATA", "PROJECTS", "REPORTS",  "LETTERS",
                                    "BUDGET", "GAMES",   "UTILS",  "TEMP", "BACKUP",   "ACCOUNTS", "CLIENTS",
                                    "SOURCE", "DRIVERS", "FONTS",  "HELP", "MAIL",     "ARCHIVE",  "WORK"};

// Volumes numbered from 0; directory names as listed.
void BuildCatalogue() {
  generated_catalogue::BuildWeeklyBackups({kTapes, kVolumes, kEntries}, {kStems, kExtensions, kDirectories, false}, 0);
}

std::filesystem::path benchDir;
std::string cataloguePath, newCataloguePath;
std::vector<std::string> listingPaths;
std::uintmax_t listingBytes = 0, catalogueBytes = 0;

void WriteFiles() {
  cataloguePath = (benchDir / "CAT.TP").string();
  newCataloguePath = (benchDir / "NEW.TP").string();
  {
    std::ofstream out(cataloguePath, std::ios::binary);
    NoProgress progress;
    if (!WriteTapeData(out, progress)) std::exit(1);
  }
  catalogueBytes = std::filesystem::file_size(cataloguePath);
  for (int t = 0; t < kTapes; ++t) {
    char name[16];
    std::snprintf(name, sizeof name, "TAPE%02d.LST", t + 1);
    listingPaths.push_back((benchDir / name).string());
    std::ofstream out(listingPaths.back(), std::ios::binary);
    NoProgress progress;
    if (!WriteListing(tapeTable[t], out, progress)) std::exit(1);
    out.close();
    listingBytes += std::filesystem::file_size(listingPaths.back());
  }
}

// Runs `words` (the program found on PATH unless it holds a slash) with
// standard output to /dev/null; returns its exit status, -1 if it did not
// end normally.
int Run(const std::vector<std::string>& words) {
  test_support::ProcessOptions quiet;
  quiet.discardOutput = true;
  return test_support::RunProgram(words, quiet).status;
}

std::vector<std::string> WithListings(std::vector<std::string> words) {
  words.insert(words.end(), listingPaths.begin(), listingPaths.end());
  return words;
}

void BM_Process(benchmark::State& state, std::vector<std::string> words, int expected, bool newCatalogue) {
  for (auto _ : state) {
    if (newCatalogue) {
      state.PauseTiming();
      std::filesystem::remove(newCataloguePath);
      state.ResumeTiming();
    }
    if (Run(words) != expected) state.SkipWithError(("unexpected exit status from " + words[0]).c_str());
  }
  state.counters["entries/s"] =
      benchmark::Counter(static_cast<double>(kAllEntries), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

int main(int argc, char** argv) {
  // `cli_bench --write-only DIR`: writes the catalogue and the listings into DIR and ends, for a look by hand.
  const bool writeOnly = argc == 3 && std::strcmp(argv[1], "--write-only") == 0;
  benchDir = writeOnly ? std::filesystem::path(argv[2])
                       : std::filesystem::temp_directory_path() / ("cli_bench." + std::to_string(getpid()));
  std::filesystem::create_directories(benchDir);
  BuildCatalogue();
  WriteFiles();
  DeleteAllTapes();
  if (writeOnly) return 0;

  const std::string cli = ZENDRIL_CLI_PROGRAM;
  const auto search = [&](const char* text) {
    return std::vector<std::string>{cli, "search", cataloguePath, text, "--format", "csv"};
  };
  // Warm: every file into the page cache, and a check that the rare text is rare.
  if (Run(WithListings({"rg", "-c", kRareText})) != 1 || Run(search(kRareText)) != 1 ||
      Run(WithListings({"wc", "-l"})) != 0) {
    std::fprintf(stderr, "rg, wc or zendril-cli failed, or the rare text %s was found\n", kRareText);
    return 1;
  }

  // Random interleaving spreads a change in the machine's load over all sides.
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  auto timed = [](benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1)
        ->Repetitions(kRepetitions)
        ->DisplayAggregatesOnly(true);
  };
  timed(benchmark::RegisterBenchmark("cli_search_rare_text", BM_Process, search(kRareText), 1, false));
  timed(
      benchmark::RegisterBenchmark("rg_all_threads", BM_Process, WithListings({"rg", "-c", kRareText}), 1, false));
  timed(benchmark::RegisterBenchmark("rg_one_thread", BM_Process, WithListings({"rg", "-j1", "-c", kRareText}), 1,
                                     false));
  timed(benchmark::RegisterBenchmark("cli_search_few_hundred_hits", BM_Process, search(kFewHitsText), 0, false));
  timed(benchmark::RegisterBenchmark("cli_search_date_limit", BM_Process,
                                     std::vector<std::string>{cli, "search", cataloguePath, "--on", "06/15/1994",
                                                              "--limit", "1000", "--format", "csv"},
                                     0, false));
  timed(benchmark::RegisterBenchmark("cli_import", BM_Process,
                                     WithListings({cli, "import", newCataloguePath, "--no-progress"}), 0, true));
  timed(benchmark::RegisterBenchmark("wc_lines", BM_Process, WithListings({"wc", "-l"}), 0, false));
  bench_support::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const bool same =
      std::filesystem::exists(newCataloguePath) && std::filesystem::file_size(newCataloguePath) == catalogueBytes;
  std::printf(
      "catalogue: %d tapes x %d volumes x %d entries = %ld entries, %ju bytes; listings: %ju bytes in %d files; "
      "%u hardware threads\n",
      kTapes, kVolumes, kEntries, kAllEntries, catalogueBytes, listingBytes, kTapes,
      std::thread::hardware_concurrency());
  std::printf(
      "measured: whole processes, spawned and waited for, standard output to /dev/null, files in the page "
      "cache; median of %d repetitions each, interleaved\n",
      kRepetitions);
  auto ratio = [&](const char* ours, const char* theirs, const char* target) {
    const double a = reporter.medians[ours], b = reporter.medians[theirs];
    std::printf("ratio %s / %s: %.3f (%.1f ms / %.1f ms; target %s)\n", ours, theirs, b > 0 ? a / b : 0.0, a, b,
                target);
  };
  ratio("cli_search_rare_text", "rg_all_threads", "< 1");
  ratio("cli_search_rare_text", "rg_one_thread", "<= 0.25");
  ratio("cli_import", "wc_lines", "<= 5");
  if (!same) std::printf("the imported catalogue's size differs from the catalogue's\n");

  std::error_code ignored;
  std::filesystem::remove_all(benchDir, ignored);
  return 0;
}
