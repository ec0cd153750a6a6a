// Entries for the browsing tests, described field by field and packed
// with the catalogue's own packer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "catalogue/entry_packing.h"
#include "catalogue/records.h"

namespace browse_test {

struct EntryShape {
  int level;
  bool isDir;
  std::string name;  // padded to 12 columns
  int month, day, year, hour, minute;
  bool isAm;
  uint32_t size;
};

inline DirFileRecord Pack(const EntryShape& shape) {
  DirFileFields fields{};
  fields.size = shape.size;
  fields.month = static_cast<uint8_t>(shape.month);
  fields.day = static_cast<uint8_t>(shape.day);
  fields.year = static_cast<uint8_t>(shape.year);
  fields.hour = static_cast<uint8_t>(shape.hour);
  fields.minute = static_cast<uint8_t>(shape.minute);
  fields.level = static_cast<uint8_t>(shape.level);
  fields.isAm = shape.isAm;
  fields.isDir = shape.isDir;
  std::memset(fields.name, ' ', sizeof fields.name);
  std::memcpy(fields.name, shape.name.data(), std::min(shape.name.size(), sizeof fields.name));
  DirFileRecord record{};
  PackEntry(fields, record);
  return record;
}

}  // namespace browse_test
