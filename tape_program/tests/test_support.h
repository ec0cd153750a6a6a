// Helpers for the tape.exe tests: temporary directories, archives written
// with libarchive, and child processes run with their output captured.
#pragma once

#include <ctime>
#include <map>
#include <string>
#include <vector>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// 1990s moments for fixtures, in UTC (the tests run their children with
// TZ=UTC).
std::time_t Utc(int year, int month, int day, int hour, int minute, int second = 0);

struct Member {
  std::string path;       // as stored in the archive
  std::string data;       // a file's contents
  bool directory = false;
  std::time_t modified = 0;
};

inline Member File(std::string path, std::string data, std::time_t modified) {
  return Member{std::move(path), std::move(data), false, modified};
}
inline Member Dir(std::string path, std::time_t modified) { return Member{std::move(path), "", true, modified}; }

struct ArchiveRecipe {
  std::string format = "ustar";  // a libarchive format name: ustar, pax, gnutar, zip, cpio, 7zip
  std::string filter;            // empty, or a libarchive filter name: gzip, bzip2, xz
  std::string passphrase;        // zip only: encrypts every file
  std::string options;           // libarchive options, such as "zip:encryption=zipcrypt"
};

inline ArchiveRecipe Recipe(std::string format, std::string filter = "", std::string passphrase = "",
                        std::string options = "") {
  return ArchiveRecipe{std::move(format), std::move(filter), std::move(passphrase), std::move(options)};
}

// Writes the archive at `path`; fails the test on any libarchive error.
void WriteArchive(const std::string& path, const ArchiveRecipe& recipe, const std::vector<Member>& members);

void WriteText(const std::string& path, const std::string& text);
std::string ReadText(const std::string& path);
void SetModified(const std::string& path, std::time_t modified);

struct ProcessResult {
  int status = -1;  // the exit status; -1 when the program did not end normally
  std::string out;
  std::string err;
};

// Runs `argv` in `directory` with the environment changed by `environment`
// (an empty value removes the variable), feeding `input` on standard input.
// The child has no controlling terminal, so a program that reads keys reads
// them from its standard input.
ProcessResult RunProgram(const std::vector<std::string>& argv, const std::string& directory,
                  const std::map<std::string, std::string>& environment, const std::string& input = "");

// The lines of `text`, without their CR LF or LF.
std::vector<std::string> Lines(const std::string& text);

// The built programs.
std::string TapeExePath();
std::string KeldorinPath();  // empty when keldorin is not part of this build
