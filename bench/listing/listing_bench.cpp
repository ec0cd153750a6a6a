// Import and export of the largest listing a tape can hold: 256 volumes of
// 3,850 entries (about 75 MB), each against a reference in the same run.
//
// Ratios printed at the end (targets):
//   import (read the file, count, fill, pack) / `wc -l` of the file <= 5;
//   export (format and write the listing) / writing the same bytes <= 3.
// Also the import's peak memory above its baseline over the file's size.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/entry_packing.h"
#include "catalogue/tables.h"
#include "catalogue_files/listing_reader.h"
#include "catalogue_files/listing_writer.h"

extern char** environ;

namespace {

constexpr int kVolumes = kMaxVolumes;
constexpr int kEntries = kMaxEntries;

std::filesystem::path benchDir;
std::string listingPath;
std::string listingBytes;  // the file's contents, for the write reference

// A full tape at index 0 of the catalogue: a tree of directories of up to
// five levels, files of every size class, dates across the packable years.
void BuildFullTape() {
  ResizeTapeTable(1);
  TapeRecord& tape = tapeTable[0];
  std::strcpy(tape.label, "FULL TAPE");
  tape.bytesFree = 123456789;
  tape.bytesUsed = 4000000000u;
  GrowVolumeTable(tape, kVolumes);
  tape.volumeCount = kVolumes;
  VolumeRecord* volumes = tape.volumes;
  for (int v = 0; v < kVolumes; ++v) {
    VolumeRecord& volume = volumes[v];
    volume.number = static_cast<std::int16_t>(v + 1);
    std::snprintf(volume.title, sizeof volume.title, "Backup set %d of the full tape", v + 1);
    std::strcpy(volume.createdDate, "01-15-96");
    std::strcpy(volume.createdTime, "12:34:56");
    std::strcpy(volume.version, "2.0");
    volume.size = 1000000u * static_cast<unsigned>(v + 1);
    CreateEntryTable(volume, kEntries);
    volume.entryCount = kEntries;
    DirFileRecord* entries = volume.entries;
    for (int i = 0; i < kEntries; ++i) {
      DirFileFields f{};
      f.isDir = i % 10 == 0;
      f.level = static_cast<std::uint8_t>(1 + (i / 10) % 5 + (f.isDir ? 0 : 1));
      char name[16];
      std::snprintf(name, sizeof name, "F%06d.DAT", i);
      std::memset(f.name, ' ', sizeof f.name);
      std::memcpy(f.name, name, std::strlen(name));
      f.month = static_cast<std::uint8_t>(1 + i % 12);
      f.day = static_cast<std::uint8_t>(1 + i % 28);
      f.year = static_cast<std::uint8_t>(50 + i % 64);
      f.hour = static_cast<std::uint8_t>(1 + i % 12);
      f.minute = static_cast<std::uint8_t>(i % 60);
      f.isAm = i % 2;
      f.size = f.isDir ? 0 : static_cast<std::uint32_t>(i) * 104729u;
      PackEntry(f, entries[i]);
    }
  }
  tapeCount = 1;
}

long PeakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

bool ImportOnce(const std::string& path) {
  std::string error;
  std::FILE* file = OpenListingFile(path, error);
  if (file == nullptr) return false;
  ListingText text(file);
  NoProgress progress;
  const bool imported = ImportListing(text, progress) == 0;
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
long ImportPeakKb(const char* self) {
  const std::string command = std::string(self) + " --peak-memory " + listingPath;
  std::FILE* pipe = popen(command.c_str(), "r");
  long kb = -1;
  if (pipe == nullptr || std::fscanf(pipe, "%ld", &kb) != 1) kb = -1;
  if (pipe != nullptr) pclose(pipe);
  return kb;
}

void BM_Import(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    DeleteAllTapes();
    state.ResumeTiming();
    if (!ImportOnce(listingPath) || tapeCount != 1) state.SkipWithError("import failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * listingBytes.size()));
}

// The reference: `wc -l` counting the lines of the same file, as a child.
void BM_WcLines(benchmark::State& state) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::string program = "wc", option = "-l";
  char* argv[] = {program.data(), option.data(), listingPath.data(), nullptr};
  for (auto _ : state) {
    pid_t child = 0;
    int status = 0;
    if (posix_spawnp(&child, "wc", &actions, nullptr, argv, environ) != 0 ||
        waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("wc -l failed");
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * listingBytes.size()));
}

void BM_Export(benchmark::State& state) {
  const std::string target = (benchDir / "EXPORT.LST").string();
  if (tapeCount != 1) state.SkipWithError("no tape to export");
  for (auto _ : state) {
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    NoProgress progress;
    if (!WriteListing(tapeTable[0], out, progress)) state.SkipWithError("export failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * listingBytes.size()));
}

// The reference: the same bytes, already in memory, written to a file.
void BM_PlainWrite(benchmark::State& state) {
  const std::string target = (benchDir / "PLAIN.LST").string();
  for (auto _ : state) {
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(listingBytes.data(), static_cast<std::streamsize>(listingBytes.size()));
    out.flush();
    if (!out) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * listingBytes.size()));
}

// The machine may be shared: each is measured in five repetitions and judged
// by its fastest, the one least disturbed.
double Fastest(const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); }

#define LISTING_BENCHMARK(name)                                                                   \
  BENCHMARK(name)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics( \
      "min", Fastest)

LISTING_BENCHMARK(BM_WcLines);
LISTING_BENCHMARK(BM_Import);
LISTING_BENCHMARK(BM_PlainWrite);
LISTING_BENCHMARK(BM_Export);

// Keeps the fastest repetition of each benchmark for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min")
        times[run.run_name.function_name] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--peak-memory") == 0) return PeakMemoryChild(argv[2]);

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
  const long peakKb = ImportPeakKb(argv[0]);

  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  auto ratio = [&](const char* ours, const char* reference) {
    const double a = reporter.times[ours], b = reporter.times[reference];
    return b > 0 ? a / b : 0.0;
  };
  std::printf("listing: %zu bytes (%d volumes x %d entries, written by the export)\n", listingBytes.size(),
              kVolumes, kEntries);
  std::printf("ratio import/wc_l:         %.3f (target <= 5; fastest of 5 repetitions each)\n",
              ratio("BM_Import", "BM_WcLines"));
  std::printf("ratio export/plain_write:  %.3f (target <= 3; fastest of 5 repetitions each)\n",
              ratio("BM_Export", "BM_PlainWrite"));
  std::printf("import peak memory above its baseline: %ld KB (%.3f x the file's size; the tables "
              "alone take %zu KB)\n",
              peakKb, peakKb * 1024.0 / static_cast<double>(listingBytes.size()),
              static_cast<std::size_t>(kVolumes) * kEntries * sizeof(DirFileRecord) / 1024);

  DeleteAllTapes();
  std::error_code ignored;
  std::filesystem::remove_all(benchDir, ignored);
  return 0;
}
