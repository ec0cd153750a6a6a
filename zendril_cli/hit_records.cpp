// CSV and JSON records, and the fields of hits, tapes and volumes.
#include "zendril_cli/hit_records.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <nlohmann/json.hpp>

#include "catalogue/entry_packing.h"
#include "catalogue_formats/listing_writer.h"
#include "platform/dos/dos.h"
#include "zendril_cli/search_request.h"
#include "zendril_cli/shown_text.h"

namespace {

// The gathered size at which Put writes out: 1 MiB.
constexpr std::size_t kOutputPiece = std::size_t{1} << 20;

// A null entry stands for a level the volume's table skips, and becomes "?" in HitPath.
std::string Name(const DirFileRecord* entry) {
  if (entry == nullptr) return "?";
  DirFileFields fields;
  UnpackEntry(*entry, fields);
  return ShownName(fields);
}

// Taking the hour modulo 12 first puts both twelves right: 12 AM gives 0, 12 PM gives 12, and 9 PM
// gives 21.
int Hour24(const DirFileFields& f) {
  const int hour = f.hour % 12;
  return f.isAm ? hour : hour + 12;
}

std::string JsonRecord(const std::vector<std::string>& names, const std::vector<FieldValue>& values) {
  nlohmann::ordered_json record = nlohmann::ordered_json::object();
  for (std::size_t i = 0; i < values.size() && i < names.size(); ++i)
    std::visit([&](const auto& value) { record[names[i]] = value; }, values[i]);
  // A file name need not be UTF-8: such bytes become U+FFFD rather than end the output.
  return record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool rawCsvCells = false;

// The length of the UTF-8 character at the start of `text`, or 0 when it
// does not begin with a whole one (overlong forms and surrogates included).
std::size_t Utf8Length(std::string_view text) {
  const unsigned char lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return 1;
  const std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4                                   ? 4
                                                                                              : 0;
  if (length == 0 || text.size() < length) return 0;
  for (std::size_t k = 1; k < length; ++k)
    if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) return 0;
  const unsigned char second = static_cast<unsigned char>(text[1]);
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) || (lead == 0xF0 && second < 0x90) ||
      (lead == 0xF4 && second >= 0x90))
    return 0;
  return length;
}

bool NeedsQuotes(std::string_view text) {
  // A loop, not find_first_of, which looks up each character in turn.
  for (const char c : text)
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
  return false;
}


