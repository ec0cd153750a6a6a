// The command line's outputs for other programs: records of named fields
// written as CSV (a heading line, then one line per record, quoted where a
// field needs it) or as a JSON array of objects, one per line, and the
// fields a search hit, a tape and a volume give them.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "catalogue/records.h"
#include "zendril_cli/parallel_search.h"

enum class OutputFormat { kText, kCsv, kJson };

// Standard output, written in large pieces; a write that fails is noted and
// the rest is dropped.
class Output {
 public:
  explicit Output(std::FILE* file);
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void Put(std::string_view text);
  // Pieces written one after the other: large ones straight from where they
  // lie, in one write where the system takes them so.
  void Put(std::span<const std::string_view> pieces);
  // Writes what is gathered; false (with errno's text in error()) once any
  // write has failed.
  bool Flush();
  const std::string& error() const { return error_; }

  // What is written from here on may have to be taken back (Retract): true
  // when it can be, the output being a regular file written at its end, so
  // that cutting the file back to its present length undoes the writes.
  // False for a pipe or a terminal, whose reader has what it was given.
  bool BeginRetractable();
  // Drops what is gathered and cuts the file back to where BeginRetractable
  // found its end, unless the file is no longer as this output left it
  // (another program wrote to it meanwhile): its bytes are not ours to cut.
  // False when nothing was taken back.
  bool Retract();

 private:
  void WriteAll(std::span<const std::string_view> pieces);

  std::FILE* file_;
  std::string buffer_;
  std::string error_;
  bool retractable_ = false;
  long long retractTo_ = 0;   // the file's length at BeginRetractable
  long long written_ = 0;     // bytes written past it
};

using FieldValue = std::variant<std::string, long long, bool>;

class RecordWriter {
 public:
  // `format` is kCsv or kJson.
  RecordWriter(Output& out, OutputFormat format, std::vector<std::string> names);
  void Add(const std::vector<FieldValue>& values);
  // Records made by AppendHitCsv or AppendHitJson, one after the other, in
  // pieces.
  void AddFormatted(std::span<const std::string_view> records);
  // Closes the JSON array; nothing for CSV.
  void Finish();

 private:
  Output& out_;
  OutputFormat format_;
  std::vector<std::string> names_;
  bool first_ = true;
};

// A field as CSV: quoted (with its quotes doubled) when it holds a comma, a
// quote or a line break. A text that begins with "=", "+", "-", "@", a tab
// or a CR (a formula to a spreadsheet) gets a "'" before it and is quoted,
// unless raw cells were asked for (SetRawCsvCells); on a terminal its
// control characters are escaped (ShownOnTerminal).
std::string CsvField(std::string_view text);
// The same, appended to `out`.
void AppendCsvField(std::string& out, std::string_view text);
void SetRawCsvCells(bool raw);

// A file name as a field of CSV and JSON, which hold UTF-8: the name as it
// is, but each byte that is no part of a UTF-8 character, or a control
// character, written "\xHH", and a backslash "\\", so that the name's bytes
// can always be had back.
std::string FileNameField(std::string_view name);

// A text of the catalogue (code page 437) as UTF-8, for CSV and JSON.
std::string CatalogueText(std::string_view text);

// Whether an entry has a date: month 0 is none, and so is a date or time
// no calendar or clock has (month 15, day 0, minute 63), which a damaged or
// foreign file may hold.
bool HasDate(const DirFileFields& fields);

// An entry's date and time as ISO 8601 ("1994-03-12T21:14"); empty when it
// has none.
std::string IsoDateTime(const DirFileFields& fields);
void AppendIsoDateTime(std::string& out, const DirFileFields& fields);
// An entry's date alone ("1994-03-12"); empty when it has none.
std::string IsoDate(const DirFileFields& fields);

// The path of a hit from its rows: "\" before each name, trailing blanks
// left out; "?" for a level the volume's table skips.
std::string HitPath(const SearchHit& hit);

// The fields of a search hit, in the order of HitFieldNames().
const std::vector<std::string>& HitFieldNames();
std::vector<FieldValue> HitFields(const SearchHit& hit, const CatalogueView& view);

// A hit's record appended to `out` as RecordWriter writes HitFields, for
// the search's own threads: its CSV line, or its JSON object after ",\n"
// (the first record's comma is the caller's to leave out).
void AppendHitCsv(std::string& out, const SearchHit& hit, const CatalogueView& view);
void AppendHitJson(std::string& out, const SearchHit& hit, const CatalogueView& view);

// The fields of tape `index` (from 0) and of its volume `volume`, as the
// tape list and the volume list show them.
const std::vector<std::string>& TapeFieldNames();
std::vector<FieldValue> TapeFields(const TapeRecord& tape, int index);
const std::vector<std::string>& VolumeFieldNames();
std::vector<FieldValue> VolumeFields(const VolumeRecord& volume, int index);
