// zendril-cli timed as a whole process (spawned and waited for, reading its
// files included) on a catalogue of 64 tapes x 64 volumes x 3,850 entries
// (15.8 million entries, about 270 MB as a Tape Data File), each against a
// reference run the same way in the same run, over the same catalogue
// exported as 64 tape listings (1.2 GB):
//
//   rare text (no name holds it, so every entry is tested), CSV output,
//     against `rg -c TEXT`, in each state of the page cache:
//       written:   both sides' files as they were written just before;
//       read back: both sides' files dropped from the cache, then read back
//                  whole (the usual state, after other work);
//       cold:      both sides' files dropped from the cache before each run.
//     Target: below 1 in every state.
//   one core: the rare text, both sides pinned to one processor with
//     taskset, against `rg -j1 -c`, read back. Target: at most 0.5.
//   common text (a few hundred thousand hits) as CSV and as the search dump,
//     against `rg TEXT` printing its matching lines, read back, each
//     writing to a new file. Targets: CSV at most 1, the dump at most 2.
//     Beside them the floor: `dd` copying the same output bytes (made once
//     before) from the cache into a new file.
//   import of the 64 listings into a new catalogue, and of one, against
//     `wc -l` over the same files, read back. Targets: at most 3 and 4.
//
// Each benchmark's name says its state. Within a state each runs in
// repetitions and is judged by its median; the states follow one another
// (written, read back, cold), so their benchmarks are not interleaved.
// The common text is then timed again in interleaved rounds, read back:
// each round runs every side once, in turn, so that a change in the
// machine's load falls on all of them alike, and each ratio is the median
// of the rounds' ratios.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/generated_catalogue.h"
#include "bench/support/median_reporter.h"
#include "catalogue/tables.h"
#include "catalogue_formats/listing_writer.h"
#include "catalogue_formats/tape_data_file.h"
#include "testing/process.h"

