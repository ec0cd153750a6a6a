// The listing reader: one tape listing text into one tape of the catalogue.
#include "catalogue_files/listing_reader.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "catalogue/entry_packing.h"
#include "catalogue/fatal_messages.h"
#include "catalogue/tables.h"
#include "tape_listing_tool/listing_format.h"

namespace {

inline constexpr int kMsgNotAListing = 162;

// One line of the text, without its line end.
struct Line {
  std::string_view text;
  bool ended = false;  // a line end followed it
};

// The next line, or false at the end of the text. A CR directly before the
// LF belongs to the line end.
bool NextLine(ListingText& text, Line& line) {
  const std::size_t size = text.data.size();
  if (text.position >= size) return false;
  const char* begin = text.data.data() + text.position;
  const std::size_t rest = size - text.position;
  const void* lf = std::memchr(begin, '\n', rest);
  if (lf == nullptr) {
    line = {std::string_view(begin, rest), false};
    text.position = size;
    return true;
  }
  std::size_t length = static_cast<const char*>(lf) - begin;
  text.position += length + 1;
  if (length > 0 && begin[length - 1] == '\r') --length;
  line = {std::string_view(begin, length), true};
  return true;
}

// The length ReadListLine reports: the line end counts as one character.
int ReportedLength(const Line& line) {
  std::size_t n = line.text.size() + (line.ended ? 1 : 0);
  return n > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n);
}

// As ReadListLine; `length` receives the length of the whole line without
// its line end, which decides between a directory and a file.
int ReadLine(char* buffer, int size, ListingText& text, std::size_t& length) {
  std::memset(buffer, 0, static_cast<std::size_t>(size));
  Line line;
  if (!NextLine(text, line)) {
    length = 0;
    return -1;
  }
  length = line.text.size();
  std::size_t kept = std::min(line.text.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, line.text.data(), kept);
  return ReportedLength(line);
}

// Copies at most `count` characters of `source` (stopping at its end) into
// the text field `field` of `width` bytes, zero-padding the rest; at most
// width - 1 characters are kept.
void CopyText(char* field, std::size_t width, const char* source, std::size_t count) {
  std::size_t n = 0;
  count = std::min(count, width - 1);
  while (n < count && source[n] != '\0') {
    field[n] = source[n];
    ++n;
  }
  std::memset(field + n, 0, width - n);
}

// Trimmed and comma-free value of `text`, cut first to `cut` characters.
std::uint32_t NumberText(const char* text, std::size_t cut) {
  char number[listing::kMaxLineText + 1] = {};
  std::strncpy(number, text, std::min(cut, sizeof number - 1));
  if (TrimBlanks(number) > 0) RemoveCommas(number);
  return DecimalValue(number);
}

// The file size that ends an entry line: the digits and commas at its end,
// after a blank or after the "M" that ends the time (a 12-character size
// fills its field and touches the time); else 0. Taking it from the end
// rather than from a fixed column keeps the leading digits of a size of nine
// or more digits.
std::uint32_t SizeEndingLine(const char* line, std::size_t length) {
  std::size_t end = length;
  while (end > 0 && line[end - 1] == ' ') --end;
  std::size_t start = end;
  while (start > 0 && ((line[start - 1] >= '0' && line[start - 1] <= '9') || line[start - 1] == ','))
    --start;
  if (start == end || (start > 0 && line[start - 1] != ' ' && line[start - 1] != 'M')) return 0;
  std::uint32_t value = 0;
  for (std::size_t i = start; i < end; ++i)
    if (line[i] != ',') value = value * 10 + static_cast<std::uint32_t>(line[i] - '0');
  return value;
}

// The value at `offset` of a trimmed date text of `length` characters;
// positions past its end read as empty.
std::uint32_t FieldAt(const char* date, int length, int offset) {
  return offset < length ? DecimalValue(date + offset) : 0;
}