void AppendNumber(std::string& out, unsigned long long value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

void AppendTwoDigits(std::string& out, unsigned value) {
  out += static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}

// A hit's path (HitPath), the names as ShownName gives them.
void AppendHitPath(std::string& out, const SearchHit& hit) {
  for (int r = 0; r < hit.rowCount; ++r) {
    out += '\\';
    const DirFileRecord* entry = hit.rows[r].entry;
    if (entry == nullptr) {
      out += '?';
      continue;
    }
    DirFileFields fields;
    UnpackEntry(*entry, fields);
    std::size_t n = sizeof fields.name;
    while (n > 0 && (fields.name[n - 1] == ' ' || fields.name[n - 1] == '\0')) --n;
    out.append(fields.name, n);
  }
}

// What a hit's CSV line holds before its path, the same for all the hits of
// a volume: kept for the last volume on each thread, and made again when
// any of what it is made of differs.
class CsvVolumeFields {
 public:
  void Append(std::string& out, const SearchHit& hit, const CatalogueView& view) {
    const TapeRecord& tape = view.tape(hit.tape);
    const VolumeRecord* volumes = tape.volumes;
    const VolumeRecord& volume = volumes[hit.volume];
    if (hit.tape != tape_ || hit.volume != volume_ || view.path() != path_ ||
        std::memcmp(tape.label, label_, sizeof label_) != 0 || std::memcmp(volume.title, title_, sizeof title_) != 0) {
      tape_ = hit.tape;
      volume_ = hit.volume;
      path_ = view.path();
      std::memcpy(label_, tape.label, sizeof label_);
      std::memcpy(title_, volume.title, sizeof title_);
      fields_.clear();
      AppendCsvField(fields_, FileNameField(view.path()));
      fields_ += ',';
      AppendNumber(fields_, static_cast<unsigned long long>(hit.tape + 1));
      fields_ += ',';
      AppendCsvField(fields_, CatalogueText(FieldText(tape.label)));
      fields_ += ',';
      AppendNumber(fields_, static_cast<unsigned long long>(hit.volume + 1));
      fields_ += ',';
      AppendCsvField(fields_, CatalogueText(FieldText(volume.title)));
      fields_ += ',';
    }
    out += fields_;
  }

 private:
  int tape_ = -1, volume_ = -1;
  std::string path_;
  char label_[sizeof(TapeRecord::label)] = {};
  char title_[sizeof(VolumeRecord::title)] = {};
  std::string fields_;
};

// The deepest block of rows the tables can give a hit: levels 0 to 31.
constexpr int kMostHitRows = 32;

char* PutTwo(char* at, unsigned value) {
  at[0] = static_cast<char>('0' + value / 10 % 10);
  at[1] = static_cast<char>('0' + value % 10);
  return at + 2;
}

// What a hit's CSV line holds after its path.
void AppendHitCsvEnd(std::string& out, const DirFileRecord& entry) {
  DirFileFields fields;
  UnpackEntry(entry, fields);
  out += ',';
  AppendNumber(out, fields.size);
  out += ',';
  AppendIsoDateTime(out, fields);
  out += fields.isDir != 0 ? ",true\n" : ",false\n";
}

}  // namespace

Output::Output(std::FILE* file) : file_(file) { buffer_.reserve(kOutputPiece); }

// Writes what is left, but a failure here can no longer be reported: a caller that has to know
// calls Flush before.
Output::~Output() { Flush(); }

void Output::Put(std::string_view text) { Put(std::span<const std::string_view>(&text, 1)); }

void Output::Put(std::span<const std::string_view> pieces) {
  std::size_t total = 0;
  for (const std::string_view piece : pieces) total += piece.size();
  if (total >= kOutputPiece / 4) {
    // Large pieces go out as they are, rather than copied first.
    if (Flush()) WriteAll(pieces);
    return;
  }
  for (const std::string_view piece : pieces) buffer_.append(piece);
  if (buffer_.size() >= kOutputPiece) Flush();
}

// Past the stream, whose buffer is empty: a write of many pieces at once,
// and again for what a write left.
void Output::WriteAll(std::span<const std::string_view> pieces) {
  const int fd = ::fileno(file_);
  if (fd < 0) {
    // A stream in memory: through the stream.
    for (const std::string_view piece : pieces)
      if (!piece.empty() && std::fwrite(piece.data(), 1, piece.size(), file_) != piece.size()) {
        error_ = std::strerror(errno ? errno : EIO);
        return;
      }
    return;
  }
  constexpr std::size_t kMostAtOnce = 1024;  // IOV_MAX on Linux
  iovec vectors[kMostAtOnce];
  std::size_t next = 0, skip = 0;  // the first piece not wholly written, and its bytes written
  while (next < pieces.size()) {
    std::size_t count = 0;
    for (std::size_t i = next; i < pieces.size() && count < kMostAtOnce; ++i) {
      const std::string_view piece = i == next ? pieces[i].substr(skip) : pieces[i];
      if (piece.empty()) continue;
      vectors[count++] = {const_cast<char*>(piece.data()), piece.size()};
    }
    if (count == 0) return;
    const ssize_t written = ::writev(fd, vectors, static_cast<int>(count));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      error_ = std::strerror(written < 0 && errno ? errno : EIO);
      return;
    }
    written_ += written;
    auto left = static_cast<std::size_t>(written);
    while (next < pieces.size() && left >= pieces[next].size() - skip) {
      left -= pieces[next].size() - skip;
      ++next;
      skip = 0;
    }
    skip += left;
  }
}

