// The entry lines of a listing: each line's level, name, date, time and
// size, read in place, and the packing of a volume's run of them.
#include "catalogue_formats/listing_entries.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "catalogue/tables.h"
#include "catalogue_formats/listing_lines.h"
#include "catalogue_formats/listing_reader.h"
#include "listing_format/listing_format.h"

namespace listing_reading {
namespace {

// The file size that ends an entry line, looked for after the name columns
// (from `from`) of a line of `length` characters: digits, with or without
// commas, after a blank or after the "M" that ends the time (a 12-character
// size fills its field and touches the time), trailing blanks apart. False
// for any other line, which is a directory's. `start` is where the size
// begins; `value` is its value, a size past 32 bits held as the largest.
struct SizeText {
  std::size_t start;
  std::uint32_t value;
};
inline bool FindSizeEndingLine(const char* line, std::size_t from, std::size_t length, SizeText& size) {
  // Powers of ten up to the largest a 32-bit count needs.
  static constexpr std::uint64_t kPowers[] = {1,       10,       100,       1000,       10000,      100000,
                                              1000000, 10000000, 100000000, 1000000000, 10000000000};
  constexpr std::size_t kPowerCount = sizeof kPowers / sizeof kPowers[0];
  std::size_t end = length;
  while (end > from && line[end - 1] == ' ') --end;
  // Read from the right, each digit by its place; a nonzero digit beyond the
  // places of a 32-bit count makes the size the largest.
  std::size_t start = end, places = 0;
  std::uint64_t value = 0;
  bool beyond = false;
  for (; start > from; --start) {
    const unsigned digit = static_cast<unsigned char>(line[start - 1]) - static_cast<unsigned>('0');
    if (digit < 10) {
      if (places < kPowerCount) value += digit * kPowers[places]; else beyond |= digit != 0;
      ++places;
    } else if (line[start - 1] != ',') {
      break;
    }
  }
  if (places == 0 || start == from || (line[start - 1] != ' ' && line[start - 1] != 'M')) return false;
  size = {start, beyond ? static_cast<std::uint32_t>(kLargestCount)
                        : static_cast<std::uint32_t>(std::min<std::uint64_t>(value, kLargestCount))};
  return true;
}

// The decimal value of the text from `p` to `end`, read as DecimalValue
// reads it.
std::uint32_t ValueIn(const char* p, const char* end) {
  while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  std::uint32_t value = 0;
  for (; p < end && IsDigit(*p); ++p) value = value * 10 + static_cast<std::uint32_t>(*p - '0');
  return negative ? 0u - value : value;
}

// The value at `offset` of a date text of `length` characters, which blanks
// or the end of the line follow; positions past its end read as empty.
inline std::uint32_t FieldAt(const char* date, int length, int offset) {
  if (offset >= length) return 0;
  const char* p = date + offset;
  // The usual case, two digits and then no digit, without the general path.
  if (offset + 2 < length && IsDigit(p[0]) && IsDigit(p[1]) && !IsDigit(p[2]))
    return static_cast<std::uint32_t>((p[0] - '0') * 10 + (p[1] - '0'));
  return ValueIn(p, date + length);
}

// One entry line, as read (without its line end), into `fields`. Read in
// place, whole up to kEntryLineKept characters. A line that ends with a size
// is a file, any other a directory: the length of a line tells nothing once
// the date column moves right below level 6.
void ReadEntryLine(std::string_view whole, DirFileFields& fields) {
  const char* line = whole.data();
  const std::size_t kept = std::min(whole.size(), kEntryLineKept);

  fields = DirFileFields{};
  const std::size_t k = PrefixColumn(line, kept, nullptr);
  // At most 63 for a line of kEntryLineKept; PackEntries leaves out what
  // passes kDeepestEntryLevel.
  fields.level = static_cast<std::uint8_t>(k / listing::kTreeStep);
  if (k + listing::kNameWidth <= kept) {
    std::memcpy(fields.name, line + k, listing::kNameWidth);
  } else {
    // A line that ends inside the name leaves the rest of the field blank.
    for (std::size_t i = 0; i < static_cast<std::size_t>(listing::kNameWidth); ++i)
      fields.name[i] = k + i < kept ? line[k + i] : ' ';
  }
  const std::size_t nameEnd = std::min(k + listing::kNameWidth, kept);
  SizeText size{};
  std::size_t end = kept;
  if (FindSizeEndingLine(line, nameEnd, kept, size)) {
    fields.size = size.value;
    end = size.start;
  } else {
    fields.isDir = 1;
  }

  // The date and time: the text between the name and the size without its
  // outer blanks.
  const std::size_t first = SkipBlanks(line, nameEnd, end);
  while (end > first && line[end - 1] == ' ') --end;
  const int length = static_cast<int>(end - first);
  if (length == 0) return;
  const char* date = line + first;
  fields.month = static_cast<std::uint8_t>(FieldAt(date, length, listing::kMonthOffset));
  fields.day = static_cast<std::uint8_t>(FieldAt(date, length, listing::kDayOffset));
  // The whole four-digit year, kept as year - 1900; a year that does not fit
  // the field is stored as 0, which the packer keeps as no date.
  const char* y = date + listing::kYearOffset;
  const std::uint32_t year =
      listing::kYearOffset + 4 < length && IsDigit(y[0]) && IsDigit(y[1]) && IsDigit(y[2]) &&
              IsDigit(y[3]) && !IsDigit(y[4])
          ? static_cast<std::uint32_t>(((y[0] - '0') * 10 + (y[1] - '0')) * 100 + (y[2] - '0') * 10 + (y[3] - '0'))
          : FieldAt(date, length, listing::kYearOffset);
  fields.year = year >= 1900 && year <= 1900 + 255 ? static_cast<std::uint8_t>(year - 1900) : 0;
  fields.hour = static_cast<std::uint8_t>(FieldAt(date, length, listing::kHourOffset));
  fields.minute = static_cast<std::uint8_t>(FieldAt(date, length, listing::kMinuteOffset));
  fields.isAm = listing::kAmPmOffset < length && date[listing::kAmPmOffset] == 'A' ? 1 : 0;
}

}  // namespace

bool EntryRun::Short() const {
  // Runs shorter than this are packed at once: a thread is not worth it.
  // A block's lines are counted as lines of a listing's usual length.
  constexpr std::size_t kShortRun = 256;
  constexpr std::size_t kUsualLine = 64;
  return block.empty() ? lines.size() < kShortRun : block.size() < kShortRun * kUsualLine;
}

void PackRun(EntryRun& run) {
  std::free(run.records);
  run.count = 0;
  run.deep = 0;
  constexpr std::size_t kMostPacked = static_cast<std::size_t>(kMaxEntries) + 1;
  // Every line of a block but the last takes at least two characters: an
  // empty one would have ended it.
  const std::size_t room =
      std::min(run.block.empty() ? run.lines.size() : (run.block.size() + 1) / 2, kMostPacked);
  run.records = static_cast<DirFileRecord*>(std::malloc(std::max<std::size_t>(room, 1) * sizeof(DirFileRecord)));
  if (run.records == nullptr) return;
  // Unpacked into a local record, which the compiler may keep at hand.
  DirFileFields fields{};
  // False once the run holds one entry more than a table.
  auto pack = [&run, &fields](std::string_view line) {
    ReadEntryLine(line, fields);
    if (fields.level > kDeepestEntryLevel) {
      ++run.deep;
      return true;
    }
    PackEntry(fields, run.records[run.count++]);
    run.last = fields;
    return run.count < kMostPacked;
  };
  if (run.block.empty()) {
    for (std::string_view line : run.lines)
      if (!pack(line)) break;
    return;
  }
  for (std::size_t at = 0, next = 0; at < run.block.size(); at = next) {
    bool ended = false;
    const std::string_view line = LineAt(run.block, at, next, ended);
    if (!line.empty() && line.front() == listing::kRootMark) continue;
    if (!pack(line.substr(0, kEntryLineKept))) break;
  }
}

}  // namespace listing_reading
