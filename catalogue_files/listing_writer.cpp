// The listing writer: a tape as a listing in the Zendril form.
#include "catalogue_files/listing_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "catalogue/entry_packing.h"
#include "catalogue/tables.h"
#include "catalogue/thousands.h"
#include "tape_listing_tool/listing_format.h"

namespace {

// A text field up to its terminator, never past its width.
std::string_view TextOf(const char* field, std::size_t width) {
  std::size_t n = 0;
  while (n < width && field[n] != '\0') ++n;
  return std::string_view(field, n);
}

// Two decimal digits of a value below 100.
char* TwoDigits(char* out, unsigned value) {
  // The last % 10 keeps this a single digit for larger values too, dropping the hundreds: 123
  // gives "23".
  out[0] = static_cast<char>('0' + value / 10 % 10);
  out[1] = static_cast<char>('0' + value % 10);
  return out + 2;
}

// The decimal digits of `value` with thousands separators, terminated.
void SizeText(std::uint32_t value, char* text) {
  // Ten digits are the most a 32-bit value needs (4294967295). They come out lowest first and are
  // turned round below, and the do loop gives 0 its one digit. `text` needs room for the
  // separators and the NUL as well.
  char digits[11];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
  text[n] = '\0';
  InsertThousands(text);
}

// Writes one volume's block: heading, entries, totals. The totals are the tape's own, so the
// blocks of one tape all end with the same figures.
void WriteVolume(const TapeRecord& tape, const VolumeRecord& volume, ListingSink& out,
                 Progress& progress) {
  WriteListLine(listing::kDashLine, out);
  WriteListLine(listing::kVersionDashLine, out);
  WriteListLine(listing::kDashLine, out);
  const std::string_view title = TextOf(volume.title, sizeof volume.title - 1);
  progress.Line(202, title);

  char line[256];
  char size[16];
  SizeText(volume.size, size);
  // The precisions cut the label, time and version, which keeps the line inside the buffer; the
  // returned length is used as the view's length, and that holds only while nothing is truncated.
  int n = std::snprintf(line, sizeof line, "Volume #%3i    Volume label: %-18.18sVolume size: %s",
                        static_cast<int>(volume.number), tape.label, size);
  WriteListLine(std::string_view(line, static_cast<std::size_t>(n)), out);
  // Padded to their widths: the import reads this line by column.
  const std::string date = CreatedDateText(volume.createdDate);
  n = std::snprintf(line, sizeof line, "Created on %-10s at %-8.8s   Ver: %.12s", date.c_str(),
                    volume.createdTime, volume.version);
  WriteListLine(std::string_view(line, static_cast<std::size_t>(n)), out);
  WriteListLine(std::string(listing::kTitlePrefix) + std::string(title), out);
  WriteListLine(listing::kZendrilRootLine, out);
  progress.Line(203, std::to_string(volume.entryCount) + " Files and Directories loading");

  const DirFileRecord* entries = volume.entries;
  for (int i = 0; i < volume.entryCount; ++i) {
    // entryFields is the catalogue's shared record, so each entry overwrites the one before.
    // EntryLine adds no NUL; its result alone tells where the line ends.
    UnpackEntry(entries[i], entryFields);
    n = EntryLine(entryFields, line);
    WriteListLine(std::string_view(line, static_cast<std::size_t>(n)), out);
  }
  WriteListLine("", out);

  WriteListLine(listing::kDashLine, out);
  SizeText(tape.bytesFree, size);
  WriteListLine(std::string(listing::kBytesAvailablePrefix) + size, out);
  SizeText(tape.bytesUsed, size);
  WriteListLine(std::string(listing::kBytesUsedPrefix) + size, out);
  WriteListLine(listing::kDashLine, out);
}

}  // namespace

namespace {
constexpr std::size_t kSinkSize = std::size_t{1} << 20;
}  // namespace

ListingSink::ListingSink(std::ostream& out) : out_(out), buffer_(kSinkSize) {}

// Sends out what is still buffered but drops the result, so a caller that must know of a failure
// calls Flush itself. The stream has to outlive the sink.
ListingSink::~ListingSink() { Flush(); }

// The count goes back to 0 even after a failed write; the stream keeps its error state, which
// Flush reports at the end.
void ListingSink::Drain() {
  if (used_ > 0) out_.write(buffer_.data(), static_cast<std::streamsize>(used_));
  used_ = 0;
}

void ListingSink::PutLine(std::string_view line) {
  // The 2 is for CR and LF. An exact fit stays buffered: with 1,048,570 of 1,048,576 bytes used, a
  // line of four characters still fits, while five drain the buffer first.
  if (used_ + line.size() + 2 > buffer_.size()) {
    Drain();
    if (line.size() + 2 > buffer_.size()) buffer_.resize(line.size() + 2);
  }
  char* p = buffer_.data() + used_;
  std::memcpy(p, line.data(), line.size());
  p[line.size()] = '\r';
  p[line.size() + 1] = '\n';
  used_ += line.size() + 2;
}

