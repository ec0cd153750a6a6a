// Converting an entry between its unpacked fields and its 17-byte packed
// record (layout in catalogue/entry_format.h).
#pragma once

#include "catalogue/entry_format.h"
#include "catalogue/little_endian.h"
#include "catalogue/records.h"

// Writes all 17 bytes of `record` from `fields`.
// Values that do not fit are handled so that no field disturbs another:
// - a date is stored only when month is 1 to 15 and year is 50 to 113
//   (1950 to 2013); otherwise the entry is packed undated (month 0), with its
//   size, level, flags and name intact;
// - day, hour, minute and level keep only the bits of their width;
//   isAm and isDir count as set when nonzero;
// - name characters: lower-case letters are stored as upper case, and any
//   other character outside " " to "_" (apart from "{", "`", "}", "~") as "_".
// Inline: the import packs every entry of a listing through it.
inline void PackEntry(const DirFileFields& fields, DirFileRecord& record) {
  using namespace entry_format;
  auto put = [](BitField field, unsigned value) { return (value & field.Mask()) << field.shift; };
  std::uint32_t stamp = put(kIsDir, fields.isDir != 0) | put(kIsAm, fields.isAm != 0) |
                        put(kLevel, fields.level);
  // A date that its fields cannot hold is left out rather than stored wrong.
  if (fields.month != 0 && fields.month <= kMonth.Mask() && fields.year >= kYearBase &&
      fields.year <= kYearLast) {
    stamp |= put(kMonth, fields.month) | put(kDay, fields.day) |
             put(kYear, static_cast<unsigned>(fields.year - kYearBase)) | put(kHour, fields.hour) |
             put(kMinute, fields.minute);
  }
  const auto* name = reinterpret_cast<const unsigned char*>(fields.name);
  auto code = [name](int i) -> std::uint32_t { return kNameCode[name[i]]; };
  const std::uint32_t last = code(11);
  const std::uint32_t a = (last & 3) | code(0) << kWordCodeShift[0] | code(1) << kWordCodeShift[1] |
                          code(2) << kWordCodeShift[2] | code(3) << kWordCodeShift[3] |
                          code(4) << kWordCodeShift[4];
  const std::uint32_t b = ((last >> 2) & 3) | code(5) << kWordCodeShift[0] |
                          code(6) << kWordCodeShift[1] | code(7) << kWordCodeShift[2] |
                          code(8) << kWordCodeShift[3] | code(9) << kWordCodeShift[4];
  record.size = fields.size;
  record.stamp = stamp;
  PutU32(record.packedName, a);
  PutU32(record.packedName + 4, b);
  record.packedName[8] = static_cast<std::uint8_t>(code(10) | ((last >> 4) << 6));
}

// The 12 characters of `record`'s name into `name` (no terminator). Inline,
// as UnpackEntry: the search's outputs unpack the names of millions of hits.
inline void UnpackName(const DirFileRecord& record, char* name) {
  using namespace entry_format;
  const std::uint32_t a = GetU32(record.packedName);
  const std::uint32_t b = GetU32(record.packedName + 4);
  const std::uint32_t c = record.packedName[8];
  constexpr std::uint32_t kCode = (1u << kCodeBits) - 1;
  for (int i = 0; i < 5; ++i) {
    name[i] = kCodeChar[(a >> kWordCodeShift[i]) & kCode];
    name[5 + i] = kCodeChar[(b >> kWordCodeShift[i]) & kCode];
  }
  name[10] = kCodeChar[c & kCode];
  name[11] = kCodeChar[(a & 3) | ((b & 3) << 2) | ((c >> 6) << 4)];
}

// Fills every field of `fields` from `record`. An undated entry comes back
// with month 0, day 0, year 50, hour 0, minute 0: test month before showing
// a date.
inline void UnpackEntry(const DirFileRecord& record, DirFileFields& fields) {
  using namespace entry_format;
  auto get = [](BitField field, std::uint32_t stamp) {
    return static_cast<std::uint8_t>((stamp >> field.shift) & field.Mask());
  };
  const std::uint32_t stamp = record.stamp;
  fields.size = record.size;
  fields.month = get(kMonth, stamp);
  fields.day = get(kDay, stamp);
  fields.year = static_cast<std::uint8_t>(get(kYear, stamp) + kYearBase);
  fields.hour = get(kHour, stamp);
  fields.minute = get(kMinute, stamp);
  fields.level = get(kLevel, stamp);
  fields.isAm = get(kIsAm, stamp);
  fields.isDir = get(kIsDir, stamp);
  UnpackName(record, fields.name);
}
