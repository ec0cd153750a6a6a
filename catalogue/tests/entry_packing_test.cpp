// Packing and unpacking of entries: the stamp, the name codes and what
// happens to values that do not fit.
#include "catalogue/entry_packing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Sends field sets through PackEntry and UnpackEntry and checks both the packed bits and what
// comes back. Inputs are built with Fields and go through RoundTrip; the result is compared whole
// with ExpectSameFields, or value by value where packing changes something. Tests that pin the
// layout also take the packed record, because a round trip alone would still pass if both
// directions misplaced the same bit.
DirFileFields Fields(int month, int day, int year, int hour, int minute, int level, int isAm,
                     int isDir, const char* name, std::uint32_t size = 0) {
  DirFileFields f{};
  f.size = size;
  f.month = static_cast<std::uint8_t>(month);
  f.day = static_cast<std::uint8_t>(day);
  f.year = static_cast<std::uint8_t>(year);
  f.hour = static_cast<std::uint8_t>(hour);
  f.minute = static_cast<std::uint8_t>(minute);
  f.level = static_cast<std::uint8_t>(level);
  f.isAm = static_cast<std::uint8_t>(isAm);
  f.isDir = static_cast<std::uint8_t>(isDir);
  std::memset(f.name, ' ', sizeof f.name);
  // Copied without a clamp or a terminator, so a name may have at most the field's 12 characters;
  // a shorter one keeps the spaces set above.
  std::memcpy(f.name, name, std::strlen(name));
  return f;
}

// The field has no terminator, so the length is passed and the padding stays in the text.
std::string Name(const DirFileFields& f) { return std::string(f.name, sizeof f.name); }

DirFileFields RoundTrip(const DirFileFields& in, DirFileRecord* packed = nullptr) {
  DirFileRecord record;
  std::memset(&record, 0xAB, sizeof record);  // every byte must be written
  PackEntry(in, record);
  if (packed) *packed = record;
  DirFileFields out;
  // Filled beforehand so that a field UnpackEntry does not set shows up instead of happening to
  // read as zero.
  std::memset(&out, 0xCD, sizeof out);
  UnpackEntry(record, out);
  return out;
}

// Suits only inputs that packing leaves unchanged: dated, every value within its bits, and names
// in upper case without [, \, ] or ^.
void ExpectSameFields(const DirFileFields& want, const DirFileFields& got) {
  EXPECT_EQ(want.size, got.size);
  EXPECT_EQ(want.month, got.month);
  EXPECT_EQ(want.day, got.day);
  EXPECT_EQ(want.year, got.year);
  EXPECT_EQ(want.hour, got.hour);
  EXPECT_EQ(want.minute, got.minute);
  EXPECT_EQ(want.level, got.level);
  EXPECT_EQ(want.isAm, got.isAm);
  EXPECT_EQ(want.isDir, got.isDir);
  EXPECT_EQ(Name(want), Name(got));
}

TEST(EntryPacking, StampOfADatedFileAndBack) {
  const DirFileFields in = Fields(12, 31, 99, 11, 59, 3, 0, 0, "REPORT.DOC", 123456789);
  DirFileRecord record;
  const DirFileFields out = RoundTrip(in, &record);
  // 3487792524 is 0xCFE37D8C. From the top bit down: month 12 in 4 bits, day 31 in 5, year 99 - 50
  // = 49 in 6, hour 11 in 4, minute 59 in 6, level 3 in 5, then the AM and directory flags, both
  // 0.
  EXPECT_EQ(ValueOf(record.stamp), 3487792524u);
  EXPECT_EQ(ValueOf(record.size), 123456789u);
  ExpectSameFields(in, out);
}

TEST(EntryPacking, UndatedDirectoryKeepsOnlyLevelAndFlags) {
  DirFileRecord record;
  const DirFileFields out = RoundTrip(Fields(0, 17, 93, 5, 30, 1, 0, 1, "DOS"), &record);
  // Level 1 shifted past the two flags gives 4, and the directory flag adds 1; the day, year and
  // time passed in leave no bits.
  EXPECT_EQ(ValueOf(record.stamp), 5u);
  EXPECT_EQ(out.month, 0);
  EXPECT_EQ(out.day, 0);
  // The year is stored less 50, so zero bits read back as 50, not 0.
  EXPECT_EQ(out.year, 50);
  EXPECT_EQ(out.hour, 0);
  EXPECT_EQ(out.minute, 0);
  EXPECT_EQ(out.level, 1);
  EXPECT_EQ(out.isDir, 1);
}

// Year 113 is stored as 63, the most that six bits hold, and level 31 fills its five bits.
TEST(EntryPacking, FieldExtremesSurvive) {
  const DirFileFields cases[] = {
      Fields(1, 1, 50, 1, 0, 0, 1, 0, "A"),                 // 01-01-1950 01:00 AM
      Fields(12, 31, 113, 12, 59, 31, 1, 1, "Z", 0),        // last packable year, level 31
      Fields(6, 15, 95, 12, 0, 31, 0, 0, "X", 4294967295u),
  };
  for (const auto& in : cases) {
    SCOPED_TRACE(Name(in));
    ExpectSameFields(in, RoundTrip(in));
  }
}

// A code is the character minus 32, so six bits cover space to "_". The characters {, `, } and ~
// share the codes of [, \, ] and ^, and unpacking gives back the former.
TEST(EntryPacking, NamesAndTheFourSharedCodes) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"TEMP~1.{A}  ", "TEMP~1.{A}  "},
      {"A[B].^      ", "A{B}.~      "},
      {"\\`]}        ", "``}}        "},
      {"!#$%&'()-@_ ", "!#$%&'()-@_ "},
      {"ABCDEFGHIJKL", "ABCDEFGHIJKL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Name(RoundTrip(Fields(3, 4, 91, 5, 6, 2, 1, 0, c.in))), c.out);
  }
}

