// A Tape Data File opened for reading where it lies: the file is mapped into
// memory (or read once, when it cannot be mapped), its tape and volume
// records are copied into small tables of their own, and each volume's
// `entries` points at its dir/file records inside the mapping. The commands
// that only read work from it, so that the largest catalogue costs no
// copying of its entries.
//
// A view holds the file as it was checked: the rules of ReadTapeData
// (catalogue_formats/tape_data_file.h) decide whether it is sound. A file
// that they may refuse goes to the reader itself, which words the message;
// should the reader take it after all, the view holds the reader's tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/records.h"
#include "catalogue/tables.h"

// Opens the Tape Data File at `path` to read it: a regular file only (a pipe
// or a device may never end, and a save would not put one back). -1 with
// `error` set (the file and the reason) otherwise.
int OpenCatalogueFile(const std::string& path, std::string& error);

class CatalogueView {
 public:
  // What the command will read: the records only, or every entry too (the
  // search, duplicates), whose pages are then brought in from the disk on
  // all processors while the records are walked, if they are not in memory.
  enum class Use { kRecords, kEveryEntry };

  // Opens and checks the Tape Data File at `path`. On failure returns null
  // and sets `error` to a one-line text that names the file and the reason.
  static std::unique_ptr<CatalogueView> Open(const std::string& path, std::string& error, Use use = Use::kRecords);
  // Open's checks of the file as a whole only (every entry to be read), its
  // records left to Walk, so that a search can start on the first volumes
  // while the later ones are read. Its tape table has the size the file's
  // count gives (when that is within the limits) from the start, so that it
  // can be lent (InstalledTapes) before the walk.
  static std::unique_ptr<CatalogueView> OpenUnwalked(const std::string& path, std::string& error);
  // Walks the records of a view from OpenUnwalked, once, as Open does,
  // telling `walked` (on this thread) of each volume (tape and volume from
  // 0, in the file's order) as soon as its record, its tape's and its
  // entries are in place; none of these change afterwards. False when the
  // walk refuses the file: then Settle decides.
  bool Walk(const std::function<void(int tape, int volume)>& walked);
  // After a Walk that refused the file, once nothing reads the view and no
  // tapes are lent: the reader decides, as in Open. False with `error` set
  // (as Open sets it) when it refuses the file too.
  bool Settle(std::string& error);
  ~CatalogueView();

  CatalogueView(const CatalogueView&) = delete;
  CatalogueView& operator=(const CatalogueView&) = delete;

  const std::string& path() const { return path_; }
  int tapeCount() const { return static_cast<int>(tapes_.size()); }
  // Tape `index` (from 0). Its `volumes` are this view's; their `entries`
  // lie in the mapping and live as long as the view. Read only.
  const TapeRecord& tape(int index) const { return tapes_[static_cast<std::size_t>(index)]; }
  const std::vector<TapeRecord>& tapes() const { return tapes_; }
  // The file's length, and where tape `index`'s record begins in it.
  std::uint64_t size() const { return size_; }
  // False when the reader's tables stand in for the file's records (see
  // above): then no tape has an offset.
  bool laidOut() const { return !tablesTaken_; }
  std::uint64_t tapeOffset(int index) const { return tapeAt_[static_cast<std::size_t>(index)]; }
  std::uint64_t tapeEnd(int index) const {
    return index + 1 < tapeCount() ? tapeOffset(index + 1) : size_;
  }
  // Writes bytes `from` to `to` of the file to `out` as they are, read in
  // pieces (not through the mapping, so that copying a large file costs no
  // memory). False when a read or the stream failed.
  bool CopyBytes(std::ostream& out, std::uint64_t from, std::uint64_t to) const;
  // Done with the entries from `begin` to `end` for now: the pages of the
  // mapping that hold them leave this process's page tables (the file's
  // pages stay in the cache, and a later read finds them again there), so
  // that closing the view, or the program's end, has the fewer to take
  // down. Any thread may call it.
  void Release(const DirFileRecord* begin, const DirFileRecord* end) const;

 private:
  CatalogueView() = default;
  static std::unique_ptr<CatalogueView> Loaded(const std::string& path, std::string& error);
  bool Load(int fd);
  bool Index(int fd, const std::function<void(int tape, int volume)>* walked = nullptr);
  void TakeTables(int from);

  std::string path_;
  std::string cutShort_;  // what the guard of the mapping says when the file shrinks
  const unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
  void* mapping_ = nullptr;           // data_ when the file is mapped
  std::vector<unsigned char> bytes_;  // the file when it could not be mapped
  int fd_ = -1;  // the file, open while the view lives
  std::vector<TapeRecord> tapes_;
  std::vector<std::uint64_t> tapeAt_;
  std::vector<std::unique_ptr<VolumeRecord[]>> volumes_;
  bool tablesTaken_ = false;  // tapes_ own tables made by the reader
};

// The tapes of several views one after the other, standing in as the
// program's tape table (LendTapes) while this object lives, for
// the routines that read that table: the search dump's heading, and the
// search over the tables. Nothing may grow, shrink or free the tables
// meanwhile. Tape i of view v is tape firstTape(v) + i of the table.
class InstalledTapes {
 public:
  explicit InstalledTapes(const std::vector<const CatalogueView*>& views);
  // The tapes of one view from OpenUnwalked, its own table lent as it is
  // while it is walked: a tape's record may be read once one of its volumes
  // has been walked.
  explicit InstalledTapes(const CatalogueView& walking);
  ~InstalledTapes();

  InstalledTapes(const InstalledTapes&) = delete;
  InstalledTapes& operator=(const InstalledTapes&) = delete;

  int firstTape(std::size_t view) const { return first_[view]; }
  // More tapes than a table index can name.
  static bool TooMany(const std::vector<const CatalogueView*>& views);

 private:
  std::vector<TapeRecord> tapes_;
  std::vector<int> first_;
  TapeLoan saved_;
};

// A message of the readers (several lines) as one line of the error stream.
std::string OneLine(std::string text);
