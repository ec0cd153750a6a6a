// tape.exe listing archives as keldorin runs it, against the archivers' own
// listings of the same archives: GNU tar -tvf and bsdtar -tvf. Every run is a
// fresh child process with its output thrown away, timed by the wall clock
// from its start to its exit; its peak memory comes from its resource usage.
// The archives are written first and each is listed once before the runs,
// so the runs find them in the page cache (warm).
//
// Printed at the end (targets):
//   a plain tar of 1,000,000 members: tape.exe / tar -tvf <= 1 and
//   tape.exe / bsdtar -tvf <= 0.8;
//   every other format (250,000 members each): tape.exe / bsdtar -tvf <= 0.8;
//   peak memory of tape.exe on a plain tar of 10,000,000 members < 300 MB.
// Each ratio as the ratio of the fastest runs and of the median runs.
//
// `--tape_exe=PATH` measures another build of tape.exe in its place.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "testing/process.h"

extern char** environ;

namespace {

constexpr int kRuns = 7;
constexpr int kFilesPerDirectory = 1000;

std::string tapeExe = TAPE_EXE_PATH;
std::string benchDir;

struct Kind {
  const char* name;    // also the archive's suffix
  const char* format;  // libarchive's name
  const char* filter;  // libarchive's name, or empty
  const char* options;
  int directories;     // of kFilesPerDirectory files each, and one member of its own
};

const Kind kPlainTar{"tar", "paxr", "", "", 1000};
const Kind kOtherKinds[] = {
    {"tar.gz", "paxr", "gzip", "gzip:compression-level=1", 250},
    {"tar.bz2", "paxr", "bzip2", "bzip2:compression-level=1", 250},
    {"tar.xz", "paxr", "xz", "xz:compression-level=1", 250},
    {"tar.zst", "paxr", "zstd", "zstd:compression-level=1", 250},
    {"tar.lz4", "paxr", "lz4", "", 250},
    {"cpio", "newc", "", "", 250},
    {"zip", "zip", "", "", 250},
    {"7z", "7zip", "", "", 250},
};
const Kind kTenMillion{"tar", "paxr", "", "", 10000};

long Members(const Kind& kind) { return static_cast<long>(kind.directories) * (kFilesPerDirectory + 1); }

// The archive of `kind`, written once: directories of empty files, half of
// them with DOS names and half with long names that need tilde names.
std::string MakeArchive(const Kind& kind, const std::string& stem) {
  const std::string path = benchDir + "/" + stem + "." + kind.name;
  archive* a = archive_write_new();
  if (archive_write_set_format_by_name(a, kind.format) != ARCHIVE_OK ||
      (*kind.filter && archive_write_add_filter_by_name(a, kind.filter) != ARCHIVE_OK) ||
      (*kind.options && archive_write_set_options(a, kind.options) != ARCHIVE_OK) ||
      archive_write_open_filename(a, path.c_str()) != ARCHIVE_OK) {
    std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), archive_error_string(a));
    std::exit(1);
  }
  archive_entry* e = archive_entry_new();
  const time_t base = 757382400;  // 01-01-1994
  char name[128];
  for (int d = 0; d < kind.directories; ++d) {
    archive_entry_clear(e);
    std::snprintf(name, sizeof name, "DATA%04d/", d);
    archive_entry_set_pathname(e, name);
    archive_entry_set_filetype(e, AE_IFDIR);
    archive_entry_set_perm(e, 0755);
    archive_entry_set_mtime(e, base + d * 3600, 0);
    archive_write_header(a, e);
    for (int f = 0; f < kFilesPerDirectory; ++f) {
      archive_entry_clear(e);
      if (f % 2 == 0) {
        std::snprintf(name, sizeof name, "DATA%04d/FILE%04d.DAT", d, f);
      } else {
        std::snprintf(name, sizeof name, "DATA%04d/Monthly report number %04d.txt", d, f);
      }
      archive_entry_set_pathname(e, name);
      archive_entry_set_filetype(e, AE_IFREG);
      archive_entry_set_perm(e, 0644);
      archive_entry_set_size(e, 0);
      archive_entry_set_mtime(e, base + d * 3600 + f * 60, 0);
      archive_write_header(a, e);
    }
  }
  archive_entry_free(e);
  if (archive_write_close(a) != ARCHIVE_OK) {
    std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), archive_error_string(a));
    std::exit(1);
  }
  archive_write_free(a);
  return path;
}

struct ChildRun {
  double seconds = 0;
  double peakMegabytes = 0;
};

// Runs `argv` with TZ=UTC and TAPE=`tape` added, its output to /dev/null.
ChildRun RunChild(const std::vector<std::string>& argv, const std::string& tape) {
  test_support::ProcessOptions options;
  options.environment = {{"TZ", "UTC"}, {"TAPE", tape}};
  options.discardOutput = true;
  options.measurePeak = true;
  const test_support::ProcessResult run = test_support::RunProgram(argv, options);
  if (run.status != 0) {
    std::fprintf(stderr, "%s failed with status %d\n%s", argv[0].c_str(), run.status, run.err.c_str());
    std::exit(1);
  }
  return ChildRun{run.seconds, run.peakKilobytes / 1024.0};
}

