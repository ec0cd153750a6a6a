// The subcommands: import, tapes, volumes, ls, search, export, dump, note,
// stats and duplicates.
#include "zendril_cli/commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/entry_packing.h"
#include "catalogue/fatal_messages.h"
#include "catalogue/little_endian.h"
#include "catalogue/tables.h"
#include "catalogue/thousands.h"
#include "catalogue_formats/listing_reader.h"
#include "catalogue_formats/listing_writer.h"
#include "catalogue_formats/search_dump.h"
#include "catalogue_formats/tape_data_file.h"
#include "catalogue_formats/volume_dump.h"
#include "platform/files/replacing_file.h"
#include "zendril_cli/catalogue_view.h"
#include "zendril_cli/hit_records.h"
#include "zendril_cli/listing_import.h"
#include "zendril_cli/parallel_search.h"
#include "zendril_cli/search_request.h"

namespace {

constexpr const char* kProgram = "zendril-cli";
constexpr std::size_t kNoteLength = sizeof(TapeRecord::note) - 1;

void Report(const std::string& message) { std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str()); }

int Fail(const std::string& message) {
  Report(message);
  return kExitError;
}

// Ends a command that wrote to standard output.
int Finish(Output& out, int code) {
  if (!out.Flush()) return Fail("standard output: " + out.error());
  return code;
}

OutputFormat FormatNamed(const std::string& name) {
  return name == "csv" ? OutputFormat::kCsv : name == "json" ? OutputFormat::kJson : OutputFormat::kText;
}

std::unique_ptr<CatalogueView> OpenView(const std::string& path) {
  std::string error;
  std::unique_ptr<CatalogueView> view = CatalogueView::Open(path, error);
  if (view == nullptr) Report(error);
  return view;
}

// Tape `number` (from 1) of `view`, or null after saying why.
const TapeRecord* TapeNumbered(const CatalogueView& view, int number) {
  if (number >= 1 && number <= view.tapeCount()) return &view.tape(number - 1);
  Report(view.path() + ": there is no tape " + std::to_string(number) + " (the catalogue holds " +
         std::to_string(view.tapeCount()) + ")");
  return nullptr;
}

const VolumeRecord* VolumeNumbered(const CatalogueView& view, int tapeNumber, int number) {
  const TapeRecord* tape = TapeNumbered(view, tapeNumber);
  if (tape == nullptr) return nullptr;
  if (number >= 1 && number <= tape->volumeCount) {
    const VolumeRecord* volumes = tape->volumes;
    return volumes + (number - 1);
  }
  Report(view.path() + ": tape " + std::to_string(tapeNumber) + " has no volume " + std::to_string(number) +
         " (it holds " + std::to_string(tape->volumeCount) + ")");
  return nullptr;
}

// ---- Writing a file: "-" is standard output, a file is replaced whole ----

// Writes with `write` (false when its stream failed) to `path`, as Zendril
// writes its dumps and listings: a new file put in place once whole, or a
// pipe or device written into.
template <typename Write>
int WriteFileOrStdout(const std::string& path, const char* what, Write write) {
  if (path == "-") {
    std::cout.clear();
    if (!write(std::cout) || !std::cout.flush())
      return Fail(std::string("standard output: ") + std::strerror(errno ? errno : EIO));
    return kExitOk;
  }
  ReplacingFile file(path, ReplacingFile::Others::kWrittenInPlace);
  std::string error;
  if (!file.Open(&error)) return Fail(path + ": cannot create the " + what + ": " + error);
  if (!write(file.stream())) {
    const int code = errno;
    error = std::strerror(code ? code : EIO);
  } else if (file.Commit(&error)) {
    return kExitOk;
  }
  return Fail(path + ": could not write the " + what + ": " + error +
              (file.inPlace() ? "; it holds only part of it" : "; any earlier file of that name is unchanged"));
}

// ---- The catalogue in the program's tables, for the commands that change it ----

// Reads the Tape Data File at `path` into the (empty) catalogue. A missing
// file is an empty catalogue when `missingIsEmpty`; `existed` tells which.
bool LoadTables(const std::string& path, bool missingIsEmpty, bool& existed) {
  struct stat status {};
  existed = ::stat(path.c_str(), &status) == 0;
  if (!existed) {
    if (errno == ENOENT && missingIsEmpty) return true;
    Report(path + ": cannot read the Tape Data File: " + std::strerror(errno));
    return false;
  }
  if (S_ISDIR(status.st_mode)) {
    Report(path + ": cannot read the Tape Data File: " + std::strerror(EISDIR));
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Report(path + ": cannot read the Tape Data File: " + std::strerror(errno ? errno : EIO));
    return false;
  }
  NoProgress progress;
  const TapeFileReadResult result = ReadTapeData(in, progress);
  if (result.status != TapeFileStatus::kRead) {
    Report(OneLine(TapeFileReadMessage(result, path)));
    return false;
  }
  return true;
}

