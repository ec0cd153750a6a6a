// Import and export of the largest listing a tape can hold: 256 volumes of
// 3,850 entries (about 75 MB), each against a reference timed the same way in
// the same run.
//
// Ratios printed at the end (targets):
//   import / `wc -l` of the same file <= 5: both as whole processes, a fresh
//   one for each measurement (the import is this program run with --import,
//   which reads the file into an empty catalogue as Open does);
//   export / writing the same bytes <= 3: both in this process, each
//   measurement into a new file.
// Also the import's peak memory above its baseline over the file's size.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/generated_catalogue.h"
#include "catalogue/entry_packing.h"
#include "catalogue/tables.h"
#include "catalogue_formats/listing_reader.h"
#include "catalogue_formats/listing_writer.h"
#include "testing/process.h"

extern char** environ;

namespace {

constexpr int kVolumes = kMaxVolumes;
constexpr int kEntries = kMaxEntries;
constexpr int kRepetitions = 7;
constexpr int kIterations = 5;

std::string selfPath;
std::filesystem::path benchDir;
std::string listingPath;
std::string listingBytes;  // the file's contents, for the write reference
int fileSerial = 0;        // names the new files of the export and the write

// A full tape at index 0 of the catalogue: a tree of directories of up to
// five levels, files of every size class, dates across the packable years.
void BuildFullTape() {
  generated_catalogue::Build(
      {1, kVolumes, kEntries},
      [](TapeRecord& tape, int) {
        std::strcpy(tape.label, "FULL TAPE");
        tape.bytesFree = 123456789;
        tape.bytesUsed = 4000000000u;
      },
      [](VolumeRecord& volume, int, int v) {
        volume.number = static_cast<std::int16_t>(v + 1);
        std::snprintf(volume.title, sizeof volume.title, "Backup set %d of the full tape", v + 1);
        std::strcpy(volume.createdDate, "01-15-96");
        std::strcpy(volume.createdTime, "12:34:56");
        std::strcpy(volume.version, "2.0");
        volume.size = 1000000u * static_cast<unsigned>(v + 1);
        DirFileRecord* entries = volume.entries;
        for (int i = 0; i < kEntries; ++i) {
          const bool isDir = i % 10 == 0;
          char name[16];
          std::snprintf(name, sizeof name, "F%06d.DAT", i);
          DirFileFields f = generated_catalogue::Named(name, 1 + (i / 10) % 5 + (isDir ? 0 : 1), isDir);
          f.month = static_cast<std::uint8_t>(1 + i % 12);
          f.day = static_cast<std::uint8_t>(1 + i % 28);
          f.year = static_cast<std::uint8_t>(50 + i % 64);
          f.hour = static_cast<std::uint8_t>(1 + i % 12);
          f.minute = static_cast<std::uint8_t>(i % 60);
          f.isAm = i % 2;
          f.size = isDir ? 0 : static_cast<std::uint32_t>(i) * 104729u;
          PackEntry(f, entries[i]);
        }
      });
}

long PeakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Reads the listing at `path` as Open does: the known-listing test, then the
// import from the start.
bool ImportOnce(const std::string& path) {
  std::string error;
  std::FILE* file = OpenListingFile(path, error);
  if (file == nullptr) return false;
  ListingText text(file);
  NoProgress progress;
  bool imported = IsTapeListing(text);
  text.Rewind();
  imported = imported && ImportListing(text, progress).read() && tapeCount == 1;
  std::fclose(file);
  return imported;
}

// Run as `listing_bench --peak-memory FILE`: imports FILE once and prints the
// peak memory above what the process had before, in KB.
int PeakMemoryChild(const std::string& path) {
  const long baselineKb = PeakRssKb();
  if (!ImportOnce(path)) return 1;
  std::printf("%ld\n", PeakRssKb() - baselineKb);
  return 0;
}

// The import's peak memory, measured in a fresh process of this program.
long ImportPeakKb() {
  const std::string command = selfPath + " --peak-memory " + listingPath;
  std::FILE* pipe = popen(command.c_str(), "r");
  long kb = -1;
  if (pipe == nullptr || std::fscanf(pipe, "%ld", &kb) != 1) kb = -1;
  if (pipe != nullptr) pclose(pipe);
  return kb;
}

// Runs `argv` (looked up on PATH) with its output thrown away; the wall-clock
// seconds from its start to its exit, or a negative value when it failed.
double RunChild(const std::vector<std::string>& argv) {
  test_support::ProcessOptions quiet;
  quiet.discardOutput = true;
  const test_support::ProcessResult run = test_support::RunProgram(argv, quiet);
  return run.status == 0 ? run.seconds : -1;
}

void TimeChild(benchmark::State& state, const std::vector<std::string>& argv) {
  for (auto _ : state) {
    const double seconds = RunChild(argv);
    if (seconds < 0) {
      state.SkipWithError((argv[0] + " failed").c_str());
      break;
    }
    state.SetIterationTime(seconds);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * listingBytes.size()));
}

