// The catalogue's records: a tape, a volume of a tape, and one packed
// directory or file entry of a volume, plus the unpacked form of an entry.
//
// The stored parts of the records are a file format: the Tape Data File
// copies bytes 0 to 113 of a TapeRecord, bytes 2 to 88 of a VolumeRecord and
// the whole DirFileRecord to and from the file as they lie in memory. So the
// records are packed, their integers little-endian, and their text fields
// zero-terminated and zero-padded to their full width.
//
// The in-memory references (`volumes`, `entries`) follow the stored part. On a
// 64-bit build they are 8 bytes, so sizeof(TapeRecord) is 122 and
// sizeof(VolumeRecord) is 97 rather than 118 and 93; what is checked below is
// the offset of every field, that is, the stored part.
//
// Being packed, the reference fields sit at unaligned offsets: read and assign
// them by value, never bind a reference or take their address. The same goes
// for every multi-byte field of a record reached through a table: anything
// that takes a reference (std::min, a test's EXPECT_EQ) gets ValueOf(field).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

static_assert(std::endian::native == std::endian::little,
              "records are copied to and from files as they lie in memory");

#pragma pack(push, 1)

// One directory or file entry: size, packed date/time/level/flags, packed
// name (bit layout in catalogue/entry_format.h).
struct DirFileRecord {
  std::uint32_t size;           // bytes; 0 for a directory
  std::uint32_t stamp;          // date, time, level, AM flag, directory flag
  std::uint8_t packedName[9];   // 12 characters, 6 bits each
};

struct VolumeRecord {
  std::int16_t number;          // not stored; the reader sets the index
  char title[48];
  char createdDate[11];         // "MM-DD-YY" with the listing's separators
  char createdTime[9];
  char version[13];
  std::uint32_t size;
  std::uint16_t entryCount;     // records in `entries`
  DirFileRecord* entries;       // the volume's dir/file table; null when empty
};

struct TapeRecord {
  char label[19];
  char note[81];
  std::uint32_t bytesTotal;
  std::uint32_t bytesFree;
  std::uint32_t bytesUsed;
  std::uint16_t volumeCount;    // records in `volumes`
  VolumeRecord* volumes;        // the tape's volume table; null when empty
};

#pragma pack(pop)

// A copy of a (packed) field, for code that would bind a reference to it.
template <typename T>
constexpr T ValueOf(T value) {
  return value;
}

// The text of a text field up to its terminator, never past its width: a
// field read from a file may lack its terminator.
template <std::size_t N>
std::string FieldText(const char (&field)[N]) {
  std::size_t n = 0;
  while (n < N && field[n] != '\0') ++n;
  return std::string(field, n);
}

// The stored parts, as the Tape Data File holds them.
inline constexpr std::size_t kTapeRecordSize = 118;      // with a 4-byte reference
inline constexpr std::size_t kVolumeRecordSize = 93;     // with a 4-byte reference
inline constexpr std::size_t kDirFileRecordSize = 17;
inline constexpr std::size_t kTapeStoredSize = 114;      // bytes 0 to 113
inline constexpr std::size_t kVolumeStoredOffset = 2;    // `number` is not stored
inline constexpr std::size_t kVolumeStoredSize = 87;     // bytes 2 to 88

static_assert(sizeof(DirFileRecord) == kDirFileRecordSize);
static_assert(offsetof(DirFileRecord, size) == 0);
static_assert(offsetof(DirFileRecord, stamp) == 4);
static_assert(offsetof(DirFileRecord, packedName) == 8);

static_assert(offsetof(VolumeRecord, number) == 0);
static_assert(offsetof(VolumeRecord, title) == 2);
static_assert(offsetof(VolumeRecord, createdDate) == 50);
static_assert(offsetof(VolumeRecord, createdTime) == 61);
static_assert(offsetof(VolumeRecord, version) == 70);
static_assert(offsetof(VolumeRecord, size) == 83);
static_assert(offsetof(VolumeRecord, entryCount) == 87);
static_assert(offsetof(VolumeRecord, entries) == 89);
static_assert(sizeof(VolumeRecord) == 89 + sizeof(DirFileRecord*));
static_assert(kVolumeStoredOffset + kVolumeStoredSize == offsetof(VolumeRecord, entries));

static_assert(offsetof(TapeRecord, label) == 0);
static_assert(offsetof(TapeRecord, note) == 19);
static_assert(offsetof(TapeRecord, bytesTotal) == 100);
static_assert(offsetof(TapeRecord, bytesFree) == 104);
static_assert(offsetof(TapeRecord, bytesUsed) == 108);
static_assert(offsetof(TapeRecord, volumeCount) == 112);
static_assert(offsetof(TapeRecord, volumes) == 114);
static_assert(sizeof(TapeRecord) == 114 + sizeof(VolumeRecord*));
static_assert(kTapeStoredSize == offsetof(TapeRecord, volumes));

// An entry unpacked; every reader unpacks into the shared `entryFields`
// (catalogue/tables.h) and works from its fields.
struct DirFileFields {
  std::uint32_t size;     // bytes; 0 for a directory
  std::uint8_t month;     // 1 to 12; 0: the entry has no date and time
  std::uint8_t day;       // 1 to 31
  std::uint8_t year;      // year - 1900; packable from 50 to 113 (1950 to 2013)
  std::uint8_t hour;      // 1 to 12
  std::uint8_t minute;    // 0 to 59
  std::uint8_t level;     // depth in the volume's directory tree, 0 to 31
  std::uint8_t isAm;      // 1 before noon
  std::uint8_t isDir;     // 1 for a directory
  char name[12];          // space-padded, no terminator
};