// Saves the catalogue to `path` as Zendril's Save does: a new file that
// takes the old one's place only once it is wholly on the disk.
bool SaveTables(const std::string& path) {
  ReplacingFile file(path);
  std::string error;
  if (!file.Open(&error)) {
    Report(path + ": cannot create the Tape Data File: " + error);
    return false;
  }
  NoProgress progress;
  if (!WriteTapeData(file.stream(), progress)) {
    const int code = errno;
    error = std::strerror(code ? code : EIO);
  } else if (file.Commit(&error)) {
    return true;
  }
  Report(path + ": could not write the Tape Data File: " + error + "; the file on the disk is unchanged");
  return false;
}

// ---- import ----

// Whether `path` opens as a tape listing: a guess at what the reader will
// make of it, read from its first two lines. A pipe is not read here, which
// would take those lines from the reader: it is taken to be one.
bool LooksLikeListing(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) return true;
  std::string error;
  std::FILE* file = OpenListingFile(path, error);
  if (file == nullptr) return false;
  ListingText text(file, std::size_t{1} << 16);
  const bool known = IsTapeListing(text) && text.error() == 0;
  std::fclose(file);
  return known;
}

enum class Written { kSaved, kNothingAdded, kOtherCount, kFailed };

// Writes the catalogue in the tables followed by the tapes of those of
// `listings` that are read, to a new file that takes the place of
// `catalogue` once every byte is on the disk: the file Zendril's Save writes
// of the catalogue with the listings merged. The tape count stands in front,
// so it is written first, as `count`, and the tapes follow as the readers
// hand them on; when another number of tapes came (a listing refused that
// looked sound), nothing is saved. `added` gets the listings read; with
// `speak`, refusals and messages go to the error stream.
Written WriteWithListings(const std::string& catalogue, const std::vector<std::string>& listings, int count,
                          bool progress, bool speak, std::vector<std::size_t>& added, bool& refused) {
  ReplacingFile file(catalogue);
  std::string error;
  if (!file.Open(&error)) {
    Report(catalogue + ": cannot create the Tape Data File: " + error);
    return Written::kFailed;
  }
  std::ostream& out = file.stream();
  std::ostringstream head;
  NoProgress quiet;
  WriteTapeData(head, quiet);
  std::string bytes = head.str();
  PutU16(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<std::uint16_t>(count));
  int writeError = out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) ? 0 : (errno ? errno : EIO);
  const int before = tapeCount;
  int tapes = before;
  added.clear();
  ImportListings(listings, progress, [&](std::size_t i, const ListingOutcome& outcome, std::string_view records) {
    const bool full = outcome.added && tapes >= kMaxTapes;
    if (!outcome.added || full) {
      refused = true;
      if (speak)
        Report(listings[i] + ": " + (full ? OneLine(FatalMessageText(kMsgTooManyTapes)) : outcome.message) +
               "; nothing was read from it");
      return;
    }
    if (speak && !outcome.message.empty()) Report(listings[i] + ": " + outcome.message);
    added.push_back(i);
    ++tapes;
    if (writeError == 0 && !out.write(records.data(), static_cast<std::streamsize>(records.size())))
      writeError = errno ? errno : EIO;
  });
  if (tapes == before) return Written::kNothingAdded;  // the old file stays as it was
  if (tapes != count) return Written::kOtherCount;
  if (writeError != 0) error = std::strerror(writeError);
  if (writeError != 0 || !file.Commit(&error)) {
    Report(catalogue + ": could not write the Tape Data File: " + error + "; the file on the disk is unchanged");
    return Written::kFailed;
  }
  return Written::kSaved;
}

int Import(const std::string& catalogue, const std::vector<std::string>& listings, bool progress) {
  bool existed = false;
  if (!LoadTables(catalogue, true, existed)) return kExitError;
  // The count of tapes to come, from what the listings look like.
  int count = tapeCount;
  for (const std::string& path : listings)
    if (count < kMaxTapes && LooksLikeListing(path)) ++count;
  std::vector<std::size_t> added;
  bool refused = false;
  Written written = WriteWithListings(catalogue, listings, count, progress, true, added, refused);
  if (written == Written::kOtherCount) {
    // A listing that looked sound was refused: once more with those read,
    // whose number is now known.
    std::vector<std::string> read;
    for (const std::size_t i : added) read.push_back(listings[i]);
    bool again = false;
    written = WriteWithListings(catalogue, read, tapeCount + static_cast<int>(read.size()), progress, false, added,
                                again);
    if (written == Written::kOtherCount)
      return Fail(catalogue + ": the listings changed while they were read; the file on the disk is unchanged");
  }
  if (written == Written::kFailed) return kExitError;
  return refused ? kExitError : kExitOk;
}