bool Output::Flush() {
  // What went through the stream first, then the gathered text past it in
  // one write (the stream would cut it at its own buffer's edges).
  errno = 0;
  if (error_.empty() && std::fflush(file_) != 0) error_ = std::strerror(errno ? errno : EIO);
  if (error_.empty() && !buffer_.empty()) {
    const std::string_view text = buffer_;
    WriteAll(std::span<const std::string_view>(&text, 1));
  }
  buffer_.clear();
  return error_.empty();
}

bool Output::BeginRetractable() {
  const int fd = ::fileno(file_);
  struct stat status {};
  if (!Flush() || fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  // Written at the end, or appended: never over bytes that were there.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ((flags & O_APPEND) == 0 && ::lseek(fd, 0, SEEK_CUR) != status.st_size)) return false;
  // Files that refuse to be cut: sealed (memfd), or append-only. (Not
  // tried by cutting the file at its length: ext4 then writes the whole
  // output back to the disk when the file is closed, as for a file
  // rewritten in place.)
  const int seals = ::fcntl(fd, F_GET_SEALS);
  if (seals > 0 && (seals & (F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_FUTURE_WRITE)) != 0) return false;
  int attributes = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &attributes) == 0 && (attributes & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0) return false;
  retractable_ = true;
  retractTo_ = status.st_size;
  written_ = 0;
  return true;
}

bool Output::Retract() {
  buffer_.clear();
  error_.clear();
  if (!retractable_) return false;
  retractable_ = false;
  const int fd = ::fileno(file_);
  struct stat status {};
  if (::fstat(fd, &status) != 0 || status.st_size != retractTo_ + written_ || ::ftruncate(fd, retractTo_) != 0)
    return false;
  // Where the next write goes (the error stream may share the offset).
  ::lseek(fd, retractTo_, SEEK_SET);
  return true;
}

void AppendCsvField(std::string& out, std::string_view text) {
  std::string escaped;
  if (ShownOnTerminal()) {
    escaped = EscapeControls(text, false);
    text = escaped;
  }
  // A spreadsheet takes these for the start of a formula: a quote mark
  // before it keeps it text, in a quoted cell (as OWASP advises).
  const bool formula = !rawCsvCells && !text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' ||
                                                         text[0] == '@' || text[0] == '\t' || text[0] == '\r');
  if (!formula && !NeedsQuotes(text)) {
    out.append(text);
    return;
  }
  out += '"';
  if (formula) out += '\'';
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::string CsvField(std::string_view text) {
  std::string field;
  AppendCsvField(field, text);
  return field;
}

std::string CatalogueText(std::string_view text) { return dos::Cp437ToUtf8(text); }

void SetRawCsvCells(bool raw) { rawCsvCells = raw; }

std::string FileNameField(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t length = Utf8Length(name.substr(i));
    const unsigned char byte = static_cast<unsigned char>(name[i]);
    if (length == 0 || byte < 0x20 || byte == 0x7F) {
      static const char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
      ++i;
    } else {
      if (name[i] == '\\') out += '\\';
      out.append(name.substr(i, length));
      i += length;
    }
  }
  return out;
}

RecordWriter::RecordWriter(Output& out, OutputFormat format, std::vector<std::string> names)
    : out_(out), format_(format), names_(std::move(names)) {
  if (format_ == OutputFormat::kCsv) {
    std::string line;
    for (std::size_t i = 0; i < names_.size(); ++i) line.append(i ? "," : "").append(CsvField(names_[i]));
    out_.Put(line + "\n");
  } else {
    out_.Put("[");
  }
}

