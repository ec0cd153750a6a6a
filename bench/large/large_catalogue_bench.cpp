// zendril-cli timed as a whole process (spawned and waited for, standard
// output to /dev/null), with its peak memory, on large catalogues:
//
//   duplicates on ten catalogues of 4 tapes x 16 volumes x 3,850 entries
//     (42 MB in all). Target: under 2 s.
//   duplicates on the largest catalogue the format holds, 256 x 256 x 3,850
//     entries (4.3 GB). Targets: under 10 s, and peak memory under 1.5
//     times the catalogue's size.
//   note on the largest catalogue, and import of one full tape (64 x 3,850
//     entries) into a catalogue of 255 such tapes, against a synced copy of
//     the largest (`dd bs=1M conv=fsync`). Targets: at most 1.3 times the
//     copy, and memory a few megabytes beyond the new tape's.
//
// Each volume is one flat directory: a directory at level 1 and its files
// below it, where a path that walks back through the volume costs the most.
// Volume v holds the same copies on every tape of every catalogue (one file
// in ten of the ten catalogues, one in a thousand of the largest), the other
// files once. The duplicates' anchor is `cat` of the same files (their bytes
// read once). Anchors run in the same run. The files are written just
// before (in the page cache as written, as far as memory holds them); the
// state is printed with the figures.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/generated_catalogue.h"
#include "bench/support/median_reporter.h"
#include "catalogue/entry_packing.h"
#include "catalogue/tables.h"
#include "catalogue_formats/listing_writer.h"
#include "catalogue_formats/tape_data_file.h"
#include "testing/process.h"

