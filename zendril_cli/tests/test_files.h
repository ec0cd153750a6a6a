// Test helpers: temporary directories, zendril-cli run as a process, whole
// files, and generated catalogues and listings.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/tables.h"
#include "catalogue/tests/catalogue_builder.h"
#include "catalogue_formats/listing_writer.h"
#include "catalogue_formats/tape_data_file.h"

namespace cli_test {

namespace fs = std::filesystem;

inline std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteAll(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A fresh directory, removed with what it holds.
class TempDir {
 public:
  TempDir() {
    static int serial = 0;
    path_ = fs::temp_directory_path() /
            ("zendril_cli_test." + std::to_string(getpid()) + "." + std::to_string(++serial));
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

struct Result {
  int code = -1;  // -1 when it did not end normally
  std::string out, err;
};

// Runs zendril-cli with `args` in `dir`; with `fileSizeLimit` no file may
// grow past that many bytes (a full disk, as far as the program can tell).
inline Result RunCli(const TempDir& dir, const std::vector<std::string>& args, long fileSizeLimit = -1) {
  const std::string outPath = dir / ".out", errPath = dir / ".err";
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(127);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    const int none = open("/dev/null", O_RDONLY);
    dup2(none, 0);
    if (fileSizeLimit >= 0) {
      signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
      const rlimit limit{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> argv = {const_cast<char*>(ZENDRIL_CLI_PROGRAM)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  Result result;
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadAll(outPath);
  result.err = ReadAll(errPath);
  fs::remove(outPath);
  fs::remove(errPath);
  return result;
}

// The catalogue in the tables as a Tape Data File.
inline std::string TapeDataBytes() {
  std::ostringstream out;
  NoProgress progress;
  WriteTapeData(out, progress);
  return out.str();
}

// Tape `t` of the tables as a listing.
inline std::string ListingBytes(int t) {
  std::ostringstream out;
  NoProgress progress;
  WriteListing(tapeTable[t], out, progress);
  return out.str();
}

// Reads a Tape Data File's bytes into the tables (which should be empty).
inline bool LoadBytes(const std::string& bytes) {
  std::istringstream in(bytes);
  NoProgress progress;
  return ReadTapeData(in, progress).status == ReadStatus::kRead;
}

// Random catalogues: directory trees whose levels go up, jump down by
// several, and fall to 0 now and then; names from a few letters so that
// texts find several, a quarter of the entries undated.
class CatalogueGenerator {
 public:
  explicit CatalogueGenerator(unsigned seed) : random_(seed) {}
  int Int(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  std::string Name() {
    static const char kLetters[] = "ABCD.{~_ ";
    std::string name;
    for (int n = Int(1, 12); n > 0; --n) name += kLetters[Int(0, sizeof kLetters - 2)];
    return name;
  }

  std::vector<DirFileFields> Entries(int most) {
    std::vector<DirFileFields> entries;
    int level = 1;
    for (int n = Int(0, most); n > 0; --n) {
      const int step = Int(0, 9);
      level = step < 3 ? level : step < 5 ? level + 1 : step == 5 ? level + Int(2, 4) : step == 6 ? 0 : Int(1, 3);
      level = std::min(level, 31);
      const bool dated = Int(0, 3) != 0;
      const std::string name = Name();
      entries.push_back(testing_catalogue::Entry(
          name.c_str(), level, Int(0, 3) == 0, static_cast<std::uint32_t>(Int(0, 5000000)), dated ? Int(1, 12) : 0,
          Int(1, 28), Int(50, 113), Int(1, 12), Int(0, 59), Int(0, 1)));
    }
    return entries;
  }

  // Adds `tapes` tapes of up to `volumes` volumes of up to `entries` entries.
  void AddTapes(int tapes, int volumes, int entries) {
    for (int t = 0; t < tapes; ++t) {
      std::vector<testing_catalogue::VolumeShape> shapes;
      for (int v = Int(0, volumes); v > 0; --v)
        shapes.push_back(
            {"Volume " + std::to_string(v), static_cast<std::uint32_t>(Int(0, 1000000)), Entries(entries)});
      testing_catalogue::AddTape("TAPE " + std::to_string(tapeCount + 1), "", shapes, 1000, 2000);
    }
  }

 private:
  std::mt19937 random_;
};

}  // namespace cli_test