// One entry line into `fields`.
void ReadEntryLine(char* line, std::size_t lineLength, DirFileFields& fields) {
  fields = DirFileFields{};
  const std::size_t kept = std::strlen(line);
  if (lineLength <= static_cast<std::size_t>(listing::kLongestDirectoryLine)) {
    fields.isDir = 1;
  } else {
    fields.size = SizeEndingLine(line, kept);
  }
  const std::size_t k = static_cast<std::size_t>(BlankPrefix(line));
  fields.level = static_cast<std::uint8_t>(k / listing::kTreeStep);
  // A line that ends inside the name leaves the rest of the field blank.
  for (std::size_t i = 0; i < static_cast<std::size_t>(listing::kNameWidth); ++i)
    fields.name[i] = k + i < kept ? line[k + i] : ' ';

  char* date = line + std::min(k + listing::kNameWidth, kept);
  const int length = TrimBlanks(date);
  if (length == 0) return;
  fields.month = static_cast<std::uint8_t>(FieldAt(date, length, listing::kMonthOffset));
  fields.day = static_cast<std::uint8_t>(FieldAt(date, length, listing::kDayOffset));
  // The whole four-digit year, kept as year - 1900; a year that does not fit
  // the field is stored as 0, which the packer keeps as no date.
  const std::uint32_t year = FieldAt(date, length, listing::kYearOffset);
  fields.year = year >= 1900 && year <= 1900 + 255 ? static_cast<std::uint8_t>(year - 1900) : 0;
  fields.hour = static_cast<std::uint8_t>(FieldAt(date, length, listing::kHourOffset));
  fields.minute = static_cast<std::uint8_t>(FieldAt(date, length, listing::kMinuteOffset));
  fields.isAm = listing::kAmPmOffset < length && date[listing::kAmPmOffset] == 'A' ? 1 : 0;
}

// The keys are string literals, so their data ends with a terminator.
bool Contains(const char* line, std::string_view key) {
  return std::strstr(line, key.data()) != nullptr;
}

// The volume line: the volume's size and number, and for the first volume
// the tape's label.
void ReadVolumeLine(char* line, bool first, TapeRecord& tape, VolumeRecord& volume,
                    Progress& progress) {
  const char* lastColon = std::strrchr(line, ':');
  const std::uint32_t size = NumberText(lastColon + 1, listing::kMaxLineText);
  volume.size += size;
  tape.bytesTotal += size;

  const char* hash = std::strrchr(line, '#');
  volume.number = hash ? static_cast<std::int16_t>(DecimalValue(hash + 1)) : 0;

  if (!first) return;
  if (char* sizeKey = std::strstr(line, "Volume size:")) *sizeKey = '\0';
  char* label = std::strchr(line, ':') + 1;
  TrimBlanks(label);
  CopyText(tape.label, sizeof tape.label, label, listing::kLabelWidth);
  progress.Line(201, tape.label);
}

// The created line: date, time and version, taken by column.
void ReadCreatedLine(const char* line, VolumeRecord& volume) {
  char date[listing::kCreatedDateKept + 1] = {};
  std::memcpy(date, line + listing::kCreatedDateColumn, listing::kCreatedKeptHead);
  std::memcpy(date + listing::kCreatedKeptHead,
              line + listing::kCreatedDateColumn + listing::kCreatedYearTail, 2);
  CopyText(volume.createdDate, sizeof volume.createdDate, date, listing::kCreatedDateKept);
  CopyText(volume.createdTime, sizeof volume.createdTime, line + listing::kCreatedTimeColumn,
           listing::kCreatedTimeWidth);
  CopyText(volume.version, sizeof volume.version, line + listing::kVersionColumn,
           listing::kVersionWidth);
}

void ReadTitleLine(char* line, VolumeRecord& volume, Progress& progress) {
  char* colon = std::strchr(line, ':');
  char* title = colon ? colon + 1 : line + std::strlen(line);
  TrimBlanks(title);
  CopyText(volume.title, sizeof volume.title, title, listing::kTitleWidth);
  progress.Line(202, volume.title);
}

// Entry lines from the current place up to an empty line or the end; root
// lines are not entries.
int CountEntries(ListingText& text) {
  int count = 0;
  Line line;
  while (NextLine(text, line) && ReportedLength(line) != 1)
    if (line.text.empty() || line.text.front() != listing::kRootMark) ++count;
  return count;
}

// After the first volume: the tape's totals, up to the "Bytes used:" line.
void ReadTotals(ListingText& text, TapeRecord& tape) {
  char line[kListLineSize];
  while (ReadListLine(line, kListLineSize, text) >= 0) {
    if (Contains(line, listing::kBytesAvailableKey))
      tape.bytesFree = NumberText(std::strchr(line, ':') + 1, 16);
    if (Contains(line, listing::kBytesUsedKey)) {
      tape.bytesUsed = NumberText(std::strchr(line, ':') + 1, 22);
      return;
    }
  }
}

