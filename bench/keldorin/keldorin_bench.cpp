// Keldorin end to end over the substitute tape.exe, against Debian's
// `tree --fromfile` drawing the same paths, side by side in one run. Also the
// peak memory of a run by number of directories and of files, which should
// grow with the directories only.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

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

// Runs `argv` in `dir` with its output to /dev/null; returns the peak
// resident size in kB of it and the programs it waited for.
long RunProgram(const std::vector<std::string>& argv, const fs::path& dir) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(120);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(121);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s ended with status %d\n", argv[0].c_str(), status);
    std::exit(1);
  }
  return usage.ru_maxrss;
}

std::map<std::string, long> peaks;  // kB, by benchmark name

void BM_Keldorin(benchmark::State& state, const fs::path& dir, const std::string& name) {
  long peak = 0;
  for (auto _ : state) peak = std::max(peak, RunProgram({KELDORIN_PROGRAM}, dir));
  state.counters["peak_kB"] = static_cast<double>(peak);
  peaks[name] = peak;
}

void BM_TreeFromFile(benchmark::State& state, const fs::path& dir, const std::string& name) {
  long peak = 0;
  for (auto _ : state) peak = std::max(peak, RunProgram({"tree", "--fromfile", "paths.txt"}, dir));
  state.counters["peak_kB"] = static_cast<double>(peak);
  peaks[name] = peak;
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
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const std::string judged = kShapes[0].name;
  const std::string ours = "keldorin/" + judged + "/iterations:3/real_time";
  const std::string theirs = "tree_fromfile/" + judged + "/iterations:3/real_time";
  if (reporter.seconds.count(ours) && reporter.seconds.count(theirs)) {
    std::printf("ratio keldorin/tree --fromfile (time, 1,000,000 entry lines in 10,000 directories): %.3f\n",
                reporter.seconds[ours] / reporter.seconds[theirs]);
  }
  for (const auto& [name, kB] : peaks) std::printf("peak %-40s %8ld kB\n", name.c_str(), kB);
  std::error_code ignored;
  fs::remove_all(top, ignored);
  return 0;
}
