// test_home COMMAND [ARGUMENT...]: runs a test that is no GoogleTest binary
// (a script, a replay) in a home of its own (test_home.h), and exits as the
// command did (128 + the signal when a signal ended it).
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>

#include "test_main/test_home.h"

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: test_home COMMAND [ARGUMENT...]\n");
    return 2;
  }
  const std::filesystem::path home = test_home::MakeTestHome();
  pid_t child = 0;
  int status = 0;
  const int error = posix_spawnp(&child, argv[1], nullptr, nullptr, argv + 1, environ);
  if (error != 0) {
    std::fprintf(stderr, "test_home: cannot run %s\n", argv[1]);
    status = -1;
  } else {
    pid_t waited = 0;
    while ((waited = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    if (waited < 0) status = -1;
  }
  test_home::RemoveTestHome(home);
  if (status == -1) return 127;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