// Run as `listing_bench --import FILE`: a fresh process whose catalogue is
// empty, as at the start of Zendril, reads FILE into it and exits.
void BM_Import(benchmark::State& state) { TimeChild(state, {selfPath, "--import", listingPath}); }

// The reference: `wc -l` counting the lines of the same file.
void BM_WcLines(benchmark::State& state) { TimeChild(state, {"wc", "-l", listingPath}); }

// Times `write` into a file that did not exist, from its creation to its
// close (no sync: both sides leave the writing back to the system), and
// removes the file before the next measurement.
template <typename Write>
void TimeNewFile(benchmark::State& state, const char* stem, Write write) {
  for (auto _ : state) {
    const std::string target = (benchDir / (stem + std::to_string(++fileSerial) + ".LST")).string();
    const auto start = std::chrono::steady_clock::now();
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    const bool written = write(out);
    out.close();
    const auto end = std::chrono::steady_clock::now();
    if (!written || !out) state.SkipWithError("write failed");
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    std::filesystem::remove(target);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * listingBytes.size()));
}

void BM_Export(benchmark::State& state) {
  if (tapeCount != 1) state.SkipWithError("no tape to export");
  TimeNewFile(state, "EXPORT", [](std::ofstream& out) {
    NoProgress progress;
    return WriteListing(tapeTable[0], out, progress);
  });
}

// The reference: the same bytes, already in memory, written to a new file.
void BM_PlainWrite(benchmark::State& state) {
  TimeNewFile(state, "PLAIN", [](std::ofstream& out) {
    out.write(listingBytes.data(), static_cast<std::streamsize>(listingBytes.size()));
    return static_cast<bool>(out);
  });
}

#define LISTING_BENCHMARK(name)                                                              \
  BENCHMARK(name)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kIterations)   \
      ->Repetitions(kRepetitions)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest)

// The fastest repetition: the one least disturbed on a shared machine.
double Fastest(const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); }

LISTING_BENCHMARK(BM_WcLines);
LISTING_BENCHMARK(BM_Import);
LISTING_BENCHMARK(BM_PlainWrite);
LISTING_BENCHMARK(BM_Export);

// Keeps the fastest and the median repetition of each benchmark.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate)
        times[run.run_name.function_name + "/" + run.aggregate_name] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  selfPath = std::filesystem::absolute(argv[0]).string();
  if (argc == 3 && std::strcmp(argv[1], "--peak-memory") == 0) return PeakMemoryChild(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--import") == 0) return ImportOnce(argv[2]) ? 0 : 1;

  benchDir = std::filesystem::temp_directory_path() / ("listing_bench." + std::to_string(getpid()));
  std::filesystem::create_directories(benchDir);
  listingPath = (benchDir / "FULL.LST").string();

  BuildFullTape();
  {
    std::ostringstream text;
    NoProgress progress;
    WriteListing(tapeTable[0], text, progress);
    listingBytes = text.str();
    std::ofstream(listingPath, std::ios::binary) << listingBytes;
  }
  const long peakKb = ImportPeakKb();

  // The repetitions of the four benchmarks run in a random order, so that a
  // change in the machine's load falls on both sides of a ratio alike.
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  auto ratio = [&](const char* ours, const char* reference, const char* statistic) {
    const double a = reporter.times[std::string(ours) + "/" + statistic];
    const double b = reporter.times[std::string(reference) + "/" + statistic];
    return b > 0 ? a / b : 0.0;
  };
  std::printf("listing: %zu bytes (%d volumes x %d entries, written by the export)\n", listingBytes.size(),
              kVolumes, kEntries);
  std::printf("measured: %d repetitions of %d iterations each, the repetitions of all four in a random order; "
              "wall-clock time; the file in the page cache (warm), written just before\n",
              kRepetitions, kIterations);
  std::printf("  import and wc -l: each iteration a fresh process from start to exit, on the same file\n");
  std::printf("  export and plain write: in this process, each iteration into a new file, from its creation "
              "to its close (no sync)\n");
  std::printf("  the import packs entries and the export formats volumes on other threads (%u hardware threads "
              "here); wc -l and the plain write use one\n",
              std::thread::hardware_concurrency());
  std::printf("ratio import/wc_l:         min %.3f, median %.3f (target <= 5; of the repetitions' means)\n",
              ratio("BM_Import", "BM_WcLines", "min"), ratio("BM_Import", "BM_WcLines", "median"));
  std::printf("ratio export/plain_write:  min %.3f, median %.3f (target <= 3; of the repetitions' means)\n",
              ratio("BM_Export", "BM_PlainWrite", "min"), ratio("BM_Export", "BM_PlainWrite", "median"));
  std::printf("import peak memory above its baseline: %ld KB (%.3f x the file's size; the tables "
              "alone take %zu KB; one import in a fresh process)\n",
              peakKb, peakKb * 1024.0 / static_cast<double>(listingBytes.size()),
              static_cast<std::size_t>(kVolumes) * kEntries * sizeof(DirFileRecord) / 1024);

  DeleteAllTapes();
  std::error_code ignored;
  std::filesystem::remove_all(benchDir, ignored);
  return 0;
}
