// A whole process as the benchmarks time it: spawned, waited for, standard
// output to /dev/null (or a file), with the peak memory the system counted.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

namespace bench_support {

struct ProcessRun {
  int status = -1;     // the exit status; -1 when it did not end normally
  long peakKb = 0;     // its largest resident set
};

// Runs `words` (the program found on PATH unless it holds a slash) with
// standard output to `output`.
inline ProcessRun RunProcess(std::vector<std::string> words, const std::string& output = "/dev/null") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  int status = 0;
  rusage usage{};
  ProcessRun run;
  if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0 &&
      wait4(child, &status, 0, &usage) == child) {
    run.peakKb = usage.ru_maxrss;
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  return run;
}

}  // namespace bench_support
