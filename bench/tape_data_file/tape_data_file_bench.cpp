// Reading and saving a catalogue of 64 tapes x 64 volumes x 3,850 entries
// (about 270 MB), each against plain file I/O of the same number of bytes
// in the same run, and the reader's peak memory over the file's size.
//
// Ratios printed at the end (targets): read / plain read <= 1.5,
// save / plain write <= 1.5 (both through the same synced replacing file),
// reader peak RSS above its baseline / file size <= 1.15.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/tables.h"
#include "catalogue_formats/tape_data_file.h"
#include "platform/files/replacing_file.h"

namespace {

constexpr int kTapes = 64;
constexpr int kVolumes = 64;
constexpr int kEntries = kMaxEntries;

std::filesystem::path benchDir;
std::string dataPath;
std::uint64_t fileBytes = 0;

// Streams the file straight from the layout, so that building it costs no
// memory that the peak measurement would see.
void GenerateFile(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  WriteTapeCount(out, kTapes);
  std::vector<DirFileRecord> entries(kEntries);
  unsigned char* entryBytes = reinterpret_cast<unsigned char*>(entries.data());
  for (std::size_t i = 0; i < kEntryBytes * kEntries; ++i) entryBytes[i] = static_cast<unsigned char>(i * 7 + 3);
  std::vector<VolumeRecord> volumes(kVolumes);
  NoProgress progress;
  for (int t = 0; t < kTapes; ++t) {
    TapeRecord tape{};
    std::snprintf(tape.label, sizeof tape.label, "TAPE %d", t);
    tape.volumeCount = kVolumes;
    tape.volumes = volumes.data();
    for (int v = 0; v < kVolumes; ++v) {
      VolumeRecord& volume = volumes[static_cast<std::size_t>(v)];
      volume = VolumeRecord{};
      std::snprintf(volume.title, sizeof volume.title, "VOLUME %d OF TAPE %d", v, t);
      volume.entryCount = kEntries;
      volume.entries = entries.data();
    }
    WriteTape(out, tape, progress);
  }
  if (!out.flush()) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

long PeakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

bool ReadCatalogue() {
  std::ifstream in(dataPath, std::ios::binary);
  NoProgress progress;
  return ReadTapeData(in, progress).status == ReadStatus::kRead;
}

void BM_ReadTapeData(benchmark::State& state) {
  for (auto _ : state) {
    DeleteAllTapes();
    if (!ReadCatalogue() || tapeCount != kTapes) state.SkipWithError("read failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileBytes));
}

// The reference: the file's bytes read into newly allocated memory, as any
// reader must (uninitialised, so that only the read fills it).
void BM_PlainRead(benchmark::State& state) {
  for (auto _ : state) {
    std::ifstream in(dataPath, std::ios::binary);
    std::unique_ptr<char[]> bytes(new char[fileBytes]);
    in.read(bytes.get(), static_cast<std::streamsize>(fileBytes));
    if (static_cast<std::uint64_t>(in.gcount()) != fileBytes) state.SkipWithError("short read");
    benchmark::DoNotOptimize(bytes.get());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileBytes));
}

// For information: the bytes read again and again into one buffer whose
// pages are already in memory, so that only the copying is timed.
void BM_PlainReadWarmBuffer(benchmark::State& state) {
  std::unique_ptr<char[]> bytes(new char[fileBytes]);
  std::memset(bytes.get(), 0, fileBytes);
  for (auto _ : state) {
    std::ifstream in(dataPath, std::ios::binary);
    in.read(bytes.get(), static_cast<std::streamsize>(fileBytes));
    if (static_cast<std::uint64_t>(in.gcount()) != fileBytes) state.SkipWithError("short read");
    benchmark::DoNotOptimize(bytes.get());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileBytes));
}

void BM_SaveTapeData(benchmark::State& state) {
  const std::string target = (benchDir / "SAVED.TP").string();
  for (auto _ : state) {
    ReplacingFile file(target);
    std::string error;
    NoProgress progress;
    if (!file.Open(&error) || !WriteTapeData(file.stream(), progress) || !file.Commit(&error)) {
      state.SkipWithError("save failed");
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileBytes));
}

// The reference: the file's own bytes, held in memory in one block as a
// save holds them in its tables, written through the same replacing file
// (so flushed and synced alike) in 1 MB pieces.
void BM_PlainWrite(benchmark::State& state) {
  const std::string target = (benchDir / "PLAIN.BIN").string();
  std::unique_ptr<char[]> bytes(new char[fileBytes]);
  {
    std::ifstream in(dataPath, std::ios::binary);
    in.read(bytes.get(), static_cast<std::streamsize>(fileBytes));
  }
  constexpr std::uint64_t kPiece = 1 << 20;
  for (auto _ : state) {
    ReplacingFile file(target);
    std::string error;
    if (!file.Open(&error)) state.SkipWithError("open failed");
    for (std::uint64_t at = 0; at < fileBytes; at += kPiece) {
      const std::uint64_t n = std::min<std::uint64_t>(fileBytes - at, kPiece);
      file.stream().write(bytes.get() + at, static_cast<std::streamsize>(n));
    }
    if (!file.Commit(&error)) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileBytes));
}

BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlainReadWarmBuffer)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReadTapeData)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveTapeData)->Unit(benchmark::kMillisecond)->Iterations(3);