void RecordWriter::Add(const std::vector<FieldValue>& values) {
  if (format_ == OutputFormat::kCsv) {
    std::string line;
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i) line += ',';
      if (const auto* text = std::get_if<std::string>(&values[i]))
        line += CsvField(*text);
      else if (const auto* number = std::get_if<long long>(&values[i]))
        line += std::to_string(*number);
      else
        line += std::get<bool>(values[i]) ? "true" : "false";
    }
    out_.Put(line + "\n");
    return;
  }
  out_.Put((first_ ? "\n" : ",\n") + JsonRecord(names_, values));
  first_ = false;
}

void RecordWriter::AddFormatted(std::span<const std::string_view> records) {
  std::size_t at = 0;
  while (at < records.size() && records[at].empty()) ++at;
  if (at == records.size()) return;
  if (format_ == OutputFormat::kJson && first_) {
    // The first record's comma.
    out_.Put(records[at].substr(1));
    ++at;
  }
  first_ = false;
  out_.Put(records.subspan(at));
}

void RecordWriter::Finish() {
  // An array without records closes as "[]"; otherwise the bracket gets a line of its own.
  if (format_ == OutputFormat::kJson) out_.Put(first_ ? "]\n" : "\n]\n");
}

bool HasDate(const DirFileFields& f) {
  return IsCalendarDate(1900 + f.year, f.month, f.day) && f.hour <= 12 && f.minute <= 59;
}

void AppendIsoDateTime(std::string& out, const DirFileFields& f) {
  if (!HasDate(f)) return;
  AppendNumber(out, 1900u + f.year);  // 1950 to 2013
  out += '-';
  AppendTwoDigits(out, f.month);
  out += '-';
  AppendTwoDigits(out, f.day);
  out += 'T';
  AppendTwoDigits(out, static_cast<unsigned>(Hour24(f)));
  out += ':';
  AppendTwoDigits(out, f.minute);
}

std::string IsoDateTime(const DirFileFields& f) {
  std::string text;
  AppendIsoDateTime(text, f);
  return text;
}

// The date is the first ten characters. For an undated entry the text is empty, and substr from 0
// gives an empty string again without throwing.
std::string IsoDate(const DirFileFields& f) { return IsoDateTime(f).substr(0, 10); }

std::string HitPath(const SearchHit& hit) {
  std::string path;
  for (int r = 0; r < hit.rowCount; ++r) path.append(1, '\\').append(Name(hit.rows[r].entry));
  return path;
}

const std::vector<std::string>& HitFieldNames() {
  // The order here must match the values in HitFields, since RecordWriter pairs them by position
  // alone; the same goes for the tape and volume lists below.
  static const std::vector<std::string> names = {"catalogue", "tape", "label", "volume",   "title",
                                                 "path",      "size", "date",  "directory"};
  return names;
}

std::vector<FieldValue> HitFields(const SearchHit& hit, const CatalogueView& view) {
  const TapeRecord& tape = view.tape(hit.tape);
  const VolumeRecord* volumes = tape.volumes;
  DirFileFields fields;
  UnpackEntry(*hit.entryRow().entry, fields);
  return {FileNameField(view.path()),
          static_cast<long long>(hit.tape + 1),
          CatalogueText(FieldText(tape.label)),
          static_cast<long long>(hit.volume + 1),
          CatalogueText(FieldText(volumes[hit.volume].title)),
          CatalogueText(HitPath(hit)),
          static_cast<long long>(fields.size),
          IsoDateTime(fields),
          fields.isDir != 0};
}

const std::vector<std::string>& TapeFieldNames() {
  static const std::vector<std::string> names = {"tape",       "label",      "bytes_total", "volumes",
                                                 "bytes_free", "bytes_used", "note"};
  return names;
}

std::vector<FieldValue> TapeFields(const TapeRecord& tape, int index) {
  // `index` is from 0 and written from 1. The label and note are converted from code page 437, so
  // both formats carry UTF-8.
  return {static_cast<long long>(index + 1),       CatalogueText(FieldText(tape.label)),
          static_cast<long long>(tape.bytesTotal), static_cast<long long>(tape.volumeCount),
          static_cast<long long>(tape.bytesFree),  static_cast<long long>(tape.bytesUsed),
          CatalogueText(FieldText(tape.note))};
}

