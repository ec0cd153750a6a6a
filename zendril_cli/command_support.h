// What the subcommands of zendril-cli share: their messages, the catalogue
// opened to read or loaded into the tables to change, tapes and volumes by
// their numbers, sizes as typed, and files written whole or to standard output.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/tables.h"
#include "platform/files/save.h"
#include "platform/files/writer_lock.h"
#include "zendril_cli/catalogue_view.h"
#include "zendril_cli/commands.h"
#include "zendril_cli/hit_records.h"
#include "zendril_cli/shown_text.h"

namespace zendril_cli {

inline constexpr const char* kProgram = "zendril-cli";

// "zendril-cli: message" on the error stream.
void Report(const std::string& message);
// Reports `message`; returns kExitError.
int Fail(const std::string& message);
// Ends a command that wrote to standard output.
int Finish(Output& out, int code);

OutputFormat FormatNamed(const std::string& name);

// The Tape Data File at `path`, or null after saying why.
std::unique_ptr<CatalogueView> OpenView(const std::string& path,
                                        CatalogueView::Use use = CatalogueView::Use::kRecords);
// Opens each of `paths` into `owned`, with `views` on them in the same order;
// false after saying why at the first that does not open.
bool OpenViews(const std::vector<std::string>& paths, std::vector<std::unique_ptr<CatalogueView>>& owned,
               std::vector<const CatalogueView*>& views, CatalogueView::Use use = CatalogueView::Use::kRecords);
// Tape `number` (from 1) of `view`, or null after saying why.
const TapeRecord* TapeNumbered(const CatalogueView& view, int number);
const VolumeRecord* VolumeNumbered(const CatalogueView& view, int tapeNumber, int number);

// `text` as a size (K, M, G) into `size`, left as it is when `text` is
// empty; false after saying why, naming the option `name`.
bool SizeOption(const std::string& text, const char* name, std::uint64_t& size);

// ---- Writing a file: "-" is standard output, a file is replaced whole ----

// The failed save of the `what` at `path`, in one line.
std::string SaveFailureLine(const std::string& path, const SaveResult& result, const char* what);

// True, after saying so, when `target` is the catalogue `catalogue` itself
// (the same file, by any name or link), which writing it would destroy.
bool IsTheCatalogue(const std::string& target, const std::string& catalogue);

// Writes with `write` (false when its stream failed) to `path`, as Zendril
// writes its dumps and listings: a new file put in place once whole, or a
// pipe or device written into.
template <typename Write>
int WriteFileOrStdout(const std::string& path, const char* what, Write write) {
  if (path == "-") {
    std::cout.clear();
    bool written = true;
    if (ShownInUtf8() || ShownOnTerminal()) {
      // Shown as the text outputs are (a whole file, to a terminal).
      std::ostringstream text;
      written = write(text);
      std::cout << ShownLines(text.str());
    } else {
      written = write(std::cout);
    }
    if (!written || !std::cout.flush())
      return Fail(std::string("standard output: ") + std::strerror(errno ? errno : EIO));
    return kExitOk;
  }
  const SaveResult result = WriteReplacing(path, ReplacingFile::Others::kWrittenInPlace,
                                           [&](ReplacingFile& file) { return write(file.stream()); });
  return result.failed() ? Fail(SaveFailureLine(path, result, what)) : kExitOk;
}

// ---- Changing a catalogue ----

// Writes tapes `first` to `last` - 1 of `view` as its file holds them, the
// file's bytes copied through (with `record` in place of the first tape's
// record when given). False when a read or the stream failed.
bool WriteViewTapes(std::ostream& out, const CatalogueView& view, int first, int last,
                    const TapeRecord* record = nullptr);

// ---- The catalogue in the program's tables, for the commands that change it ----

// How long import and note wait for another writer of their catalogue.
inline constexpr double kDefaultLockWait = 10;

// Takes the writers' lock of `path` into `lock`, waiting up to `seconds`;
// false after saying who holds it.
bool LockForWriting(const std::string& path, double seconds, WriterLock& lock);

// Reads the Tape Data File at `path` into the (empty) catalogue. A missing
// file is an empty catalogue when `missingIsEmpty`; `existed` tells which.
bool LoadTables(const std::string& path, bool missingIsEmpty, bool& existed);

// Saves the catalogue to `path` as Zendril's Save does: a new file that
// takes the old one's place only once it is wholly on the disk.
bool SaveTables(const std::string& path);

}  // namespace zendril_cli