namespace {

constexpr int kTapes = 64;
constexpr int kVolumes = 64;
constexpr int kEntries = kMaxEntries;
constexpr long kAllEntries = static_cast<long>(kTapes) * kVolumes * kEntries;
constexpr int kRepetitions = 7;

// No name holds it, and it stands nowhere in the listings.
constexpr const char* kRareText = "THESIS";
constexpr const char* kFewHitsText = "MEMO13.";
// Some hundred thousand names hold it (COMMAND, .COM).
constexpr const char* kCommonText = "COM";

// Volumes numbered from 0; directory names as listed.
void BuildCatalogue() {
  generated_catalogue::BuildWeeklyBackups({kTapes, kVolumes, kEntries}, generated_catalogue::kCommandLineNames, 0);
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
// standard output to /dev/null, or to a new file `output`; returns its exit
// status, -1 if it did not end normally.
int Run(const std::vector<std::string>& words, const std::string& output = {}) {
  test_support::ProcessOptions options;
  if (output.empty())
    options.discardOutput = true;
  else
    options.outputFile = output;
  return test_support::RunProgram(words, options).status;
}

std::vector<std::string> WithListings(std::vector<std::string> words) {
  words.insert(words.end(), listingPaths.begin(), listingPaths.end());
  return words;
}

// Both sides' files: the catalogue and the listings.
std::vector<std::string> AllFiles() {
  std::vector<std::string> files = listingPaths;
  files.push_back(cataloguePath);
  return files;
}

// Takes `path` out of the page cache (written back first, as only clean
// pages can be dropped).
void Drop(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return;
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

void ReadBack(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return;
  std::vector<char> piece(std::size_t{1} << 20);
  while (::read(fd, piece.data(), piece.size()) > 0) {
  }
  ::close(fd);
}

enum class CacheState { kWritten, kReadBack, kCold };

// `removed` is taken away before each run, outside the time; `output`, when
// given, receives standard output as a new file.
void BM_Process(benchmark::State& state, std::vector<std::string> words, int expected, CacheState cache,
                std::string removed, std::string output) {
  for (auto _ : state) {
    if (cache == CacheState::kCold || !removed.empty() || !output.empty()) {
      state.PauseTiming();
      if (!removed.empty()) std::filesystem::remove(removed);
      if (!output.empty()) std::filesystem::remove(output);
      if (cache == CacheState::kCold)
        for (const std::string& path : AllFiles()) Drop(path);
      state.ResumeTiming();
    }
    if (Run(words, output) != expected)
      state.SkipWithError(("unexpected exit status from " + words[0]).c_str());
  }
  state.counters["entries/s"] =
      benchmark::Counter(static_cast<double>(kAllEntries), benchmark::Counter::kIsIterationInvariantRate);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

// Runs each of `sides` once a round, in turn, for `rounds` rounds, writing
// to a new file `output`, and prints each side's median time, then the
// median ratio of each pair in `ratios` (ours, anchor).
void RunInterleaved(const std::vector<std::pair<std::string, std::vector<std::string>>>& sides,
                    const std::vector<std::pair<std::string, std::string>>& ratios, const std::string& output,
                    int rounds) {
  std::map<std::string, std::vector<double>> times;
  for (int round = 0; round < rounds; ++round)
    for (const auto& [name, words] : sides) {
      std::filesystem::remove(output);
      const auto start = std::chrono::steady_clock::now();
      const int status = Run(words, output);
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      if (status != 0) std::fprintf(stderr, "%s ended with %d\n", name.c_str(), status);
      times[name].push_back(ms);
    }
  std::filesystem::remove(output);
  for (const auto& [name, words] : sides)
    std::printf("interleaved %s: median %.1f ms, min %.1f ms\n", name.c_str(), Median(times[name]),
                *std::min_element(times[name].begin(), times[name].end()));
  for (const auto& [ours, anchor] : ratios) {
    std::vector<double> each;
    for (int round = 0; round < rounds; ++round)
      each.push_back(times[ours][static_cast<std::size_t>(round)] / times[anchor][static_cast<std::size_t>(round)]);
    std::printf("interleaved ratio %s / %s: %.3f (median of the rounds' ratios)\n", ours.c_str(), anchor.c_str(),
                Median(each));
  }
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
  const auto search = [&](const char* text, const char* format) {
    return std::vector<std::string>{cli, "search", cataloguePath, text, "--format", format};
  };
  // A check that the rare text is rare and the common one common.
  if (Run(WithListings({"rg", "-c", kRareText})) != 1 ||
      Run(search(kRareText, "csv")) != 1 ||
      Run(search(kCommonText, "csv")) != 0 ||
      Run(WithListings({"wc", "-l"})) != 0) {
    std::fprintf(stderr, "rg, wc or zendril-cli failed, or the rare text %s was found\n", kRareText);
    return 1;
  }
  // Both sides on the same one processor: the first this process may use.
  cpu_set_t allowed;
  int core = 0;
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0)
    while (core < CPU_SETSIZE && !CPU_ISSET(core, &allowed)) ++core;
  const auto pinned = [&](std::vector<std::string> words) {
    words.insert(words.begin(), {"taskset", "-c", std::to_string(core)});
    return words;
  };

  // The machine's load beside the figures: other work on it slows both
  // sides, and the side with more threads to keep in step the more.
  const auto load = [] {
    double average[3] = {0, 0, 0};
    return ::getloadavg(average, 3) > 0 ? average[0] : -1.0;
  };
  const double loadBefore = load();
  benchmark::Initialize(&argc, argv);
  auto timed = [](benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1)
        ->Repetitions(kRepetitions)
        ->DisplayAggregatesOnly(true);
  };
  bench_support::MedianReporter reporter;
  const std::string single = listingPaths.front(), singleCatalogue = (benchDir / "ONE.TP").string();
  auto run = [&](CacheState cache) {
    const char* name = cache == CacheState::kWritten ? "written" : cache == CacheState::kReadBack ? "read_back" : "cold";
    auto add = [&](const std::string& what, std::vector<std::string> words, int expected, std::string removed = {},
                   std::string output = {}) {
      timed(benchmark::RegisterBenchmark((what + "/" + name).c_str(), BM_Process, words, expected, cache, removed,
                                         output));
    };
    // Many hits are written to a file, as a user keeps them: rg treats
    // /dev/null as --quiet and stops at each file's first match.
    const std::string hitsFile = (benchDir / "HITS.TXT").string();
    const std::string csvBytes = (benchDir / "HITS.CSV").string(), dumpBytes = (benchDir / "HITS.DUMP").string();
    add("cli_rare_text", search(kRareText, "csv"), 1);
    add("rg_rare_text", WithListings({"rg", "-c", kRareText}), 1);
    if (cache == CacheState::kReadBack) {
      add("cli_rare_text_one_core", pinned(search(kRareText, "csv")), 1);
      add("rg_rare_text_one_core", pinned(WithListings({"rg", "-j1", "-c", kRareText})), 1);
      add("cli_common_text_csv", search(kCommonText, "csv"), 0, {}, hitsFile);
      add("cli_common_text_dump", {cli, "search", cataloguePath, kCommonText}, 0, {}, hitsFile);
      add("rg_common_text_lines", WithListings({"rg", kCommonText}), 0, {}, hitsFile);
      if (Run(search(kCommonText, "csv"), csvBytes) == 0 &&
          Run({cli, "search", cataloguePath, kCommonText}, dumpBytes) == 0) {
        add("dd_common_text_csv_bytes", {"dd", "if=" + csvBytes, "bs=2M", "status=none"}, 0, {}, hitsFile);
        add("dd_common_text_dump_bytes", {"dd", "if=" + dumpBytes, "bs=2M", "status=none"}, 0, {}, hitsFile);
      }
      add("cli_few_hundred_hits", search(kFewHitsText, "csv"), 0);
      add("cli_date_limit", {cli, "search", cataloguePath, "--on", "06/15/1994", "--limit", "1000", "--format", "csv"}, 0);
      add("cli_import_64", WithListings({cli, "import", newCataloguePath, "--no-progress"}), 0, newCataloguePath);
      add("wc_lines_64", WithListings({"wc", "-l"}), 0);
      add("cli_import_one", {cli, "import", singleCatalogue, single, "--no-progress"}, 0, singleCatalogue);
      add("wc_lines_one", {"wc", "-l", single}, 0);
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::ClearRegisteredBenchmarks();
  };
  // Written: the files as WriteFiles left them.
  run(CacheState::kWritten);
  for (const std::string& path : AllFiles()) Drop(path);
  for (const std::string& path : AllFiles()) ReadBack(path);
  run(CacheState::kReadBack);
  run(CacheState::kCold);
  benchmark::Shutdown();

  // The common text in interleaved rounds, the files read back again (the
  // cold runs dropped them).
  for (const std::string& path : AllFiles()) ReadBack(path);
  const std::string hitsFile = (benchDir / "HITS.TXT").string();
  const std::string csvBytes = (benchDir / "HITS.CSV").string(), dumpBytes = (benchDir / "HITS.DUMP").string();
  const double loadInterleaved = load();
  if (std::filesystem::exists(csvBytes) && std::filesystem::exists(dumpBytes)) {
    RunInterleaved({{"cli_common_text_csv", search(kCommonText, "csv")},
                    {"dd_common_text_csv_bytes", {"dd", "if=" + csvBytes, "bs=2M", "status=none"}},
                    {"cli_common_text_dump", {cli, "search", cataloguePath, kCommonText}},
                    {"dd_common_text_dump_bytes", {"dd", "if=" + dumpBytes, "bs=2M", "status=none"}},
                    {"rg_common_text_lines", WithListings({"rg", kCommonText})}},
                   {{"cli_common_text_csv", "rg_common_text_lines"},
                    {"cli_common_text_dump", "rg_common_text_lines"},
                    {"cli_common_text_csv", "dd_common_text_csv_bytes"},
                    {"cli_common_text_dump", "dd_common_text_dump_bytes"}},
                   hitsFile, 15);
    std::printf("interleaved: 15 rounds, load average %.2f at the start, %.2f at the end\n", loadInterleaved, load());
  }

  const bool same =
      std::filesystem::exists(newCataloguePath) && std::filesystem::file_size(newCataloguePath) == catalogueBytes;
  std::printf(
      "catalogue: %d tapes x %d volumes x %d entries = %ld entries, %ju bytes; listings: %ju bytes in %d files; "
      "%u hardware threads, both sides pinned to processor %d for one core\n",
      kTapes, kVolumes, kEntries, kAllEntries, catalogueBytes, listingBytes, kTapes,
      std::thread::hardware_concurrency(), core);
  std::printf(
      "measured: whole processes, spawned and waited for, standard output to /dev/null (the common text: to a "
      "new file, removed before each run); median of %d repetitions "
      "each; the page cache's state in each name (written, read_back, cold: see the head of cli_bench.cpp)\n",
      kRepetitions);
  auto ratio = [&](const std::string& ours, const std::string& theirs, const char* target) {
    const double a = reporter.medians[ours], b = reporter.medians[theirs];
    std::printf("ratio %s / %s: %.3f (%.1f ms / %.1f ms; target %s)\n", ours.c_str(), theirs.c_str(),
                b > 0 ? a / b : 0.0, a, b, target);
  };
  for (const char* state : {"written", "read_back", "cold"})
    ratio(std::string("cli_rare_text/") + state, std::string("rg_rare_text/") + state, "< 1");
  ratio("cli_rare_text_one_core/read_back", "rg_rare_text_one_core/read_back", "<= 0.5");
  ratio("cli_common_text_csv/read_back", "rg_common_text_lines/read_back", "<= 1");
  ratio("cli_common_text_dump/read_back", "rg_common_text_lines/read_back", "<= 2");
  ratio("cli_common_text_csv/read_back", "dd_common_text_csv_bytes/read_back", "the floor: writing its bytes");
  ratio("cli_common_text_dump/read_back", "dd_common_text_dump_bytes/read_back", "the floor: writing its bytes");
  ratio("cli_import_64/read_back", "wc_lines_64/read_back", "<= 3");
  ratio("cli_import_one/read_back", "wc_lines_one/read_back", "<= 4");
  if (!same) std::printf("the imported catalogue's size differs from the catalogue's\n");
  std::printf("load average (1 minute): %.2f at the start, %.2f at the end\n", loadBefore, load());

  std::error_code ignored;
  std::filesystem::remove_all(benchDir, ignored);
  return 0;
}