const std::vector<std::string>& VolumeFieldNames() {
  static const std::vector<std::string> names = {"volume",  "title", "created_date", "created_time",
                                                 "version", "size",  "entries"};
  return names;
}

std::vector<FieldValue> VolumeFields(const VolumeRecord& volume, int index) {
  return {static_cast<long long>(index + 1),
          CatalogueText(FieldText(volume.title)),
          CatalogueText(CreatedDateText(volume.createdDate)),
          CatalogueText(FieldText(volume.createdTime)),
          CatalogueText(FieldText(volume.version)),
          static_cast<long long>(volume.size),
          static_cast<long long>(volume.entryCount)};
}

void AppendHitCsv(std::string& out, const SearchHit& hit, const CatalogueView& view) {
  thread_local CsvVolumeFields volumeFields;
  volumeFields.Append(out, hit, view);
  if (hit.rowCount > kMostHitRows) {
    // No table nests so deep; made the plain way all the same.
    std::string path;
    AppendHitPath(path, hit);
    AppendCsvField(out, path);
    AppendHitCsvEnd(out, *hit.entryRow().entry);
    return;
  }
  // The path and the rest of the line put together in place. A name holds
  // only " " to "~", and the path begins with "\": there is nothing to
  // escape on a terminal and no formula, only a comma or a quote to quote.
  char path[kMostHitRows * (1 + sizeof(DirFileFields::name))];
  char* end = path;
  bool quoted = false;
  DirFileFields fields{};  // zeros where the hit's own row is missing
  for (int r = 0; r < hit.rowCount; ++r) {
    *end++ = '\\';
    const DirFileRecord* entry = hit.rows[r].entry;
    if (entry == nullptr) {
      *end++ = '?';
      continue;
    }
    if (r + 1 < hit.rowCount) {
      UnpackName(*entry, end);
    } else {
      UnpackEntry(*entry, fields);  // the hit's own: its size and date follow
      std::memcpy(end, fields.name, sizeof fields.name);
    }
    std::size_t n = sizeof fields.name;
    while (n > 0 && (end[n - 1] == ' ' || end[n - 1] == '\0')) --n;
    for (std::size_t k = 0; k < n; ++k) quoted = quoted || end[k] == ',' || end[k] == '"';
    end += n;
  }
  char line[2 * sizeof path + 64];
  char* at = line;
  if (!quoted) {
    at = std::copy(path, end, at);
  } else {
    *at++ = '"';
    for (const char* c = path; c < end; ++c) {
      if (*c == '"') *at++ = '"';
      *at++ = *c;
    }
    *at++ = '"';
  }
  *at++ = ',';
  at = std::to_chars(at, at + 10, fields.size).ptr;
  *at++ = ',';
  if (HasDate(fields)) {
    // "1994-03-12T21:14": the catalogue's years have four digits.
    const unsigned year = 1900u + fields.year;
    at = PutTwo(PutTwo(at, year / 100), year % 100);
    *at++ = '-';
    at = PutTwo(at, fields.month);
    *at++ = '-';
    at = PutTwo(at, fields.day);
    *at++ = 'T';
    at = PutTwo(at, static_cast<unsigned>(Hour24(fields)));
    *at++ = ':';
    at = PutTwo(at, fields.minute);
  }
  at = fields.isDir != 0 ? std::copy_n(",true\n", 6, at) : std::copy_n(",false\n", 7, at);
  out.append(line, static_cast<std::size_t>(at - line));
}

void AppendHitJson(std::string& out, const SearchHit& hit, const CatalogueView& view) {
  out += ",\n";
  out += JsonRecord(HitFieldNames(), HitFields(hit, view));
}
