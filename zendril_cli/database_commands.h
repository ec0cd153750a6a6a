// The subcommands on a catalogue database (catalogue_database/): the same
// subcommands as on a Tape Data File, plus scan, restore-list and set.
// Each returns its exit code.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace catalogue_database {
class Database;
}

namespace zendril_cli {

struct ArchiveReaders;

// True when `path` stands for a catalogue database: an existing SQLite
// file, or a name that does not exist and does not end in ".tp".
bool IsDatabase(const std::string& path);

struct ScanCommand {
  std::string catalogue, folder, tree;  // folder or tree
  std::string label, barcode, location, password;
  bool progress = false;
};
// In the full program only (its readers in `full`).
int Scan(const ScanCommand& command, const ArchiveReaders& full);

// True when one of `files` is an LTFS index, which only the full program
// reads.
bool NeedsLtfsReader(const std::vector<std::string>& files);
// import into a database: each FILE a Tape Data File, a tape listing or an
// LTFS index, told apart by content; the LTFS indexes with the full
// program's reader (without it, none of `files` may be one).
int DatabaseImport(const std::string& catalogue, const std::vector<std::string>& files, const ArchiveReaders* full);

// Closes `database`; when this command made it and it holds no tape (the
// command failed), removes it, so that a failed first write leaves no file.
void CloseNew(std::unique_ptr<catalogue_database::Database>& database);

// Adds every tape of the Tape Data File at `path` to `database`, each in one
// transaction; false with `error` when the file does not read.
bool AddTapeDataFile(catalogue_database::Database& database, const std::string& path, std::string& error);

int DatabaseTapes(const std::string& path, const std::string& format);
int DatabaseVolumes(const std::string& path, int tapeNumber, const std::string& format);
int DatabaseList(const std::string& path, int tapeNumber, int volumeNumber, const std::string& format);
// export: tape `tapeNumber` as a tape listing; says what it cannot hold.
int DatabaseExport(const std::string& path, int tapeNumber, const std::string& listing);
int DatabaseStats(const std::string& path, const std::string& format);
// duplicates on one database, or on several catalogues together (Tape Data
// Files among them), each copy then named with its catalogue.
int DatabaseDuplicates(const std::vector<std::string>& paths, const std::string& minSize,
                       const std::string& format);
int DatabaseNote(const std::string& path, int tapeNumber, const std::string& text);
// set: a tape's barcode and location; an empty option is left as it is.
int DatabaseSet(const std::string& path, int tapeNumber, const std::string* barcode, const std::string* location);

// The search options as typed, for a database search and a restore list.
struct DatabaseSearchCommand {
  std::vector<std::string> catalogues;
  std::string text, glob, regex;  // at most one of them
  std::string before, on, after, minSize, maxSize, format = "text";
  bool inPath = false, dirs = false;
  int tape = 0;
  long long limit = 0;
};
int DatabaseSearch(const DatabaseSearchCommand& command);
int RestoreList(const DatabaseSearchCommand& command);

}  // namespace zendril_cli
