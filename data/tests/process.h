// Helpers for the tests of the installed programs and the desktop's files:
// child processes with their output captured, scratch folders, whole files.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

struct ProcessResult {
  int status = -1;  // the exit status; -1 when the program did not end normally
  std::string out;
  std::string err;
};

// Runs `argv` (the program looked up on PATH unless it holds a "/") in
// `directory`, with the environment changed by `environment`: an empty value
// removes the variable. Standard input is empty.
ProcessResult RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& directory = ".",
                  const std::map<std::string, std::string>& environment = {});

// A folder of its own under the system's temporary folder, removed with it.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string ReadWhole(const std::filesystem::path& path);

// The lines of `text`, without their line ends.
std::vector<std::string> Lines(const std::string& text);