TEST(EntryPacking, TwelveUnderscoresFillTheNameBytes) {
  DirFileRecord record;
  // "_" has code 63, six one bits; twelve of them make 72 bits, exactly the nine bytes.
  RoundTrip(Fields(0, 0, 0, 0, 0, 0, 0, 0, "____________"), &record);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(ValueOf(record.packedName[i]), 0xFF) << "byte " << i;
}

// Pins each character's place in the 9 name bytes, including the three
// pieces of the twelfth character.
TEST(EntryPacking, NameCodePlaces) {
  const struct {
    int position;
    char c;  // code 1, 4 or 16 lands in one known bit
    int byte;
    int value;
  } cases[] = {
      {0, '!', 0, 0x04},  {1, '!', 1, 0x01},  {2, '!', 1, 0x40},  {3, '!', 2, 0x10},
      {4, '!', 3, 0x04},  {5, '!', 4, 0x04},  {6, '!', 5, 0x01},  {7, '!', 5, 0x40},
      {8, '!', 6, 0x10},  {9, '!', 7, 0x04},  {10, '!', 8, 0x01}, {11, '!', 0, 0x01},
      {11, '$', 4, 0x01}, {11, '0', 8, 0x40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "position " << c.position << " char " << c.c);
    // Spaces have code 0, so the one character set below accounts for every bit found in the name
    // bytes.
    DirFileFields f = Fields(0, 0, 0, 0, 0, 0, 0, 0, "");
    f.name[c.position] = c.c;
    DirFileRecord record;
    const DirFileFields out = RoundTrip(f, &record);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(ValueOf(record.packedName[i]), i == c.byte ? c.value : 0) << "byte " << i;
    EXPECT_EQ(Name(out), Name(f));
  }
}

// Every code in every position, against its neighbours all "_".
TEST(EntryPacking, EveryCodeInEveryPosition) {
  // With neighbours of all ones, a code that clears a bit outside its own six changes another
  // character of the name.
  for (int position = 0; position < 12; ++position) {
    for (int ch = ' '; ch <= '_'; ++ch) {
      DirFileFields f = Fields(2, 3, 94, 4, 5, 6, 0, 1, "____________");
      f.name[position] = static_cast<char>(ch);
      std::string want = Name(f);
      for (char& w : want) {
        if (w == '[') w = '{';
        if (w == '\\') w = '`';
        if (w == ']') w = '}';
        if (w == '^') w = '~';
      }
      const DirFileFields out = RoundTrip(f);
      ASSERT_EQ(Name(out), want) << "position " << position << " char " << ch;
      ASSERT_EQ(out.level, 6);
    }
  }
}

// Dates outside 1950 to 2013 cannot be stored: the entry goes undated and
// nothing else changes.
TEST(EntryPacking, YearsOutsideThePackableRangeGoUndated) {
  const struct {
    int year;
    bool dated;
  } cases[] = {{49, false}, {50, true}, {99, true}, {113, true}, {114, false}, {200, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(1900 + c.year);
    const DirFileFields in = Fields(7, 4, c.year, 9, 41, 4, 1, 0, "README.TXT", 4096);
    const DirFileFields out = RoundTrip(in);
    if (c.dated) {
      ExpectSameFields(in, out);
    } else {
      EXPECT_EQ(out.month, 0);
      EXPECT_EQ(out.size, 4096u);
      EXPECT_EQ(out.level, 4);
      EXPECT_EQ(out.isAm, 1);
      EXPECT_EQ(out.isDir, 0);
      EXPECT_EQ(Name(out), "README.TXT  ");
    }
  }
}

// Values too wide for their bits keep their low bits and leave the other
// fields alone; characters without a code become upper case or "_".
TEST(EntryPacking, OutOfWidthValuesDoNotDisturbOtherFields) {
  DirFileFields in = Fields(5, 6, 96, 7, 8, 33, 0, 1, "ab|\x01\x7f\xe9.x");
  // A flag counts as set for any nonzero value: keeping only the low bit of 2 would give 0.
  in.isAm = 2;
  const DirFileFields out = RoundTrip(in);
  EXPECT_EQ(out.level, 1);  // 33 & 31
  EXPECT_EQ(out.isAm, 1);
  EXPECT_EQ(out.isDir, 1);
  EXPECT_EQ(out.minute, 8);
  EXPECT_EQ(out.hour, 7);
  EXPECT_EQ(out.day, 6);
  EXPECT_EQ(out.year, 96);
  EXPECT_EQ(out.month, 5);
  EXPECT_EQ(Name(out), "AB____.X    ");

  // The excess bits are dropped, not carried into the next field: day 40 becomes 8, hour 20
  // becomes 4 and minute 70 becomes 6.
  const DirFileFields wide = RoundTrip(Fields(5, 40, 96, 20, 70, 2, 0, 0, "F"));
  EXPECT_EQ(wide.day, 40 & 31);
  EXPECT_EQ(wide.hour, 20 & 15);
  EXPECT_EQ(wide.minute, 70 & 63);
  EXPECT_EQ(wide.month, 5);
  EXPECT_EQ(wide.year, 96);
  EXPECT_EQ(wide.level, 2);

  EXPECT_EQ(RoundTrip(Fields(16, 1, 96, 1, 1, 2, 0, 0, "F")).month, 0);  // no 4-bit month
}

}  // namespace
