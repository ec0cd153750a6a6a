// tape.exe listing an uncompressed tar of 1,000,000 members, against
// bsdtar -tvf listing the same archive; both run as child processes with
// their output thrown away. Judged by the ratio of tape.exe's time to
// bsdtar's, measured side by side in each iteration.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

extern char** environ;

namespace {

constexpr int kDirectories = 1000;
constexpr int kFilesPerDirectory = 1000;

// The archive, made once: 1,000 directories of 1,000 empty files each, half
// of them with DOS names and half with long names that need tilde names.
class MillionMemberArchive {
 public:
  MillionMemberArchive() {
    char pattern[] = "/tmp/tape_bench_XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    directory_ = pattern;
    path_ = directory_ + "/million.tar";
    archive* a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    if (archive_write_open_filename(a, path_.c_str()) != ARCHIVE_OK) std::abort();
    archive_entry* e = archive_entry_new();
    const time_t base = 757382400;  // 01-01-1994
    char name[128];
    for (int d = 0; d < kDirectories; ++d) {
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
    if (archive_write_close(a) != ARCHIVE_OK) std::abort();
    archive_write_free(a);
  }
  ~MillionMemberArchive() {
    std::error_code ec;
    std::filesystem::remove_all(directory_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string directory_;
  std::string path_;
};

const MillionMemberArchive& Archive() {
  static MillionMemberArchive archive;
  return archive;
}

struct ChildRun {
  double seconds = 0;
  double peakMegabytes = 0;
};

// Runs `argv` with `environment` added, its output to /dev/null; the time
// is the wall-clock time from start to exit.
ChildRun RunChild(std::vector<std::string> argv, const std::vector<std::string>& environment) {
  std::vector<std::string> envText = environment;
  for (char** e = environ; *e != nullptr; ++e) envText.push_back(*e);
  std::vector<char*> args, envp;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) std::abort();
  int status = 0;
  struct rusage usage;
  wait4(pid, &status, 0, &usage);
  auto end = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed with status %d\n", args[0], status);
    std::abort();
  }
  return ChildRun{std::chrono::duration<double>(end - start).count(), usage.ru_maxrss / 1024.0};
}

void BM_ListMillionMembers(benchmark::State& state) {
  const std::string& archive = Archive().path();
  const std::vector<std::string> environment{"TZ=UTC", "TAPE=" + archive};
  double ours = 0, theirs = 0, oursPeak = 0, theirsPeak = 0;
  for (auto _ : state) {
    ChildRun tape = RunChild({TAPE_EXE_PATH, "SEARCH \\*.* /V=1 /P/S "}, environment);
    ChildRun bsdtar = RunChild({"/usr/bin/bsdtar", "-tvf", archive}, environment);
    ours += tape.seconds;
    theirs += bsdtar.seconds;
    oursPeak = std::max(oursPeak, tape.peakMegabytes);
    theirsPeak = std::max(theirsPeak, bsdtar.peakMegabytes);
    state.SetIterationTime(tape.seconds);
  }
  double n = static_cast<double>(state.iterations());
  state.counters["tape_exe_s"] = ours / n;
  state.counters["bsdtar_s"] = theirs / n;
  state.counters["ratio"] = ours / theirs;
  state.counters["tape_exe_peak_MB"] = oursPeak;
  state.counters["bsdtar_peak_MB"] = theirsPeak;
  std::printf("ratio tape.exe / bsdtar -tvf over %d members: %.2f (%.3f s / %.3f s); peak memory %.0f MB / %.0f MB\n",
              kDirectories * (kFilesPerDirectory + 1), ours / theirs, ours / n, theirs / n, oursPeak, theirsPeak);
}
BENCHMARK(BM_ListMillionMembers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