// Packs up to `count` entry lines into the volume's table.
void FillEntries(ListingText& text, VolumeRecord& volume, int count) {
  char line[kListLineSize];
  DirFileRecord* entries = volume.entries;
  int filled = 0;
  while (filled < count) {
    std::size_t length = 0;
    const int n = ReadLine(line, kListLineSize, text, length);
    if (n < 0 || n == 1) break;
    if (line[0] == listing::kRootMark) continue;
    ReadEntryLine(line, length, entryFields);
    PackEntry(entryFields, entries[filled]);
    volume.entryCount = static_cast<std::uint16_t>(++filled);
  }
}

}  // namespace

int ReadListLine(char* buffer, int size, ListingText& text) {
  std::size_t length = 0;
  return ReadLine(buffer, size, text, length);
}

int TrimBlanks(char* text) {
  std::size_t n = std::strlen(text);
  while (n > 1 && text[n - 1] == ' ') text[--n] = '\0';
  std::size_t lead = 0;
  while (lead < n && text[lead] == ' ') ++lead;
  if (lead > 0) {
    std::memmove(text, text + lead, n - lead + 1);
    n -= lead;
  }
  return static_cast<int>(n);
}

void RemoveCommas(char* text) {
  char* out = text;
  for (const char* in = text; *in != '\0'; ++in)
    if (*in != ',') *out++ = *in;
  *out = '\0';
}

int BlankPrefix(char* line) {
  int column = 0;
  for (; line[column] != '\0'; ++column) {
    const unsigned char c = static_cast<unsigned char>(line[column]);
    if (c >= 0x21 && c <= 0x7E) break;
    line[column] = ' ';
  }
  return column;
}

std::uint32_t DecimalValue(const char* text) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  std::uint32_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10 + static_cast<std::uint32_t>(*text - '0');
  return negative ? 0u - value : value;
}

bool IsTapeListing(std::string_view listing) {
  ListingText text{listing};
  char line[kListLineSize];
  ReadListLine(line, kListLineSize, text);
  if (ReadListLine(line, kListLineSize, text) < 0) return false;
  return Contains(line, listing::kVersionKey);
}

int ReadListing(std::string_view listing, TapeRecord& tape, Progress& progress) {
  ListingText text{listing};
  char line[kListLineSize];
  ReadListLine(line, kListLineSize, text);
  ReadListLine(line, kListLineSize, text);
  int volumeIndex = 0;
  while (ReadListLine(line, kListLineSize, text) >= 0) {
    if (!Contains(line, listing::kVolumeLabelKey)) continue;
    if (!GrowVolumeTable(tape, 1)) return kMsgTooManyVolumes;
    ++tape.volumeCount;
    VolumeRecord* volumes = tape.volumes;
    VolumeRecord& volume = volumes[volumeIndex];
    ReadVolumeLine(line, volumeIndex == 0, tape, volume, progress);
    // A file that ends inside the header leaves the missing lines empty.
    ReadListLine(line, kListLineSize, text);
    ReadCreatedLine(line, volume);
    ReadListLine(line, kListLineSize, text);
    ReadTitleLine(line, volume, progress);

    // Counted first, so that the table is made once at its final size.
    const std::size_t entriesStart = text.position;
    const int count = CountEntries(text);
    progress.Line(203, std::to_string(count) + " Files and Directories loading");
    if (volumeIndex == 0) ReadTotals(text, tape);
    if (!CreateEntryTable(volume, count)) return kMsgTooManyEntries;
    text.position = entriesStart;
    FillEntries(text, volume, count);
    ++volumeIndex;
  }
  return 0;
}

int ImportListing(std::string_view listing, Progress& progress) {
  if (!IsTapeListing(listing)) return kMsgNotAListing;
  if (!ResizeTapeTable(1)) return kMsgTooManyTapes;
  TapeRecord& tape = tapeTable[tapeCount];
  if (int id = ReadListing(listing, tape, progress); id != 0) {
    ReleaseTapeTables(tape);
    ResizeTapeTable(-1);
    return id;
  }
  ++tapeCount;
  return 0;
}

bool LoadListingFile(const std::string& path, std::string& contents, std::string& error) {
  contents.clear();
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  // One read of the whole file where its size is known, then whatever more
  // there is (a file that grew, or one without a size).
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  std::size_t have = 0;
  if (!ec && size > 0) {
    contents.resize(static_cast<std::size_t>(size));
    have = std::fread(contents.data(), 1, contents.size(), file);
    contents.resize(have);
  }
  if (!std::ferror(file)) {
    char chunk[1 << 16];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) contents.append(chunk, got);
  }
  const bool failed = std::ferror(file) != 0;
  const int code = errno;
  std::fclose(file);
  if (failed) {
    error = std::strerror(code ? code : EIO);
    contents.clear();
    return false;
  }
  return true;
}
