// Helpers for the tape.exe tests: archives written with libarchive, and the
// shared temporary folders, files and process runner under their names here.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "testing/files.h"
#include "testing/process.h"
#include "testing/temp_folder.h"

using test_support::Lines;
using test_support::ProcessResult;
using test_support::ReadAll;
using test_support::RunProgram;
using test_support::TempDir;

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

// Writes the whole file; fails the test when it cannot.
void WriteText(const std::string& path, const std::string& text);
void SetModified(const std::string& path, std::time_t modified);

// The built programs.
std::string TapeExePath();
std::string KeldorinPath();  // empty when keldorin is not part of this build
