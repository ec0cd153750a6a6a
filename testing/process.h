// Runs a program as a child process and waits for it: its exit status, both
// output streams, its wall-clock time and peak memory. For tests that run
// the built programs and for benchmarks that time whole processes, ours and
// the reference tools alike.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace test_support {

struct ProcessResult {
  int status = -1;  // the exit status; -1 when the program did not end normally, 127 when it did not start
  std::string out;  // standard output, unless it went elsewhere
  std::string err;  // the error stream
  double seconds = 0;      // from the start of the child to its end
  long peakKilobytes = 0;  // with measurePeak: the peak resident size of it and the children it waited for
};

struct ProcessOptions {
  std::filesystem::path directory = ".";  // where it runs
  // Changes to this process's environment: an empty value removes the variable.
  std::map<std::string, std::string> environment;
  std::string input;  // standard input (through a file, so a child that reads none never blocks)
  // Standard output goes to this file, made new, instead of `out` (a
  // relative name is in `directory`) ...
  std::filesystem::path outputFile;
  bool discardOutput = false;  // ... or to /dev/null ...
  bool terminalOutput = false; // ... or to a terminal (a pseudo-terminal, raw), read into `out`
  long fileSizeLimit = -1;     // no file may grow past this (a write past it fails: a full disk); 0 or less: none
  // Measures the child's own peak memory: it is started from a small
  // program of this library's (a child spawned from here would count this
  // process's peak as its own), which times it too, from its fork to its end.
  bool measurePeak = false;
};

// Runs `argv`: its first word is the program, looked up on the child's PATH
// unless it holds a "/". The child has a session of its own and so no
// controlling terminal: a program that reads keys reads its standard input.
ProcessResult RunProgram(const std::vector<std::string>& argv, const ProcessOptions& options);

// The form most tests use.
ProcessResult RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& directory = ".",
                         const std::map<std::string, std::string>& environment = {}, const std::string& input = "");

}  // namespace test_support