namespace {

constexpr int kEntries = kMaxEntries;

std::string Base36(std::uint64_t n, std::size_t width) {
  static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string text(width, '0');
  for (std::size_t i = width; i-- > 0; n /= 36) text[i] = kDigits[n % 36];
  return text;
}

// Volume v of tape t of catalogue c, every `copyEvery`th file a copy.
void FillVolume(std::vector<DirFileRecord>& entries, int c, int t, int v, int copyEvery) {
  DirFileFields f{};
  std::memset(f.name, ' ', sizeof f.name);
  std::memcpy(f.name, "DATA", 4);
  f.level = 1;
  f.isDir = 1;
  PackEntry(f, entries[0]);
  for (int e = 1; e < kEntries; ++e) {
    const bool copy = e % copyEvery == 0;
    const std::uint64_t id = copy ? static_cast<std::uint64_t>(v) * kEntries + e
                                  : ((static_cast<std::uint64_t>(c) * 256 + t) * 256 + v) * kEntries + e;
    const std::string name = std::string(copy ? "C" : "U").append(Base36(id, 7)) + ".DAT";
    DirFileFields file{};
    std::memcpy(file.name, name.data(), sizeof file.name);
    file.level = 2;
    file.size = static_cast<std::uint32_t>((id * 2654435761u) % 2000000);
    file.month = static_cast<std::uint8_t>(1 + id % 12);
    file.day = static_cast<std::uint8_t>(1 + id % 28);
    file.year = static_cast<std::uint8_t>(80 + id % 26);
    file.hour = static_cast<std::uint8_t>(1 + id % 12);
    file.minute = static_cast<std::uint8_t>(id % 60);
    PackEntry(file, entries[static_cast<std::size_t>(e)]);
  }
}

// Streams catalogue c of `tapes` x `volumes` to `path`, a volume at a time.
void WriteCatalogue(const std::string& path, int c, int tapes, int volumes, int copyEvery) {
  std::ofstream out(path, std::ios::binary);
  WriteTapeCount(out, tapes);
  std::vector<DirFileRecord> entries(kEntries);
  NoProgress quiet;
  for (int t = 0; t < tapes; ++t) {
    TapeRecord tape{};
    std::snprintf(tape.label, sizeof tape.label, "WEEKLY %03d", t + 1);
    tape.volumeCount = static_cast<std::uint16_t>(volumes);
    WriteTapeRecord(out, tape, quiet);
    for (int v = 0; v < volumes; ++v) {
      VolumeRecord volume{};
      std::snprintf(volume.title, sizeof volume.title, "Set %d of tape %d", v + 1, t + 1);
      volume.entryCount = kEntries;
      FillVolume(entries, c, t, v, copyEvery);
      volume.entries = entries.data();
      WriteVolume(out, volume, quiet);
    }
  }
  if (!out.flush()) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

// `restore` (copying a file back, say) runs before each run, outside the time.
void BM_Process(benchmark::State& state, std::vector<std::string> words, std::function<void()> restore) {
  long peakKb = 0;
  for (auto _ : state) {
    if (restore) {
      state.PauseTiming();
      restore();
      state.ResumeTiming();
    }
    test_support::ProcessOptions quiet;
    quiet.discardOutput = true;
    quiet.measurePeak = true;
    const test_support::ProcessResult run = test_support::RunProgram(words, quiet);
    if (run.status != 0) state.SkipWithError(("unexpected exit status from " + words[0]).c_str());
    peakKb = std::max(peakKb, run.peakKilobytes);
  }
  state.counters["peak_MB"] = static_cast<double>(peakKb) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("duplicates_bench." + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::vector<std::string> ten;
  for (int c = 0; c < 10; ++c) {
    ten.push_back((dir / ("CAT" + std::to_string(c) + ".TP")).string());
    WriteCatalogue(ten.back(), c, 4, 16, 10);
  }
  const std::string largest = (dir / "LARGEST.TP").string(), base = (dir / "BASE.TP").string(),
                    imported = (dir / "IMPORTED.TP").string(), copy = (dir / "COPY.TP").string(),
                    listing = (dir / "TAPE.LST").string();
  WriteCatalogue(largest, 0, kMaxTapes, kMaxVolumes, 1000);
  WriteCatalogue(base, 1, kMaxTapes - 1, kMaxVolumes, 1000);
  const auto largestBytes = std::filesystem::file_size(largest);
  {
    // One full tape as a listing.
    const char* const stems[] = {"REPORT", "LETTER", "BUDGET", "MEMO"};
    const char* const extensions[] = {"DOC", "TXT", "XLS"};
    const char* const directories[] = {"DATA", "WORK", "MAIL"};
    generated_catalogue::BuildWeeklyBackups({1, 64, kEntries}, {stems, extensions, directories, false}, 0);
    std::ofstream out(listing, std::ios::binary);
    NoProgress quiet;
    WriteListing(tapeTable[0], out, quiet);
    DeleteAllTapes();
  }

  benchmark::Initialize(&argc, argv);
  const std::string cli = ZENDRIL_CLI_PROGRAM;
  std::vector<std::string> dupTen = {cli, "duplicates"}, catTen = {"cat"};
  dupTen.insert(dupTen.end(), ten.begin(), ten.end());
  catTen.insert(catTen.end(), ten.begin(), ten.end());
  auto timed = [](benchmark::internal::Benchmark* b, int repetitions) {
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(repetitions)->DisplayAggregatesOnly(true);
  };
  using Words = std::vector<std::string>;
  const std::function<void()> none;
  timed(benchmark::RegisterBenchmark("duplicates_ten_catalogues", BM_Process, dupTen, none), 5);
  timed(benchmark::RegisterBenchmark("cat_ten_catalogues", BM_Process, catTen, none), 5);
  timed(benchmark::RegisterBenchmark("duplicates_largest", BM_Process, Words{cli, "duplicates", largest}, none), 3);
  timed(benchmark::RegisterBenchmark("cat_largest", BM_Process, Words{"cat", largest}, none), 3);
  timed(benchmark::RegisterBenchmark("note_largest", BM_Process, Words{cli, "note", largest, "1", "Kept off site"},
                                     none),
        3);
  timed(benchmark::RegisterBenchmark(
            "import_one_tape_into_255", BM_Process, Words{cli, "import", imported, listing, "--no-progress"},
            [&] { std::filesystem::copy_file(base, imported, std::filesystem::copy_options::overwrite_existing); }),
        3);
  timed(benchmark::RegisterBenchmark("synced_copy_largest", BM_Process,
                                     Words{"dd", "if=" + largest, "of=" + copy, "bs=1M", "conv=fsync", "status=none"},
                                     none),
        3);
  bench_support::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("measured: whole processes, spawned and waited for, standard output to /dev/null; files written "
              "just before (in the page cache as written, as far as memory holds them); median of the "
              "repetitions; %u processors\n",
              std::thread::hardware_concurrency());
  std::printf("largest catalogue: %ju bytes (%.0f MB)\n", static_cast<std::uintmax_t>(largestBytes),
              static_cast<double>(largestBytes) / (1 << 20));
  auto line = [&](const char* ours, const char* anchor, const char* target) {
    const double a = reporter.medians[ours], b = reporter.medians[anchor];
    std::printf("%s: %.0f ms (target %s); %s %.0f ms, ratio %.2f\n", ours, a, target, anchor, b,
                b > 0 ? a / b : 0.0);
  };
  line("duplicates_ten_catalogues", "cat_ten_catalogues", "< 2000 ms");
  line("duplicates_largest", "cat_largest", "< 10000 ms");
  line("note_largest", "synced_copy_largest", "ratio <= 1.3");
  line("import_one_tape_into_255", "synced_copy_largest", "ratio <= 1.3");
  std::printf("peak memory (peak_MB above): duplicates_largest under 1.5 x the catalogue's MB; note and import a "
              "few MB beyond the new tape\n");
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return 0;
}
