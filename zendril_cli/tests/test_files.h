// Test helpers: generated catalogues and listings, and the shared temporary
// folders and whole files.
#pragma once

#include <gtest/gtest.h>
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
#include "testing/files.h"
#include "testing/temp_folder.h"

namespace cli_test {

namespace fs = std::filesystem;

using test_support::ReadAll;
using test_support::TempDir;
using test_support::WriteAll;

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
    static const char kLetters[] = "ABCD.{~_ ,\"";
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