// ---- tapes, volumes, ls ----

int Tapes(const std::string& path, OutputFormat format) {
  const auto view = OpenView(path);
  if (view == nullptr) return kExitError;
  Output out(stdout);
  if (format == OutputFormat::kText) {
    for (int t = 0; t < view->tapeCount(); ++t) {
      const TapeRecord& tape = view->tape(t);
      out.Put(std::to_string(t + 1) + "\t" + FieldText(tape.label) + "\t" + ThousandsText(tape.bytesTotal) +
              " bytes total,  in " + std::to_string(tape.volumeCount) + " Vol\t" + ThousandsText(tape.bytesFree) +
              " Free\t" + ThousandsText(tape.bytesUsed) + " Used\t" + FieldText(tape.note) + "\n");
    }
  } else {
    RecordWriter records(out, format, TapeFieldNames());
    for (int t = 0; t < view->tapeCount(); ++t) records.Add(TapeFields(view->tape(t), t));
    records.Finish();
  }
  return Finish(out, kExitOk);
}

int Volumes(const std::string& path, int tapeNumber, OutputFormat format) {
  const auto view = OpenView(path);
  if (view == nullptr) return kExitError;
  const TapeRecord* tape = TapeNumbered(*view, tapeNumber);
  if (tape == nullptr) return kExitError;
  const VolumeRecord* volumes = tape->volumes;
  Output out(stdout);
  if (format == OutputFormat::kText) {
    for (int v = 0; v < tape->volumeCount; ++v) {
      const VolumeRecord& volume = volumes[v];
      out.Put(std::to_string(volume.number + 1) + "\t" + FieldText(volume.title) + "\t" +
              FieldText(volume.createdDate) + ",  " + FieldText(volume.createdTime) + ",  " +
              FieldText(volume.version) + "\t" + ThousandsText(volume.size) + "\n");
    }
  } else {
    RecordWriter records(out, format, VolumeFieldNames());
    for (int v = 0; v < tape->volumeCount; ++v) records.Add(VolumeFields(volumes[v], v));
    records.Finish();
  }
  return Finish(out, kExitOk);
}

int List(const std::string& path, int tapeNumber, int volumeNumber) {
  const auto view = OpenView(path);
  if (view == nullptr) return kExitError;
  const VolumeRecord* volume = VolumeNumbered(*view, tapeNumber, volumeNumber);
  if (volume == nullptr) return kExitError;
  Output out(stdout);
  const DirFileRecord* entries = volume->entries;
  for (int i = 0; entries != nullptr && i < volume->entryCount; ++i) {
    UnpackEntry(entries[i], entryFields);
    out.Put(VolumeDumpEntryLine(entryFields) + "\n");
  }
  return Finish(out, kExitOk);
}

// ---- export, dump ----

int Export(const std::string& path, int tapeNumber, const std::string& listing) {
  const auto view = OpenView(path);
  if (view == nullptr) return kExitError;
  const TapeRecord* tape = TapeNumbered(*view, tapeNumber);
  if (tape == nullptr) return kExitError;
  return WriteFileOrStdout(listing, "listing", [tape](std::ostream& out) {
    NoProgress progress;
    return WriteListing(*tape, out, progress);
  });
}

int Dump(const std::string& path, int tapeNumber, int volumeNumber, const std::string& target) {
  const auto view = OpenView(path);
  if (view == nullptr) return kExitError;
  const VolumeRecord* volume = VolumeNumbered(*view, tapeNumber, volumeNumber);
  if (volume == nullptr) return kExitError;
  return WriteFileOrStdout(target, "volume dump",
                           [volume](std::ostream& out) { return DumpVolume(out, *volume); });
}

// ---- note ----

// The note as the catalogue holds it: code page 437, as the window layer
// turns what the user types into the note field. False for a character the
// code page lacks.
bool NoteText(const std::string& typed, std::string& note) {
  static const std::map<std::string, char> codes = [] {
    std::map<std::string, char> table;
    for (int c = 0x80; c < 0x100; ++c)
      table[CatalogueText(std::string(1, static_cast<char>(c)))] = static_cast<char>(c);
    return table;
  }();
  note.clear();
  for (std::size_t i = 0; i < typed.size();) {
    const unsigned char lead = static_cast<unsigned char>(typed[i]);
    if (lead < 0x80) {
      note += typed[i++];
      continue;
    }
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    const auto code = codes.find(typed.substr(i, length));
    if (code == codes.end()) return false;
    note += code->second;
    i += length;
  }
  return true;
}

