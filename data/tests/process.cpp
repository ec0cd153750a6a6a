// Child processes for the tests: their output goes to files, so a child that
// writes much to both streams never blocks on a full pipe.
#include "data/tests/process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

// Starts a program with a merged environment, sends its two output streams to files in a scratch
// folder, waits for it and returns its exit status and texts. The strings and pointer arrays are
// built before the fork, which leaves the child only to redirect, change folder and exec. The
// files are read back before the scratch folder goes out of scope and is removed.
extern char** environ;

namespace fs = std::filesystem;

ProcessResult RunProgram(const std::vector<std::string>& argv, const fs::path& directory,
                  const std::map<std::string, std::string>& environment) {
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string item(*entry);
    const std::size_t equals = item.find('=');
    if (equals != std::string::npos) variables[item.substr(0, equals)] = item.substr(equals + 1);
  }
  for (const auto& [name, value] : environment) {
    if (value.empty()) {
      variables.erase(name);
    } else {
      variables[name] = value;
    }
  }
  std::vector<std::string> texts;
  for (const auto& [name, value] : variables) texts.push_back(name + "=" + value);
  std::vector<char*> envp, args;
  // Pointers are taken only once texts is complete, since a growing vector may move its strings
  // and leave earlier pointers dangling.
  for (std::string& text : texts) envp.push_back(text.data());
  envp.push_back(nullptr);
  std::vector<std::string> words = argv;
  for (std::string& word : words) args.push_back(word.data());
  args.push_back(nullptr);

  ScratchDir scratch;
  const fs::path outPath = scratch.path() / "out", errPath = scratch.path() / "err";
  ProcessResult result;
  const pid_t child = fork();
  if (child == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Setup failures exit with 126 and a failed exec with 127; _exit keeps the child from flushing
    // stdio buffers copied from the parent.
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
    if (chdir(directory.c_str()) != 0) _exit(126);
    // Set before execvp, which searches the PATH of the current environ, so a PATH passed in
    // `environment` takes effect.
    environ = envp.data();
    execvp(args[0], args.data());
    _exit(127);
  }
  if (child < 0) return result;
  int status = 0;
  waitpid(child, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadWhole(outPath);
  result.err = ReadWhole(errPath);
  return result;
}

ScratchDir::ScratchDir() {
  std::string pattern = (fs::temp_directory_path() / "install_test_XXXXXX").string();
  // mkdtemp fills in the X's in place; on failure path_ stays empty and the destructor removes
  // nothing.
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code error;
  if (!path_.empty()) fs::remove_all(path_, error);
}

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // getline has already cut the "\n", so "a\r\nb\n" gives "a" and "b", with no empty line at the
    // end.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}
