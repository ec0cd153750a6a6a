// Keldorin end to end over the substitute tape.exe, against Debian's
// `tree --fromfile` drawing the same paths, side by side in one run. Also the
// peak memory of a run by number of directories and of files, which should
// grow with the directories only. And wide trees: a tar whose root holds
// 20,000 to 80,000 directories of one file each, listed by Keldorin over the
// real tape.exe against tape.exe alone on the same archive.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "testing/process.h"

namespace fs = std::filesystem;

namespace {

struct Shape {
  const char* name;
  int topDirs;     // directories in the root
  int subDirs;     // directories in each of those
  long files;      // spread evenly over all directories
};

// The judged shape: 1,000,000 entry lines in 10,000 directories.
constexpr Shape kShapes[] = {
    {"10000_dirs_990000_files", 100, 99, 990000},
    {"100000_dirs_990000_files", 100, 999, 990000},
    {"10000_dirs_99000_files", 100, 99, 99000},
};

std::string Entry(const std::string& name, const std::string& size, const std::string& path) {
  char line[320];
  std::snprintf(line, sizeof line, "%-12s   %11s  %-21s%s\r\n", name.c_str(), size.c_str(),
                "04-09-1991  05:00 AM", path.c_str());
  return line;
}

// Writes tape.exe's output for one volume of `shape` into `dir`/tape/1.out
// and the same paths, one a line, into `dir`/paths.txt.
void MakeFixture(const Shape& shape, const fs::path& dir) {
  fs::create_directories(dir / "tape");
  std::FILE* out = std::fopen((dir / "tape" / "1.out").c_str(), "wb");
  std::FILE* paths = std::fopen((dir / "paths.txt").c_str(), "wb");
  std::fputs("Searching tape\r\n"
             "Volume #  1    Volume label: BENCH             Volume size: 1,000,000\r\n"
             "Created on 01-15-1991 at 12:34:56   Ver: 2.0\r\n"
             "Volume title: Benchmark\r\n",
             out);
  const long dirCount = static_cast<long>(shape.topDirs) * (1 + shape.subDirs);
  long fileNumber = 0;
  long dirIndex = 0;
  auto files = [&](const std::string& path, const std::string& slashPath) {
    long count = shape.files / dirCount + (dirIndex < shape.files % dirCount ? 1 : 0);
    ++dirIndex;
    for (long i = 0; i < count; ++i, ++fileNumber) {
      char name[16];
      std::snprintf(name, sizeof name, "F%07ld.TXT", fileNumber);
      std::fputs(Entry(name, "12,345", path).c_str(), out);
      std::fprintf(paths, "%s%s\n", slashPath.c_str(), name);
    }
  };
  char name[16];
  for (int t = 0; t < shape.topDirs; ++t) {
    std::snprintf(name, sizeof name, "D%04d", t);
    std::fputs(Entry(name, "<DIR>  ", "\\").c_str(), out);
    std::fprintf(paths, "%s\n", name);
  }
  for (int t = 0; t < shape.topDirs; ++t) {
    std::snprintf(name, sizeof name, "D%04d", t);
    const std::string top = name;
    files("\\" + top + "\\", top + "/");
    for (int s = 0; s < shape.subDirs; ++s) {
      std::snprintf(name, sizeof name, "S%04d", s);
      std::fputs(Entry(name, "<DIR>  ", "\\" + top + "\\").c_str(), out);
      std::fprintf(paths, "%s/%s\n", top.c_str(), name);
    }
    for (int s = 0; s < shape.subDirs; ++s) {
      std::snprintf(name, sizeof name, "S%04d", s);
      files("\\" + top + "\\" + name + "\\", top + "/" + name + "/");
    }
  }
  std::fputs("\r\n   Files found\r\nBytes available: 1,024\r\nBytes used: 512\r\n", out);
  std::fclose(out);
  std::fclose(paths);
  fs::copy_file(SUBSTITUTE_TAPE_PROGRAM, dir / "tape.exe", fs::copy_options::overwrite_existing);
}

// Runs `argv` in `dir` with its output to /dev/null, or to a new file
// `output` in `dir`, and `environment` added; with `measurePeak` returns the
// peak resident size in kB of it and the programs it waited for.
long RunProgram(const std::vector<std::string>& argv, const fs::path& dir,
                const std::map<std::string, std::string>& environment = {}, const char* output = nullptr,
                bool measurePeak = false) {
  test_support::ProcessOptions options;
  options.measurePeak = measurePeak;
  options.directory = dir;
  options.environment = environment;
  if (output != nullptr) {
    options.outputFile = output;
  } else {
    options.discardOutput = true;
  }
  const test_support::ProcessResult run = test_support::RunProgram(argv, options);
  if (run.status != 0) {
    std::fprintf(stderr, "%s ended with status %d\n%s", argv[0].c_str(), run.status, run.err.c_str());
    std::exit(1);
  }
  return run.peakKilobytes;
}

std::map<std::string, long> peaks;  // kB, by benchmark name

void BM_Keldorin(benchmark::State& state, const fs::path& dir, const std::string& name) {
  long peak = 0;
  for (auto _ : state) peak = std::max(peak, RunProgram({KELDORIN_PROGRAM}, dir, {}, nullptr, true));
  state.counters["peak_kB"] = static_cast<double>(peak);
  peaks[name] = peak;
}

void BM_TreeFromFile(benchmark::State& state, const fs::path& dir, const std::string& name) {
  long peak = 0;
  for (auto _ : state) peak = std::max(peak, RunProgram({"tree", "--fromfile", "paths.txt"}, dir, {}, nullptr, true));
  state.counters["peak_kB"] = static_cast<double>(peak);
  peaks[name] = peak;
}

// The wide trees: `directories` directories in the root, each holding one
// file, in one tar written with libarchive.
constexpr int kWideCounts[] = {20000, 40000, 80000};

void MakeWideArchive(int directories, const fs::path& dir) {
  fs::create_directories(dir);
  archive* a = archive_write_new();
  archive_write_set_format_ustar(a);
  if (archive_write_open_filename(a, (dir / "wide.tar").c_str()) != ARCHIVE_OK) std::abort();
  archive_entry* e = archive_entry_new();
  char name[64];
  for (int d = 0; d < directories; ++d) {
    for (int file = 0; file < 2; ++file) {
      archive_entry_clear(e);
      std::snprintf(name, sizeof name, file ? "D%06d/FILE.TXT" : "D%06d/", d);
      archive_entry_set_pathname(e, name);
      archive_entry_set_filetype(e, file ? AE_IFREG : AE_IFDIR);
      archive_entry_set_perm(e, file ? 0644 : 0755);
      archive_entry_set_size(e, 0);
      archive_entry_set_mtime(e, 694224000, 0);  // 1992
      if (archive_write_header(a, e) != ARCHIVE_OK) std::abort();
    }
  }
  archive_entry_free(e);
  if (archive_write_close(a) != ARCHIVE_OK) std::abort();
  archive_write_free(a);
  fs::copy_file(TAPE_PROGRAM, dir / "tape.exe", fs::copy_options::overwrite_existing);
}

struct WideTimes {
  double keldorin = 0;  // seconds, mean of the iterations
  double tapeExe = 0;
};
std::map<int, WideTimes> wideTimes;

double Seconds(const std::vector<std::string>& argv, const fs::path& dir,
               const std::map<std::string, std::string>& environment, const char* output) {
  auto start = std::chrono::steady_clock::now();
  RunProgram(argv, dir, environment, output);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Keldorin's whole run (both passes of tape.exe, the scratch file, the
// listing into a new file) against tape.exe's own run for volume 1 into a new
// file, in turn in each iteration.
void BM_WideTree(benchmark::State& state, const fs::path& dir, int directories) {
  const std::map<std::string, std::string> environment{{"TZ", "UTC"}, {"TAPE", (dir / "wide.tar").string()}};
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    const double k = Seconds({KELDORIN_PROGRAM}, dir, environment, "WIDE.LST");
    const double t = Seconds({(dir / "tape.exe").string(), "SEARCH \\*.* /V=1 /P/S "}, dir, environment,
                             "tape.out");
    ours += k;
    theirs += t;
    state.SetIterationTime(k);
  }
  const double n = static_cast<double>(state.iterations());
  wideTimes[directories] = {ours / n, theirs / n};
  state.counters["tape_exe_ms"] = theirs / n * 1000;
  state.counters["ratio"] = ours / theirs;
}

// Keeps each benchmark's mean real time beside the usual console report.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration) {
        seconds[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  char pattern[] = "/tmp/keldorin_bench_XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path top = pattern;
  for (const Shape& shape : kShapes) {
    fs::path dir = top / shape.name;
    MakeFixture(shape, dir);
    std::string keldorin = std::string("keldorin/") + shape.name;
    benchmark::RegisterBenchmark(keldorin.c_str(), BM_Keldorin, dir, keldorin)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
    if (&shape == &kShapes[0]) {
      std::string tree = std::string("tree_fromfile/") + shape.name;
      benchmark::RegisterBenchmark(tree.c_str(), BM_TreeFromFile, dir, tree)
          ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
    }
  }
  for (int directories : kWideCounts) {
    fs::path dir = top / ("wide_" + std::to_string(directories));
    MakeWideArchive(directories, dir);
    std::string name = "keldorin_wide/" + std::to_string(directories) + "_dirs_of_one_file";
    benchmark::RegisterBenchmark(name.c_str(), BM_WideTree, dir, directories)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("measured: whole processes (fork and exec), standard output to /dev/null, the fixtures written just "
              "before (warm page cache); wall-clock mean of 3 runs each, all of one program's runs in a row; keldorin "
              "over the substitute tape.exe, which prints each volume's prepared output; peaks: the largest resident "
              "size of a run or of a program it waited for\n");
  const std::string judged = kShapes[0].name;
  const std::string ours = "keldorin/" + judged + "/iterations:3/real_time";
  const std::string theirs = "tree_fromfile/" + judged + "/iterations:3/real_time";
  if (reporter.seconds.count(ours) && reporter.seconds.count(theirs)) {
    std::printf("ratio keldorin/tree --fromfile (time, 1,000,000 entry lines in 10,000 directories): %.3f\n",
                reporter.seconds[ours] / reporter.seconds[theirs]);
  }
  for (const auto& [name, kB] : peaks) std::printf("peak %-40s %8ld kB\n", name.c_str(), kB);
  if (wideTimes.size() == std::size(kWideCounts)) {
    std::printf("wide trees: wall-clock time of whole processes writing new files, mean of 3; "
                "keldorin over tape.exe on a tar of N directories of one file each, against tape.exe alone\n");
    for (const auto& [directories, t] : wideTimes) {
      std::printf("  %6d directories: keldorin %8.3f s, tape.exe %8.3f s, ratio %.2f\n", directories, t.keldorin,
                  t.tapeExe, t.keldorin / t.tapeExe);
    }
    const WideTimes& small = wideTimes[kWideCounts[0]];
    const WideTimes& large = wideTimes[kWideCounts[2]];
    std::printf("ratio keldorin/tape.exe (time, 80,000 sibling directories): %.2f (target at most 3)\n",
                large.keldorin / large.tapeExe);
    std::printf("growth keldorin 80,000/20,000 directories (time): %.2f (linear: 4; tape.exe: %.2f)\n",
                large.keldorin / small.keldorin, large.tapeExe / small.tapeExe);
  }
  std::error_code ignored;
  fs::remove_all(top, ignored);
  return 0;
}