// The programs measured side by side.
struct Lister {
  const char* name;
  std::vector<std::string> Argv(const std::string& archive) const {
    if (std::strcmp(name, "tape.exe") == 0) return {tapeExe, "SEARCH \\*.* /V=1 /P/S "};
    return {std::strcmp(name, "tar") == 0 ? "tar" : "bsdtar", "-tvf", archive};
  }
};
const Lister kTapeExe{"tape.exe"}, kGnuTar{"tar"}, kBsdtar{"bsdtar"};

struct Runs {
  std::vector<double> seconds;
  double peakMegabytes = 0;
};
struct Measured {
  std::string kind;
  long members = 0;
  uintmax_t bytes = 0;
  std::map<std::string, Runs> runs;  // by lister
};
std::vector<Measured> measured;

double Minimum(std::vector<double> v) { return *std::min_element(v.begin(), v.end()); }
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Lists the archive of `kind` with each lister kRuns times, the listers
// taking turns and starting each round with another one.
void Measure(benchmark::State& state, const Kind& kind, const std::vector<Lister>& listers) {
  const std::string archive = MakeArchive(kind, "bench");
  Measured m{kind.name, Members(kind), std::filesystem::file_size(archive), {}};
  for (const Lister& l : listers) RunChild(l.Argv(archive), archive);  // the cache warmed
  int round = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < listers.size(); ++i) {
      const Lister& l = listers[(i + static_cast<size_t>(round)) % listers.size()];
      ChildRun run = RunChild(l.Argv(archive), archive);
      Runs& r = m.runs[l.name];
      r.seconds.push_back(run.seconds);
      r.peakMegabytes = std::max(r.peakMegabytes, run.peakMegabytes);
      if (std::strcmp(l.name, "tape.exe") == 0) state.SetIterationTime(run.seconds);
    }
    ++round;
  }
  std::filesystem::remove(archive);
  measured.push_back(std::move(m));
}

void BM_PlainTar(benchmark::State& state) { Measure(state, kPlainTar, {kTapeExe, kGnuTar, kBsdtar}); }
BENCHMARK(BM_PlainTar)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kRuns);

void BM_OtherFormat(benchmark::State& state) {
  const Kind& kind = kOtherKinds[state.range(0)];
  state.SetLabel(kind.name);
  Measure(state, kind, {kTapeExe, kBsdtar});
}
BENCHMARK(BM_OtherFormat)->DenseRange(0, static_cast<int>(std::size(kOtherKinds)) - 1)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Iterations(kRuns);

// Memory at ten million members: one run of tape.exe, after one to warm the
// cache.
double tenMillionPeak = 0, tenMillionSeconds = 0;
void BM_TenMillionMembers(benchmark::State& state) {
  const std::string archive = MakeArchive(kTenMillion, "ten_million");
  RunChild(kTapeExe.Argv(archive), archive);
  for (auto _ : state) {
    ChildRun run = RunChild(kTapeExe.Argv(archive), archive);
    tenMillionPeak = run.peakMegabytes;
    tenMillionSeconds = run.seconds;
    state.SetIterationTime(run.seconds);
  }
  state.counters["peak_MB"] = tenMillionPeak;
  std::filesystem::remove(archive);
}
BENCHMARK(BM_TenMillionMembers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void PrintRatio(const Measured& m, const char* ours, const char* theirs, const char* target) {
  const std::vector<double>& a = m.runs.at(ours).seconds;
  const std::vector<double>& b = m.runs.at(theirs).seconds;
  std::printf("  ratio %s / %s -tvf: min %.3f, median %.3f (target %s)\n", ours, theirs, Minimum(a) / Minimum(b),
              Median(a) / Median(b), target);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--tape_exe=", 11) == 0) {
      tapeExe = argv[i] + 11;
    } else {
      args.push_back(argv[i]);
    }
  }
  char pattern[] = "/tmp/tape_bench_XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  benchDir = pattern;

  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::printf("\nMeasured: each run a fresh child process with TZ=UTC and its output to /dev/null; wall-clock time\n"
              "from start to exit; %d runs of each lister per archive, taking turns; the archive listed once by each\n"
              "before the runs (warm page cache); peak memory is the largest resident size of any run.\n"
              "tape.exe: %s\n",
              kRuns, tapeExe.c_str());
  for (const Measured& m : measured) {
    std::printf("%s, %ld members, %ju bytes:\n", m.kind.c_str(), m.members, m.bytes);
    for (const auto& [name, r] : m.runs) {
      std::printf("  %-9s min %8.3f s, median %8.3f s, peak memory %6.1f MB\n", name.c_str(), Minimum(r.seconds),
                  Median(r.seconds), r.peakMegabytes);
    }
    if (m.runs.count("tar")) PrintRatio(m, "tape.exe", "tar", "<= 1");
    PrintRatio(m, "tape.exe", "bsdtar", "<= 0.8");
  }
  if (tenMillionPeak > 0) {
    std::printf("tar, %ld members: tape.exe peak memory %.1f MB (target < 300 MB), %.3f s (one run after one to warm "
                "the cache)\n",
                Members(kTenMillion), tenMillionPeak, tenMillionSeconds);
  }
  std::error_code ignored;
  std::filesystem::remove_all(benchDir, ignored);
  return 0;
}
