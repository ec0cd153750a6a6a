// A stand-in for tape.exe in Keldorin's tests and benchmark. It answers the
// SEARCH command text (its single argument) from fixture files in the folder
// "tape" of the current directory, per volume N:
//   tape/N.out       what to print (copied byte for byte);
//   tape/N.exit      the exit code (default 0), or "signal" to end by SIGKILL;
//   tape/N.password  a password that locks the volume: without /L="that
//                    password" it prints "Error 65: ..." and exits with 65.
// A volume without N.out gets "Error 45: ..." and exit code 45: like tape.exe,
// it exits with the number of its error. Every command text is appended,
// with a line end, to "tape_commands.txt".
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

bool ReadFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  text = all.str();
  return true;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  std::string command = argc > 1 ? argv[1] : "";
  std::ofstream("tape_commands.txt", std::ios::app | std::ios::binary) << command << "\n";
  if (argc != 2 || command.rfind("SEARCH ", 0) != 0) {
    std::cout << "Invalid format of command line. Use SEARCH.\r\n";
    return 255;
  }
  unsigned volume = 0;
  std::size_t v = command.find("/V=");
  for (std::size_t i = v == std::string::npos ? command.size() : v + 3;
       i < command.size() && command[i] >= '0' && command[i] <= '9'; ++i) {
    volume = volume * 10 + static_cast<unsigned>(command[i] - '0');
  }
  std::string password;
  std::size_t l = command.find("/L=\"");
  if (l != std::string::npos) {
    std::size_t end = command.find('"', l + 4);
    password = command.substr(l + 4, end == std::string::npos ? std::string::npos : end - l - 4);
  }
  const std::string base = "tape/" + std::to_string(volume);
  std::string lock;
  if (ReadFile(base + ".password", lock) && Trimmed(lock) != password) {
    std::cout << "Error 65: Volume " << volume << " is locked\r\n";
    return 65;
  }
  std::ifstream output(base + ".out", std::ios::binary);
  if (!output) {
    std::cout << "Error 45: Volume " << volume << " does not exist\r\n";
    return 45;
  }
  // Streamed, so that a large volume costs no memory here.
  if (output.peek() != std::ifstream::traits_type::eof()) std::cout << output.rdbuf();
  std::cout.flush();
  std::string exitText;
  if (!ReadFile(base + ".exit", exitText)) return 0;
  if (Trimmed(exitText) == "signal") std::raise(SIGKILL);
  return std::stoi(Trimmed(exitText));
}
