// Packing an entry's date, time, level, flags and name into 17 bytes, and
// back.
#include "catalogue/entry_packing.h"

#include <cstring>

#include "catalogue/entry_format.h"
#include "catalogue/little_endian.h"

namespace {

using namespace entry_format;

// Shifts before masking, since Mask() covers the low bits only: minute 37 lies at bits 7 to 12 and
// comes back as 37.
constexpr std::uint8_t Get(BitField field, std::uint32_t stamp) {
  return static_cast<std::uint8_t>((stamp >> field.shift) & field.Mask());
}

// Undoes the subtraction in kNameCode, for codes 0 to 63. Two characters share a code here, so a
// name packed with "[" comes back with "{".
char CodeChar(std::uint32_t code) {
  const char c = static_cast<char>(code + kFirstCodeChar);
  switch (c) {
    case '\\': return '`';
    case '[': return '{';
    case ']': return '}';
    case '^': return '~';
    default: return c;
  }
}

}  // namespace

void UnpackEntry(const DirFileRecord& record, DirFileFields& fields) {
  const std::uint32_t stamp = record.stamp;
  fields.size = record.size;
  fields.month = Get(kMonth, stamp);
  fields.day = Get(kDay, stamp);
  fields.year = static_cast<std::uint8_t>(Get(kYear, stamp) + kYearBase);
  fields.hour = Get(kHour, stamp);
  fields.minute = Get(kMinute, stamp);
  fields.level = Get(kLevel, stamp);
  fields.isAm = Get(kIsAm, stamp);
  fields.isDir = Get(kIsDir, stamp);

  const std::uint32_t a = GetU32(record.packedName);
  const std::uint32_t b = GetU32(record.packedName + 4);
  const std::uint32_t c = record.packedName[8];
  constexpr std::uint32_t kCode = (1u << kCodeBits) - 1;
  for (int i = 0; i < 5; ++i) {
    fields.name[i] = CodeChar((a >> kWordCodeShift[i]) & kCode);
    fields.name[5 + i] = CodeChar((b >> kWordCodeShift[i]) & kCode);
  }
  fields.name[10] = CodeChar(c & kCode);
  // Joins the last character from its three 2-bit pieces. For "T", code 52 (binary 110100), A
  // gives 0, B gives 1 << 2 = 4 and C gives 3 << 4 = 48.
  fields.name[11] = CodeChar((a & 3) | ((b & 3) << 2) | ((c >> 6) << 4));
}