// Keeps each benchmark's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) times[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchDir = std::filesystem::temp_directory_path() /
             ("tape_data_file_bench." + std::to_string(std::hash<std::string>{}(argv[0]) % 100000));
  std::filesystem::create_directories(benchDir);
  dataPath = (benchDir / "FULL.TP").string();
  GenerateFile(dataPath);
  fileBytes = std::filesystem::file_size(dataPath);
  if (fileBytes != TapeDataFileSize(kTapes, kTapes * kVolumes, std::uint64_t{kTapes} * kVolumes * kEntries)) {
    std::fprintf(stderr, "unexpected file size %llu\n", static_cast<unsigned long long>(fileBytes));
    return 1;
  }

  // Peak memory of one read, before anything else of size has been touched.
  const long baselineKb = PeakRssKb();
  if (!ReadCatalogue()) {
    std::fprintf(stderr, "cannot read %s\n", dataPath.c_str());
    return 1;
  }
  const long peakKb = PeakRssKb();
  const double memoryRatio = (peakKb - baselineKb) * 1024.0 / static_cast<double>(fileBytes);

  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  auto ratio = [&](const char* ours, const char* reference) {
    const double a = reporter.times[ours], b = reporter.times[reference];
    return b > 0 ? a / b : 0.0;
  };
  std::printf("file: %llu bytes (%d tapes x %d volumes x %d entries)\n",
              static_cast<unsigned long long>(fileBytes), kTapes, kVolumes, kEntries);
  std::printf("measured: in this process, the file written just before (warm page cache); wall-clock mean per "
              "iteration of one run, 5 iterations of each read and 3 of each save; a read first frees the catalogue "
              "of the last, whose memory the process may reuse; the plain read fills a newly allocated block; both "
              "saves through the replacing file (flushed, synced, renamed over the last); peak memory: the first "
              "read in this process, above what the process held before\n");
  std::printf("ratio read/plain_read:  %.3f (target <= 1.5)\n", ratio("BM_ReadTapeData/iterations:5", "BM_PlainRead/iterations:5"));
  std::printf("(for information) read/plain_read_warm_buffer: %.3f\n",
              ratio("BM_ReadTapeData/iterations:5", "BM_PlainReadWarmBuffer/iterations:5"));
  std::printf("ratio save/plain_write: %.3f (target <= 1.5)\n", ratio("BM_SaveTapeData/iterations:3", "BM_PlainWrite/iterations:3"));
  std::printf("ratio read_peak_rss/file_size: %.3f (target <= 1.15; peak %ld KB over a baseline of %ld KB)\n",
              memoryRatio, peakKb - baselineKb, baselineKb);

  DeleteAllTapes();
  std::error_code ignored;
  std::filesystem::remove_all(benchDir, ignored);
  return 0;
}
