// import into a catalogue database: Tape Data Files (every tape, with the
// classic limits as they are), tape listings (through the listing reader)
// and LTFS index files, each told apart by content; a file of none of these
// kinds is refused by name and the others still go in.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/entry_packing.h"
#include "catalogue/fatal_messages.h"
#include "catalogue/tables.h"
#include "catalogue_database/catalogue_database.h"
#include "catalogue_formats/listing_reader.h"
#include "zendril_cli/catalogue_view.h"
#include "zendril_cli/command_support.h"
#include "zendril_cli/database_commands.h"
#include "zendril_cli/full_program.h"
#include "zendril_cli/hit_records.h"
#include "zendril_cli/search_request.h"

namespace zendril_cli {
namespace {

namespace db = catalogue_database;

// A classic entry's date and time, which carry no zone, taken as UTC.
std::optional<int64_t> EntryTime(const DirFileFields& f) {
  if (f.month == 0) return std::nullopt;
  const int hour = f.hour % 12 + (f.isAm ? 0 : 12);
  return db::DaysFromCivil(1900 + f.year, f.month, f.day) * 86400 + hour * 3600 + f.minute * 60;
}

// A volume's "MM-DD-YY" and "hh:mmA" as UTC seconds, when they read so.
std::optional<int64_t> CreatedTime(const std::string& date, const std::string& time) {
  int m = 0, d = 0, y = 0;
  char s1 = 0, s2 = 0;
  if (std::sscanf(date.c_str(), "%d%c%d%c%d", &m, &s1, &d, &s2, &y) != 5 || m < 1 || m > 12 || d < 1 || d > 31)
    return std::nullopt;
  if (y < 100) y += y >= 50 ? 1900 : 2000;
  int hh = 0, mm = 0;
  char half = 0;
  int64_t seconds = db::DaysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) * 86400;
  if (std::sscanf(time.c_str(), "%d:%d%c", &hh, &mm, &half) >= 2 && hh >= 0 && hh < 24 && mm >= 0 && mm < 60) {
    if ((half == 'p' || half == 'P') && hh < 12) hh += 12;
    if ((half == 'a' || half == 'A') && hh == 12) hh = 0;
    seconds += hh * 3600 + mm * 60;
  }
  return seconds;
}

// Adds one classic tape (from a Tape Data File or a listing) in one
// transaction: names, levels and dates as the catalogue holds them.
bool AddClassicTape(db::Database& database, const TapeRecord& tape, const char* source, std::string& error) {
  std::unique_ptr<db::TapeWriter> writer = database.StartTape(CatalogueText(FieldText(tape.label)), "", "", source,
                                                              error);
  if (!writer) return false;
  const VolumeRecord* volumes = tape.volumes;
  for (int v = 0; v < tape.volumeCount; ++v) {
    const VolumeRecord& volume = volumes[v];
    if (!writer->BeginVolume(CatalogueText(FieldText(volume.title)), CatalogueText(FieldText(volume.version)),
                             CreatedTime(FieldText(volume.createdDate), FieldText(volume.createdTime)),
                             ValueOf(volume.size), error))
      return false;
    // The directories that lead to the entry, by level.
    std::vector<std::string> directories(kDeepestEntryLevel + 2);
    const DirFileRecord* entries = volume.entries;
    for (int k = 0; entries != nullptr && k < volume.entryCount; ++k) {
      DirFileFields fields;
      UnpackEntry(entries[k], fields);
      const std::string name = CatalogueText(ShownName(fields));
      std::string path;
      for (int level = 1; level < fields.level; ++level) path += directories[static_cast<size_t>(level)] + "/";
      path += name;
      if (fields.isDir) directories[fields.level] = name;
      db::NewEntry entry;
      entry.path = path;
      entry.kind = fields.isDir ? db::EntryKind::kDirectory : db::EntryKind::kFile;
      entry.size = fields.isDir ? 0 : fields.size;
      entry.modified = EntryTime(fields);
      if (!writer->Add(entry, error)) return false;
    }
  }
  return writer->SetNote(CatalogueText(FieldText(tape.note)), error) && writer->Commit(error);
}

enum class FileKind { kDatabase, kLtfs, kListing, kOther };

FileKind KindOfFile(const std::string& path) {
  if (db::IsSqliteFile(path)) return FileKind::kDatabase;
  if (db::LooksLikeLtfsIndex(path)) return FileKind::kLtfs;
  std::string error;
  std::FILE* file = OpenListingFile(path, error);
  if (file == nullptr) return FileKind::kOther;
  ListingText text(file, std::size_t{1} << 16);
  const bool listing = IsTapeListing(text) && text.error() == 0;
  std::fclose(file);
  return listing ? FileKind::kListing : FileKind::kOther;
}

// One file's tapes; false after saying why nothing (more) of it went in.
bool ImportOne(db::Database& database, const std::string& path, const ArchiveReaders* readers) {
  std::string error;
  switch (KindOfFile(path)) {
    case FileKind::kDatabase:
      Report(path + ": a catalogue database; import takes Tape Data Files, tape listings and LTFS indexes");
      return false;
    case FileKind::kLtfs:
      // Without the reader only when the file became one after it was looked at.
      if (readers == nullptr) {
        Report(path + ": became an LTFS index while it was imported; import it again");
        return false;
      }
      if (readers->importLtfsIndex(database, path, error)) return true;
      Report(error);
      return false;
    case FileKind::kListing: {
      std::string openError;
      std::FILE* file = OpenListingFile(path, openError);
      if (file == nullptr) return Fail(path + ": " + openError) == 0;
      ListingText text(file);
      NoProgress quiet;
      DeleteAllTapes();
      const ReadResult read = ImportListing(text, quiet);
      std::fclose(file);
      bool added = false;
      if (read.status == ReadStatus::kRead && tapeCount == 1) {
        added = AddClassicTape(database, tapeTable[0], "listing", error);
        if (!added) Report(error);
      } else {
        const char* reason = FatalMessageText(read.messageId());
        Report(path + ": " + (reason ? OneLine(reason) : std::string("could not be read")) +
               "; nothing was read from it");
      }
      DeleteAllTapes();
      return added;
    }
    case FileKind::kOther:
      break;
  }
  if (AddTapeDataFile(database, path, error)) return true;
  const bool named = path.size() >= 3 && (path.ends_with(".tp") || path.ends_with(".TP") || path.ends_with(".Tp"));
  // A file without the name of a Tape Data File is more likely none at all.
  Report(named ? error : path + ": neither a Tape Data File, a tape listing nor an LTFS index; not imported");
  return false;
}

}  // namespace

bool AddTapeDataFile(db::Database& database, const std::string& path, std::string& error) {
  std::unique_ptr<CatalogueView> view = CatalogueView::Open(path, error);
  if (!view) return false;
  for (int t = 0; t < view->tapeCount(); ++t)
    if (!AddClassicTape(database, view->tape(t), "tape data file", error)) return false;
  return true;
}

bool NeedsLtfsReader(const std::vector<std::string>& files) {
  return std::any_of(files.begin(), files.end(), db::LooksLikeLtfsIndex);
}

int DatabaseImport(const std::string& catalogue, const std::vector<std::string>& files,
                   const ArchiveReaders* readers) {
  std::string error;
  std::unique_ptr<db::Database> database = db::Database::Open(catalogue, db::Database::Mode::kWrite, error);
  if (!database) return Fail(error);
  bool refused = false;
  for (const std::string& path : files)
    if (!ImportOne(*database, path, readers)) refused = true;
  CloseNew(database);
  return refused ? kExitError : kExitOk;
}

}  // namespace zendril_cli
