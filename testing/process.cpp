// The process runner: posix_spawn, so that a benchmark holding a large
// catalogue in memory does not copy its page tables for every run; the
// streams go to files, so a child that writes much to both never blocks.
// A child's peak memory is measured through testing_peak_runner.
#include "testing/process.h"

#include <fcntl.h>
#include <stdlib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <sstream>

#include "testing/files.h"
#include "testing/temp_folder.h"

extern char** environ;

namespace test_support {

namespace fs = std::filesystem;

namespace {

// The environment the child gets, as NAME=value texts.
std::vector<std::string> ChildEnvironment(const std::map<std::string, std::string>& changes) {
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string item(*entry);
    const std::size_t equals = item.find('=');
    if (equals != std::string::npos) variables[item.substr(0, equals)] = item.substr(equals + 1);
  }
  for (const auto& [name, value] : changes) {
    if (value.empty()) {
      variables.erase(name);
    } else {
      variables[name] = value;
    }
  }
  std::vector<std::string> texts;
  for (const auto& [name, value] : variables) texts.push_back(name + "=" + value);
  return texts;
}

// `program` as the child's exec would find it on the PATH of `environment`.
std::string Located(const std::string& program, const std::vector<std::string>& environment) {
  if (program.find('/') != std::string::npos) return program;
  std::string path = "/usr/local/bin:/usr/bin:/bin";
  for (const std::string& text : environment) {
    if (text.rfind("PATH=", 0) == 0) path = text.substr(5);
  }
  std::istringstream folders(path);
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return program;
}

}  // namespace

ProcessResult RunProgram(const std::vector<std::string>& argv, const ProcessOptions& options) {
  ProcessResult result;
  std::vector<std::string> environment = ChildEnvironment(options.environment);
  std::vector<std::string> words = argv;
  std::string program = Located(words.at(0), environment);
  TempDir streams("process_");
  const std::string reportPath = streams / "peak";
  if (options.measurePeak) {
    words.insert(words.begin(), {TESTING_PEAK_RUNNER, reportPath, program});
    program = TESTING_PEAK_RUNNER;
  }
  std::vector<char*> args, envp;
  for (std::string& word : words) args.push_back(word.data());
  args.push_back(nullptr);
  for (std::string& text : environment) envp.push_back(text.data());
  envp.push_back(nullptr);

  const std::string inPath = options.input.empty() ? "/dev/null" : streams / "in";
  if (!options.input.empty()) WriteAll(inPath, options.input);
  // A terminal on standard output: the parent holds its other side, and
  // sets it raw, so the child's bytes arrive as written.
  int terminal = -1;
  std::string terminalName;
  if (options.terminalOutput) {
    terminal = posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) return result;
    terminalName = ptsname(terminal);
    const int side = open(terminalName.c_str(), O_RDWR | O_NOCTTY);
    termios raw{};
    tcgetattr(side, &raw);
    cfmakeraw(&raw);
    tcsetattr(side, TCSANOW, &raw);
    close(side);
  }
  const std::string outPath = options.terminalOutput       ? terminalName
                              : options.discardOutput       ? "/dev/null"
                              : !options.outputFile.empty() ? fs::absolute(options.directory / options.outputFile).string()
                                                            : streams / "out";
  const std::string errPath = streams / "err";

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(),
                                   options.terminalOutput ? O_RDWR | O_NOCTTY : O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (terminal >= 0) posix_spawn_file_actions_addclose(&actions, terminal);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, options.directory.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

  int status = 0;
  const auto start = std::chrono::steady_clock::now();
  pid_t child = -1;
  int failed;
  {
    // The child inherits the limit at its start.
    std::optional<FileSizeLimit> limit;
    if (options.fileSizeLimit > 0) limit.emplace(static_cast<unsigned long>(options.fileSizeLimit));
    failed = posix_spawn(&child, program.c_str(), &actions, &attributes, args.data(), envp.data());
  }
  if (failed == 0 && terminal >= 0) {
    // Until the child's side closes: EIO once no process holds it.
    char block[4096];
    for (;;) {
      const ssize_t n = read(terminal, block, sizeof block);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      result.out.append(block, static_cast<std::size_t>(n));
    }
  }
  if (terminal >= 0) close(terminal);
  if (failed == 0) {
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  const auto end = std::chrono::steady_clock::now();
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);

  if (failed != 0) {
    result.status = 127;
    return result;
  }
  result.seconds = std::chrono::duration<double>(end - start).count();
  if (options.measurePeak) {
    // The child's status, peak and time as the runner saw them; without
    // its report, the runner's own status.
    std::istringstream report(ReadAll(reportPath));
    int childStatus = 0;
    long peak = 0;
    double seconds = 0;
    if (report >> childStatus >> peak >> seconds) {
      status = childStatus;
      result.peakKilobytes = peak;
      result.seconds = seconds;
    }
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (!options.discardOutput && !options.terminalOutput && options.outputFile.empty()) result.out = ReadAll(outPath);
  result.err = ReadAll(errPath);
  return result;
}

ProcessResult RunProgram(const std::vector<std::string>& argv, const fs::path& directory,
                         const std::map<std::string, std::string>& environment, const std::string& input) {
  ProcessOptions options;
  options.directory = directory;
  options.environment = environment;
  options.input = input;
  return RunProgram(argv, options);
}

}  // namespace test_support
