// Converting an entry between its unpacked fields and its 17-byte packed
// record (layout in catalogue/entry_format.h).
#pragma once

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
void PackEntry(const DirFileFields& fields, DirFileRecord& record);

// Fills every field of `fields` from `record`. An undated entry comes back
// with month 0, day 0, year 50, hour 0, minute 0: test month before showing
// a date.
void UnpackEntry(const DirFileRecord& record, DirFileFields& fields);