int Note(const std::string& path, int tapeNumber, const std::string& typed) {
  std::string text;
  if (!NoteText(typed, text)) return Fail("the note holds a character that code page 437 does not have");
  bool existed = false;
  if (!LoadTables(path, false, existed)) return kExitError;
  if (tapeNumber < 1 || tapeNumber > tapeCount)
    return Fail(path + ": there is no tape " + std::to_string(tapeNumber) + " (the catalogue holds " +
                std::to_string(tapeCount) + ")");
  if (text.size() > kNoteLength) {
    Report("the note is cut to its first 80 characters");
    text.resize(kNoteLength);
  }
  // The whole field is written, as Save Note writes it, so that nothing of
  // a longer former note stays behind its end.
  char note[sizeof(TapeRecord::note)] = {};
  std::memcpy(note, text.data(), text.size());
  std::memcpy(tapeTable[tapeNumber - 1].note, note, sizeof note);
  return SaveTables(path) ? kExitOk : kExitError;
}

// ---- search ----

struct SearchCommand {
  std::vector<std::string> words;  // catalogues, then perhaps the text
  std::string text;                // --text
  std::string before, on, after;
  std::string glob, minSize, maxSize;
  bool dirs = false;
  int tape = 0;
  long long limit = 0;
  std::string format = "text";
};

// The search dump's lines for one hit, as DumpSearch writes each row.
std::string DumpLines(const SearchHit& hit) {
  std::string lines;
  for (int r = 0; r < hit.rowCount; ++r) {
    const SearchRow& row = hit.rows[r];
    if (row.level <= 1) lines += SearchDumpHeading(row) + "\r\n";
    if (row.entry == nullptr) {
      lines += std::string(4u * row.level + 3, ' ') + "?\r\n";
    } else {
      DirFileFields fields;
      UnpackEntry(*row.entry, fields);
      lines += SearchDumpEntryLine(fields) + "\r\n";
    }
  }
  return lines;
}

bool SizeOption(const std::string& text, const char* name, std::uint64_t& size) {
  if (text.empty()) return true;
  const auto value = ParseSize(text);
  if (!value) {
    Report(std::string(name) + ": \"" + text + "\" is no size (digits, then K, M or G if wanted)");
    return false;
  }
  size = *value;
  return true;
}

