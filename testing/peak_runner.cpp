// testing_peak_runner REPORT PROGRAM ARGV0 ARGS...: runs PROGRAM as its own
// child and writes to the file REPORT "STATUS PEAK SECONDS" (the raw wait
// status, the child's peak resident size in kB, its time from fork to end).
//
// A child started from a large process takes that process's peak with it:
// exec counts the memory left behind in the peak of what follows, and the
// spawned child shares its parent's memory until it execs. Forked from this
// small program, the child starts with this program's few pages.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 4) return 125;
  timespec start{}, end{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t child = fork();
  if (child == 0) {
    execve(argv[2], argv + 3, environ);
    _exit(127);
  }
  if (child < 0) return 126;
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  std::FILE* report = std::fopen(argv[1], "w");
  if (report == nullptr) return 126;
  std::fprintf(report, "%d %ld %.9f\n", status, usage.ru_maxrss,
               static_cast<double>(end.tv_sec - start.tv_sec) + static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9);
  if (std::fclose(report) != 0) return 126;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