bool ListingSink::Flush() {
  Drain();
  out_.flush();
  return static_cast<bool>(out_);
}

void WriteListLine(std::string_view line, ListingSink& sink) { sink.PutLine(line); }

// Puts the century between the kept head of the stored date and its year. Year digits '9' and '3'
// are passed on as 93; an answer of 1900 puts "19" before them, any other "20". Without two year
// digits the century is 19.
std::string CreatedDateText(const char* createdDate) {
  const std::size_t n = TextOf(createdDate, listing::kCreatedDateKept).size();
  std::string text(createdDate, std::min<std::size_t>(n, listing::kCreatedKeptHead));
  const char* year = n > listing::kCreatedKeptHead ? createdDate + listing::kCreatedKeptHead : "";
  // The length is tested first, so the year characters are looked at only in a date of the full
  // kept length.
  const bool digits = n >= listing::kCreatedDateKept && year[0] >= '0' && year[0] <= '9' &&
                      year[1] >= '0' && year[1] <= '9';
  const int century = digits ? listing::CreatedCentury((year[0] - '0') * 10 + (year[1] - '0')) : 1900;
  text += century == 1900 ? "19" : "20";
  text.append(year, n > listing::kCreatedKeptHead ? n - listing::kCreatedKeptHead : 0);
  return text;
}

// Builds the line from left to right, with n as its length so far: an undated directory ends after
// the name, a dated one after the time, and a file after its size.
int EntryLine(const DirFileFields& fields, char* line) {
  // The mask holds the indent to 31 steps, which bounds the length that `line` must have room for.
  const int column = listing::kTreeStep * (fields.level & 31);
  // Blanks up to the name, also where a deep name starts past column 44.
  std::memset(line, ' ', std::max(listing::kDateColumn, column));
  // The name is copied at its full width with no search for a NUL, so the field's own padding
  // comes along.
  std::memcpy(line + column, fields.name, listing::kNameWidth);
  int n = std::max(listing::kDateColumn, column + listing::kNameWidth);
  if (fields.month == 0) {
    if (fields.isDir) return n;
    // An undated file keeps its size, with blanks where the date and time
    // would stand, so that it reads back as a file.
    std::memset(line + n, ' ', listing::kDateFieldWidth);
  } else {
    // "MM-DD-YYYY  HH:MM AM"
    char* p = line + n;
    p = TwoDigits(p, fields.month);
    *p++ = '-';
    p = TwoDigits(p, fields.day);
    *p++ = '-';
    // The stored year counts from 1900: 93 gives 1993, written as "19" and "93"; 105 gives 2005,
    // written as "20" and "05".
    const unsigned year = 1900u + fields.year;
    p = TwoDigits(p, year / 100);
    p = TwoDigits(p, year % 100);
    *p++ = ' ';
    *p++ = ' ';
    p = TwoDigits(p, fields.hour);
    *p++ = ':';
    p = TwoDigits(p, fields.minute);
    *p++ = ' ';
    *p++ = fields.isAm ? 'A' : 'P';
    *p++ = 'M';
  }
  n += listing::kDateFieldWidth;
  if (fields.isDir) return n;

  // "%12s" of the size with its separators; the largest fills the 12.
  std::memset(line + n, ' ', listing::kZendrilSizeWidth);
  PutThousandsBefore(fields.size, line + n + listing::kZendrilSizeWidth);
  return n + listing::kZendrilSizeWidth;
}

// Writes backwards from `end` and returns the number of characters, with no NUL. 1234567 becomes
// "1,234,567" and returns 9. No comma is added after nine digits, so 4294967295 becomes
// "4294,967,295", which is 12 characters.
int PutThousandsBefore(std::uint32_t value, char* end) {
  char* p = end;
  int digits = 0;
  do {
    if (digits == 3 || digits == 6) *--p = ',';
    *--p = static_cast<char>('0' + value % 10);
    value /= 10;
    ++digits;
  } while (value != 0);
  return static_cast<int>(end - p);
}

bool WriteListing(const TapeRecord& tape, std::ostream& out, Progress& progress) {
  progress.Line(201, TextOf(tape.label, sizeof tape.label - 1));
  const VolumeRecord* volumes = tape.volumes;
  ListingSink sink(out);
  for (int v = 0; v < tape.volumeCount; ++v) WriteVolume(tape, volumes[v], sink, progress);
  // Stream errors persist, so this one check covers every line written before it.
  return sink.Flush();
}
