// Packing an entry's date, time, level, flags and name into 17 bytes, and
// back.
#include "catalogue/entry_packing.h"

#include <cstring>

#include "catalogue/entry_format.h"
#include "catalogue/little_endian.h"

namespace {

using namespace entry_format;

constexpr std::uint32_t Put(BitField field, unsigned value) {
  return (value & field.Mask()) << field.shift;
}
constexpr std::uint8_t Get(BitField field, std::uint32_t stamp) {
  return static_cast<std::uint8_t>((stamp >> field.shift) & field.Mask());
}

// The 6-bit code of a name character. The four characters above "_" share
// the codes of the four below it; lower case is stored as upper case, and
// what has no code at all as "_".
std::uint32_t CharCode(unsigned char c) {
  switch (c) {
    case '`': c = '\\'; break;
    case '{': c = '['; break;
    case '}': c = ']'; break;
    case '~': c = '^'; break;
    default:
      if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
      else if (c < kFirstCodeChar || c > kLastCodeChar) c = '_';
  }
  return c - kFirstCodeChar;
}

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

void PackEntry(const DirFileFields& fields, DirFileRecord& record) {
  std::uint32_t stamp = Put(kIsDir, fields.isDir != 0) | Put(kIsAm, fields.isAm != 0) |
                        Put(kLevel, fields.level);
  // A date that its fields cannot hold is left out rather than stored wrong.
  const bool dated = fields.month != 0 && fields.month <= kMonth.Mask() &&
                     fields.year >= kYearBase && fields.year <= kYearLast;
  if (dated) {
    stamp |= Put(kMonth, fields.month) | Put(kDay, fields.day) |
             Put(kYear, fields.year - kYearBase) | Put(kHour, fields.hour) |
             Put(kMinute, fields.minute);
  }

  std::uint32_t code[kNameLength];
  for (int i = 0; i < kNameLength; ++i) code[i] = CharCode(static_cast<unsigned char>(fields.name[i]));
  std::uint32_t a = code[11] & 3;
  std::uint32_t b = (code[11] >> 2) & 3;
  for (int i = 0; i < 5; ++i) {
    a |= code[i] << kWordCodeShift[i];
    b |= code[5 + i] << kWordCodeShift[i];
  }
  const std::uint8_t c = static_cast<std::uint8_t>(code[10] | ((code[11] >> 4) << 6));

  record.size = fields.size;
  record.stamp = stamp;
  PutU32(record.packedName, a);
  PutU32(record.packedName + 4, b);
  record.packedName[8] = c;
}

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
  fields.name[11] = CodeChar((a & 3) | ((b & 3) << 2) | ((c >> 6) << 4));
}
