// CSV and JSON records, and the fields of hits, tapes and volumes.
#include "zendril_cli/hit_records.h"

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "catalogue/entry_packing.h"
#include "catalogue_formats/listing_writer.h"
#include "platform/dos/dos.h"
#include "zendril_cli/search_request.h"

namespace {

constexpr std::size_t kOutputPiece = std::size_t{1} << 20;

std::string Name(const DirFileRecord* entry) {
  if (entry == nullptr) return "?";
  DirFileFields fields;
  UnpackEntry(*entry, fields);
  return ShownName(fields);
}

int Hour24(const DirFileFields& f) {
  const int hour = f.hour % 12;
  return f.isAm ? hour : hour + 12;
}

}  // namespace

Output::Output(std::FILE* file) : file_(file) { buffer_.reserve(kOutputPiece); }

Output::~Output() { Flush(); }

void Output::Put(std::string_view text) {
  buffer_.append(text);
  if (buffer_.size() >= kOutputPiece) Flush();
}

bool Output::Flush() {
  if (error_.empty() && !buffer_.empty()) {
    errno = 0;
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size() || std::fflush(file_) != 0)
      error_ = std::strerror(errno ? errno : EIO);
  } else if (error_.empty() && std::fflush(file_) != 0) {
    error_ = std::strerror(errno ? errno : EIO);
  }
  buffer_.clear();
  return error_.empty();
}

std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::string CatalogueText(std::string_view text) { return dos::Cp437ToUtf8(text); }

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
  nlohmann::ordered_json record = nlohmann::ordered_json::object();
  for (std::size_t i = 0; i < values.size() && i < names_.size(); ++i)
    std::visit([&](const auto& value) { record[names_[i]] = value; }, values[i]);
  // A file name need not be UTF-8: such bytes become U+FFFD rather than end the output.
  out_.Put((first_ ? "\n" : ",\n") +
           record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  first_ = false;
}

void RecordWriter::Finish() {
  if (format_ == OutputFormat::kJson) out_.Put(first_ ? "]\n" : "\n]\n");
}

std::string IsoDateTime(const DirFileFields& f) {
  if (f.month == 0) return {};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d", 1900 + f.year, f.month, f.day, Hour24(f), f.minute);
  return text;
}

std::string IsoDate(const DirFileFields& f) { return IsoDateTime(f).substr(0, 10); }

std::string HitPath(const SearchHit& hit) {
  std::string path;
  for (int r = 0; r < hit.rowCount; ++r) path.append(1, '\\').append(Name(hit.rows[r].entry));
  return path;
}

const std::vector<std::string>& HitFieldNames() {
  static const std::vector<std::string> names = {"catalogue", "tape", "label", "volume",   "title",
                                                 "path",      "size", "date",  "directory"};
  return names;
}

std::vector<FieldValue> HitFields(const SearchHit& hit, const CatalogueView& view) {
  const TapeRecord& tape = view.tape(hit.tape);
  const VolumeRecord* volumes = tape.volumes;
  DirFileFields fields;
  UnpackEntry(*hit.entryRow().entry, fields);
  return {view.path(),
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