bool IsFile(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

int Search(SearchCommand command) {
  SearchRequest request;
  std::vector<std::string> catalogues = command.words;
  request.text = command.text;
  // The last word is the text when more words come before it and it names
  // no file.
  if (command.text.empty() && catalogues.size() >= 2 && !IsFile(catalogues.back())) {
    request.text = catalogues.back();
    catalogues.pop_back();
  }
  if (!command.before.empty()) request.dateTest = DateTest::kBefore, request.date = command.before;
  if (!command.on.empty()) request.dateTest = DateTest::kOn, request.date = command.on;
  if (!command.after.empty()) request.dateTest = DateTest::kAfter, request.date = command.after;
  request.dirs = command.dirs;
  request.tape = command.tape;
  request.filter.glob = command.glob;
  if (!SizeOption(command.minSize, "--min-size", request.filter.minSize) ||
      !SizeOption(command.maxSize, "--max-size", request.filter.maxSize))
    return kExitError;
  SearchCriteria criteria;
  HitFilter filter;
  std::string error;
  if (!BuildSearch(request, criteria, filter, error)) return Fail(error);

  std::vector<std::unique_ptr<CatalogueView>> owned;
  std::vector<const CatalogueView*> views;
  for (const std::string& path : catalogues) {
    owned.push_back(OpenView(path));
    if (owned.back() == nullptr) return kExitError;
    views.push_back(owned.back().get());
  }
  if (InstalledTapes::TooMany(views)) return Fail("the catalogues hold more tapes than one search can number");
  // The dump's headings name each tape by its place among all the tapes.
  const InstalledTapes installed(views);

  const OutputFormat format = FormatNamed(command.format);
  Output out(stdout);
  std::unique_ptr<RecordWriter> records;
  if (format == OutputFormat::kText) {
    std::ostringstream banner;
    WriteDumpBanner(banner, "Search Dump");
    out.Put(banner.str());
  } else {
    records = std::make_unique<RecordWriter>(out, format, HitFieldNames());
  }
  long long written = 0;
  const ParallelSearchResult result =
      SearchViews(views, criteria, command.tape - 1, filter, [&](const SearchHit& hit) {
        if (records)
          records->Add(HitFields(hit, *views[static_cast<std::size_t>(hit.catalogue)]));
        else
          out.Put(DumpLines(hit));
        ++written;
        return out.error().empty() && (command.limit <= 0 || written < command.limit);
      });
  if (records) records->Finish();
  return Finish(out, result.hits > 0 ? kExitOk : kExitNothingFound);
}

// ---- stats, duplicates: the entries one by one, with their paths ----

// The path of entry `k` of a volume: the nearest entry before it of each
// lower level, as a search hit's block finds them.
std::string EntryPath(const DirFileRecord* entries, int k) {
  DirFileFields fields;
  UnpackEntry(entries[k], fields);
  const int level = fields.level;
  std::vector<std::string> names(static_cast<std::size_t>(std::max(level, 1)), "?");
  names.back() = ShownName(fields);
  int wanted = level;
  for (int d = k - 1; d >= 0 && wanted > 1; --d) {
    UnpackEntry(entries[d], fields);
    if (fields.level == 0) break;
    if (fields.level < wanted) {
      wanted = fields.level;
      names[static_cast<std::size_t>(wanted - 1)] = ShownName(fields);
    }
  }
  std::string path;
  for (const std::string& name : names) path += "\\" + name;
  return path;
}

// An entry with where it stands.
struct Place {
  int catalogue, tape, volume, entry;
};

// The dir/file table of the volume where `p` stands.
const DirFileRecord* VolumeEntriesAt(const std::vector<const CatalogueView*>& views, const Place& p) {
  const VolumeRecord* volumes = views[static_cast<std::size_t>(p.catalogue)]->tape(p.tape).volumes;
  const DirFileRecord* entries = volumes[p.volume].entries;
  return entries;
}

// Calls `each(place, record)` for every entry of every view, in catalogue order.
template <typename Each>
void ForEachEntry(const std::vector<const CatalogueView*>& views, Each each) {
  for (std::size_t c = 0; c < views.size(); ++c) {
    for (int t = 0; t < views[c]->tapeCount(); ++t) {
      const TapeRecord& tape = views[c]->tape(t);
      const VolumeRecord* volumes = tape.volumes;
      for (int v = 0; v < tape.volumeCount; ++v) {
        const DirFileRecord* entries = volumes[v].entries;
        for (int k = 0; entries != nullptr && k < volumes[v].entryCount; ++k)
          each(Place{static_cast<int>(c), t, v, k}, entries[k]);
      }
    }
  }
}

// "tape 2 WEEKLY, volume 3 Backup set 3"
std::string PlaceText(const CatalogueView& view, const Place& p) {
  const TapeRecord& tape = view.tape(p.tape);
  const VolumeRecord* volumes = tape.volumes;
  return "tape " + std::to_string(p.tape + 1) + " " + FieldText(tape.label) + ", volume " +
         std::to_string(p.volume + 1) + " " + FieldText(volumes[p.volume].title);
}

int Stats(const std::string& path, OutputFormat format) {
  const auto view = OpenView(path);
  if (view == nullptr) return kExitError;
  const std::vector<const CatalogueView*> views = {view.get()};
  constexpr std::size_t kLargest = 10;
  long long volumes = 0, dirs = 0, files = 0;
  unsigned long long bytes = 0;
  std::uint32_t oldest = 0, newest = 0;  // year, month, day as one key; 0: none yet
  std::string oldestText, newestText;
  std::vector<std::pair<std::uint32_t, Place>> largest;  // largest first, catalogue order among equals
  for (int t = 0; t < view->tapeCount(); ++t) volumes += view->tape(t).volumeCount;
  ForEachEntry(views, [&](const Place& place, const DirFileRecord& record) {
    DirFileFields f;
    UnpackEntry(record, f);
    if (f.isDir)
      ++dirs;
    else
      ++files, bytes += f.size;
    if (f.month != 0) {
      const std::uint32_t key = (1900u + f.year) << 16 | f.month << 8 | f.day;
      if (oldest == 0 || key < oldest) oldest = key, oldestText = IsoDate(f);
      if (key > newest) newest = key, newestText = IsoDate(f);
    }
    if (f.isDir) return;
    const std::uint32_t size = record.size;
    if (largest.size() == kLargest && size <= largest.back().first) return;
    auto at = std::upper_bound(largest.begin(), largest.end(), size,
                               [](std::uint32_t s, const auto& item) { return s > item.first; });
    largest.insert(at, {size, place});
    if (largest.size() > kLargest) largest.pop_back();
  });
  Output out(stdout);
  auto largestPath = [&](const Place& p) { return EntryPath(VolumeEntriesAt(views, p), p.entry); };
  if (format == OutputFormat::kJson) {
    out.Put("{\n  \"tapes\": " + std::to_string(view->tapeCount()) +
            ",\n  \"volumes\": " + std::to_string(volumes) + ",\n  \"directories\": " + std::to_string(dirs) +
            ",\n  \"files\": " + std::to_string(files) + ",\n  \"bytes\": " + std::to_string(bytes) +
            ",\n  \"oldest\": \"" + oldestText + "\",\n  \"newest\": \"" + newestText + "\",\n  \"largest\": ");
    RecordWriter records(out, OutputFormat::kJson, {"size", "tape", "label", "volume", "title", "path"});
    for (const auto& [size, p] : largest) {
      const TapeRecord& tape = view->tape(p.tape);
      const VolumeRecord* vols = tape.volumes;
      records.Add({static_cast<long long>(size), static_cast<long long>(p.tape + 1),
                   CatalogueText(FieldText(tape.label)), static_cast<long long>(p.volume + 1),
                   CatalogueText(FieldText(vols[p.volume].title)), CatalogueText(largestPath(p))});
    }
    records.Finish();
    out.Put("}\n");
    return Finish(out, kExitOk);
  }
  out.Put("Tapes:         " + std::to_string(view->tapeCount()) + "\nVolumes:       " + std::to_string(volumes) +
          "\nDirectories:   " + std::to_string(dirs) + "\nFiles:         " + std::to_string(files) +
          "\nBytes:         " + std::to_string(bytes) + "\nOldest date:   " + oldestText +
          "\nNewest date:   " + newestText + "\nLargest files:\n");
  for (const auto& [size, p] : largest) {
    char column[32];
    std::snprintf(column, sizeof column, "%14s", ThousandsText(size).c_str());
    out.Put(std::string(column) + "  " + largestPath(p) + "  (" + PlaceText(*view, p) + ")\n");
  }
  return Finish(out, kExitOk);
}

// A file of the catalogue for the search for copies: what makes two the same
// (name, size, date and time), and where it stands.
struct Copy {
  std::uint32_t size;
  std::uint32_t when;  // the stamp's date and time with the AM flag; 0 undated
  std::uint8_t name[9];
  std::uint32_t volume;  // an index into the list of volumes, in catalogue order
  std::uint16_t entry;
};

bool SameFile(const Copy& a, const Copy& b) {
  return a.size == b.size && a.when == b.when && std::memcmp(a.name, b.name, sizeof a.name) == 0;
}

int Duplicates(const std::vector<std::string>& paths, const std::string& minSizeText, OutputFormat format) {
  std::uint64_t minSize = 0;
  if (!SizeOption(minSizeText, "--min-size", minSize)) return kExitError;
  std::vector<std::unique_ptr<CatalogueView>> owned;
  std::vector<const CatalogueView*> views;
  for (const std::string& path : paths) {
    owned.push_back(OpenView(path));
    if (owned.back() == nullptr) return kExitError;
    views.push_back(owned.back().get());
  }
  std::vector<Place> volumePlaces;
  std::vector<Copy> copies;
  ForEachEntry(views, [&](const Place& place, const DirFileRecord& record) {
    if (place.entry == 0) volumePlaces.push_back(place);
    if ((record.stamp & 1u) != 0 || record.size < minSize) return;  // directories are no copies
    Copy copy{record.size,
              0,
              {},
              static_cast<std::uint32_t>(volumePlaces.size() - 1),
              static_cast<std::uint16_t>(place.entry)};
    const std::uint32_t stamp = record.stamp;
    if ((stamp >> 28) != 0) copy.when = (stamp >> 7) << 1 | ((stamp >> 1) & 1u);
    std::memcpy(copy.name, record.packedName, sizeof copy.name);
    copies.push_back(copy);
  });
  std::sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) {
    if (a.size != b.size) return a.size > b.size;
    if (const int n = std::memcmp(a.name, b.name, sizeof a.name)) return n < 0;
    if (a.when != b.when) return a.when < b.when;
    if (a.volume != b.volume) return a.volume < b.volume;
    return a.entry < b.entry;
  });
  // Groups of copies in more than one volume, largest first, then by name as shown.
  struct Group {
    std::size_t first, count;
    std::string name;
  };
  std::vector<Group> groups;
  for (std::size_t i = 0; i < copies.size();) {
    std::size_t end = i + 1;
    bool places = false;
    while (end < copies.size() && SameFile(copies[i], copies[end])) {
      places = places || copies[end].volume != copies[i].volume;
      ++end;
    }
    if (places) {
      DirFileRecord record{};
      std::memcpy(record.packedName, copies[i].name, sizeof record.packedName);
      DirFileFields fields;
      UnpackEntry(record, fields);
      groups.push_back({i, end - i, ShownName(fields)});
    }
    i = end;
  }
  std::stable_sort(groups.begin(), groups.end(), [&](const Group& a, const Group& b) {
    const Copy &x = copies[a.first], &y = copies[b.first];
    if (x.size != y.size) return x.size > y.size;
    if (a.name != b.name) return a.name < b.name;
    return x.when < y.when;
  });

  Output out(stdout);
  std::unique_ptr<RecordWriter> records;
  if (format != OutputFormat::kText)
    records = std::make_unique<RecordWriter>(out, format,
                                             std::vector<std::string>{"group", "name", "size", "date", "catalogue",
                                                                      "tape", "label", "volume", "title", "path"});
  long long number = 0;
  for (const Group& group : groups) {
    ++number;
    const Copy& first = copies[group.first];
    const Place& where = volumePlaces[first.volume];
    DirFileFields fields;
    UnpackEntry(VolumeEntriesAt(views, where)[first.entry], fields);
    const std::string date = IsoDateTime(fields);
    if (!records)
      out.Put(group.name + "  " + ThousandsText(first.size) + " bytes  " + (date.empty() ? "undated" : date) +
              "  " + std::to_string(group.count) + " copies\n");
    for (std::size_t i = group.first; i < group.first + group.count; ++i) {
      Place p = volumePlaces[copies[i].volume];
      p.entry = copies[i].entry;
      const CatalogueView& view = *views[static_cast<std::size_t>(p.catalogue)];
      const std::string path = EntryPath(VolumeEntriesAt(views, p), p.entry);
      if (!records) {
        out.Put("    " + (views.size() > 1 ? view.path() + ": " : std::string()) + PlaceText(view, p) + ": " +
                path + "\n");
        continue;
      }
      const TapeRecord& tape = view.tape(p.tape);
      const VolumeRecord* volumes = tape.volumes;
      records->Add({number, CatalogueText(group.name), static_cast<long long>(first.size), date, view.path(),
                    static_cast<long long>(p.tape + 1), CatalogueText(FieldText(tape.label)),
                    static_cast<long long>(p.volume + 1), CatalogueText(FieldText(volumes[p.volume].title)),
                    CatalogueText(path)});
    }
  }
  if (records) records->Finish();
  return Finish(out, groups.empty() ? kExitNothingFound : kExitOk);
}

