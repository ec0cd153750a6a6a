// Entries for the browsing tests, described field by field and packed
// with the catalogue's own packer.
#pragma once

#include <cstdint>
#include <string>

#include "catalogue/entry_packing.h"
#include "catalogue/records.h"
#include "catalogue/tests/catalogue_builder.h"

namespace browse_test {

struct EntryShape {
  int level;
  bool isDir;
  std::string name;  // padded to 12 columns
  int month, day, year, hour, minute;
  bool isAm;
  uint32_t size;
};

inline DirFileFields Fields(const EntryShape& shape) {
  return testing_catalogue::Entry(shape.name.c_str(), shape.level, shape.isDir, shape.size, shape.month, shape.day,
                                  shape.year, shape.hour, shape.minute, shape.isAm);
}

inline DirFileRecord Pack(const EntryShape& shape) {
  DirFileRecord record{};
  PackEntry(Fields(shape), record);
  return record;
}

}  // namespace browse_test