[[noreturn]] void FatalExit(int id) {
  const char* text = FatalMessageText(id);
  Report(OneLine(text ? text : "out of memory"));
  std::_Exit(kExitError);
}

}  // namespace

int RunZendrilCli(int argc, char** argv) {
  SetCatalogueHooks(nullptr, FatalExit);
  if (argc >= 2 && std::strcmp(argv[1], kListingReaderWord) == 0) return RunListingReader(argc - 2, argv + 2);
  CLI::App app{
      "The tape catalogue from the command line: import listings into a Tape Data File,\n"
      "list its tapes and volumes, search it, export, dump and count it.",
      kProgram};
  app.require_subcommand(1);
  app.footer(
      "Exit status: 0 success, 1 a search found nothing, 2 an error.\n"
      "Tapes and volumes are numbered from 1, as the windows show them.");
  const std::vector<std::string> formats = {"text", "csv", "json"};

  std::string catalogue;
  std::vector<std::string> files;
  int tapeNumber = 0, volumeNumber = 0;
  std::string target, noteText, format = "text", minSize;

  CLI::App* import = app.add_subcommand(
      "import", "Append each LISTING to CATALOGUE as a tape (the file is created when missing)");
  import->add_option("CATALOGUE", catalogue, "Tape Data File (*.Tp)")->required();
  import->add_option("LISTING", files, "tape listing, of either form")->required();
  bool progressOnFlag = false, progressOffFlag = false;
  CLI::Option* progressOn =
      import->add_flag("--progress", progressOnFlag, "show a progress bar (the default on a terminal)");
  CLI::Option* progressOff = import->add_flag("--no-progress", progressOffFlag, "show no progress bar");
  progressOn->excludes(progressOff);

  CLI::App* tapes =
      app.add_subcommand("tapes", "One line per tape: number, label, bytes total, volumes, free, used, note");
  tapes->add_option("CATALOGUE", catalogue, "Tape Data File")->required();
  tapes->add_option("--format", format, "text, csv or json")->check(CLI::IsMember(formats));

  CLI::App* volumes =
      app.add_subcommand("volumes", "One line per volume of tape TAPE: ID, title, created, version, size");
  volumes->add_option("CATALOGUE", catalogue, "Tape Data File")->required();
  volumes->add_option("TAPE", tapeNumber, "tape number")->required();
  volumes->add_option("--format", format, "text, csv or json")->check(CLI::IsMember(formats));

  CLI::App* ls =
      app.add_subcommand("ls", "The entries of volume VOLUME of tape TAPE, as the volume dump shows them");
  ls->add_option("CATALOGUE", catalogue, "Tape Data File")->required();
  ls->add_option("TAPE", tapeNumber, "tape number")->required();
  ls->add_option("VOLUME", volumeNumber, "volume number")->required();

  SearchCommand search;
  CLI::App* searchApp =
      app.add_subcommand("search",
                         "Search catalogues for names holding TEXT and for dates; the last word is\n"
                         "the TEXT when it names no file");
  searchApp->add_option("CATALOGUE", search.words, "Tape Data Files, then the TEXT (up to 11 characters)")
      ->required();
  searchApp->add_option("--text", search.text, "the TEXT, when it could be taken for a file");
  CLI::Option* before = searchApp->add_option("--before", search.before, "entries dated before MM/DD/YYYY");
  CLI::Option* on = searchApp->add_option("--on", search.on, "entries dated on MM/DD/YYYY");
  CLI::Option* after = searchApp->add_option("--after", search.after, "entries dated after MM/DD/YYYY");
  before->excludes(on)->excludes(after);
  on->excludes(after);
  searchApp->add_flag("--dirs", search.dirs, "directories may be hits too");
  searchApp->add_option("--tape", search.tape, "only tape N of each catalogue")->check(CLI::PositiveNumber);
  searchApp->add_option("--limit", search.limit, "stop after N hits")->check(CLI::PositiveNumber);
  searchApp->add_option("--glob", search.glob, "names matching PATTERN (*, ?, [...]; case ignored)");
  searchApp->add_option("--min-size", search.minSize, "files of at least SIZE bytes (K, M, G)");
  searchApp->add_option("--max-size", search.maxSize, "files of at most SIZE bytes (K, M, G)");
  searchApp->add_option("--format", search.format, "text (the search dump), csv or json")
      ->check(CLI::IsMember(formats));

  CLI::App* exportApp =
      app.add_subcommand("export", "Write tape TAPE as a tape listing to LISTING (- for standard output)");
  exportApp->add_option("CATALOGUE", catalogue, "Tape Data File")->required();
  exportApp->add_option("TAPE", tapeNumber, "tape number")->required();
  exportApp->add_option("LISTING", target, "file to write")->required();

  CLI::App* dump = app.add_subcommand("dump", "Write the volume dump of a volume to FILE (- for standard output)");
  dump->add_option("CATALOGUE", catalogue, "Tape Data File")->required();
  dump->add_option("TAPE", tapeNumber, "tape number")->required();
  dump->add_option("VOLUME", volumeNumber, "volume number")->required();
  dump->add_option("FILE", target, "file to write")->required();

  CLI::App* note = app.add_subcommand("note", "Set the note of tape TAPE (80 characters at most)");
  note->add_option("CATALOGUE", catalogue, "Tape Data File")->required();
  note->add_option("TAPE", tapeNumber, "tape number")->required();
  note->add_option("TEXT", noteText, "the note")->required();

  CLI::App* stats =
      app.add_subcommand("stats", "Tapes, volumes, directories, files, bytes, dates, the largest files");
  stats->add_option("CATALOGUE", catalogue, "Tape Data File")->required();
  stats->add_option("--format", format, "text or json")->check(CLI::IsMember({"text", "json"}));

  CLI::App* duplicates =
      app.add_subcommand("duplicates",
                         "Files on more than one tape or volume with the same name, size, date and\n"
                         "time, grouped, largest first");
  duplicates->add_option("CATALOGUE", files, "Tape Data Files")->required();
  duplicates->add_option("--min-size", minSize, "files of at least SIZE bytes (K, M, G)");
  duplicates->add_option("--format", format, "text, csv or json")->check(CLI::IsMember(formats));

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? kExitOk : kExitError;
  }

  // The commands that change a catalogue leave it in the tables: released
  // here, as Zendril releases it on leaving.
  const int code = [&] {
    if (import->parsed()) return Import(catalogue, files, progressOnFlag || (!progressOffFlag && ::isatty(2)));
    if (tapes->parsed()) return Tapes(catalogue, FormatNamed(format));
    if (volumes->parsed()) return Volumes(catalogue, tapeNumber, FormatNamed(format));
    if (ls->parsed()) return List(catalogue, tapeNumber, volumeNumber);
    if (searchApp->parsed()) return Search(search);
    if (exportApp->parsed()) return Export(catalogue, tapeNumber, target);
    if (dump->parsed()) return Dump(catalogue, tapeNumber, volumeNumber, target);
    if (note->parsed()) return Note(catalogue, tapeNumber, noteText);
    if (stats->parsed()) return Stats(catalogue, FormatNamed(format));
    if (duplicates->parsed()) return Duplicates(files, minSize, FormatNamed(format));
    return kExitError;
  }();
  DeleteAllTapes();
  return code;
}
