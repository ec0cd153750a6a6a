/*
 * Gives the subcommands their common steps: open a catalogue, find a tape or volume by its number,
 * and put changed bytes back. The openers, finders and loaders report a failure themselves and
 * return null or false, so a caller only has to return its exit code. A change takes the lock
 * first, then opens the view, then writes through WriteViewTapes. LoadTables and SaveTables
 * instead work on the program's own tape table.
 */
#include "zendril_cli/command_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "catalogue/fatal_messages.h"
#include "catalogue_formats/tape_data_file.h"
#include "zendril_cli/search_request.h"

namespace zendril_cli {

void Report(const std::string& message) { std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str()); }

int Fail(const std::string& message) {
  Report(message);
  return kExitError;
}

// The flush comes before the code is returned, so output that could not be written turns even a
// successful run into kExitError.
int Finish(Output& out, int code) {
  if (!out.Flush()) return Fail("standard output: " + out.error());
  return code;
}

// Any other name, the empty one included, gives text; a misspelt name is not caught here.
OutputFormat FormatNamed(const std::string& name) {
  return name == "csv" ? OutputFormat::kCsv : name == "json" ? OutputFormat::kJson : OutputFormat::kText;
}

std::unique_ptr<CatalogueView> OpenView(const std::string& path, CatalogueView::Use use) {
  std::string error;
  std::unique_ptr<CatalogueView> view = CatalogueView::Open(path, error, use);
  if (view == nullptr) Report(error);
  return view;
}

// `views` borrows from `owned`, which must outlive it. On failure `owned` ends with a null and the
// views opened before it stay open.
bool OpenViews(const std::vector<std::string>& paths, std::vector<std::unique_ptr<CatalogueView>>& owned,
               std::vector<const CatalogueView*>& views, CatalogueView::Use use) {
  for (const std::string& path : paths) {
    owned.push_back(OpenView(path, use));
    if (owned.back() == nullptr) return false;
    views.push_back(owned.back().get());
  }
  return true;
}

const TapeRecord* TapeNumbered(const CatalogueView& view, int number) {
  if (number >= 1 && number <= view.tapeCount()) return &view.tape(number - 1);
  Report(view.path() + ": there is no tape " + std::to_string(number) + " (the catalogue holds " +
         std::to_string(view.tapeCount()) + ")");
  return nullptr;
}

const VolumeRecord* VolumeNumbered(const CatalogueView& view, int tapeNumber, int number) {
  const TapeRecord* tape = TapeNumbered(view, tapeNumber);
  if (tape == nullptr) return nullptr;
  // A tape without volumes refuses every number here, so its null table is never indexed.
  if (number >= 1 && number <= tape->volumeCount) {
    const VolumeRecord* volumes = tape->volumes;
    return volumes + (number - 1);
  }
  Report(view.path() + ": tape " + std::to_string(tapeNumber) + " has no volume " + std::to_string(number) +
         " (it holds " + std::to_string(tape->volumeCount) + ")");
  return nullptr;
}

// Empty text means the option was not given: `size` keeps the caller's value.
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

// Fractions of a second count down to the millisecond: 0.5 waits up to 500.
bool LockForWriting(const std::string& path, double seconds, WriterLock& lock) {
  std::string error;
  const auto wait = std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
  if (lock.Take(path, wait, &error)) return true;
  Report(path + ": " + error + "; nothing was changed");
  return false;
}

// Device and inode are compared, not the paths, so a link to the catalogue is recognised too. A
// target that does not exist yet cannot be it.
bool IsTheCatalogue(const std::string& target, const std::string& catalogue) {
  struct stat written {}, read {};
  if (target == "-" || ::stat(target.c_str(), &written) != 0 || ::stat(catalogue.c_str(), &read) != 0) return false;
  if (written.st_dev != read.st_dev || written.st_ino != read.st_ino) return false;
  Report(target + ": is the catalogue being read (" + catalogue + "); nothing was written");
  return true;
}

bool LoadTables(const std::string& path, bool missingIsEmpty, bool& existed) {
  struct stat status {};
  existed = ::stat(path.c_str(), &status) == 0;
  if (!existed) {
    // Only a missing file may pass as empty; one that cannot be reached for another reason is
    // still an error.
    if (errno == ENOENT && missingIsEmpty) return true;
    Report(path + ": cannot read the Tape Data File: " + std::strerror(errno));
    return false;
  }
  std::string error;
  // Opened just for its checks, which turn away directories, pipes and devices before the stream
  // below reads.
  const int fd = OpenCatalogueFile(path, error);
  if (fd < 0) {
    Report(error);
    return false;
  }
  ::close(fd);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Report(path + ": cannot read the Tape Data File: " + std::strerror(errno ? errno : EIO));
    return false;
  }
  NoProgress progress;
  const ReadResult result = ReadTapeData(in, progress);
  if (!result.read()) {
    Report(OneLine(TapeFileReadMessage(result, path)));
    return false;
  }
  return true;
}

std::string SaveFailureLine(const std::string& path, const SaveResult& result, const char* what) {
  const SaveFailureText text = DescribeSaveFailure(result, what);
  return path + ": " + text.headline + ": " + text.reason + (text.onDisk.empty() ? "" : "; " + text.onDisk);
}

// Writes tapes `first` up to but not including `last`, from 0, without the tape count. `record`,
// if given, replaces the first one's. Changing tape 3 of 5 takes the ranges 0 to 2, then 2 to 5
// with the record.
bool WriteViewTapes(std::ostream& out, const CatalogueView& view, int first, int last, const TapeRecord* record) {
  if (first >= last) return true;
  NoProgress quiet;
  if (view.laidOut()) {
    std::uint64_t from = view.tapeOffset(first);
    if (record != nullptr) {
      if (!WriteTapeRecord(out, *record, quiet)) return false;
      // Skips the old record; the volumes behind it are copied unchanged, so the new record must
      // keep the same volume count.
      from += kTapeBytes;
    }
    return view.CopyBytes(out, from, view.tapeEnd(last - 1));
  }
  // No offsets exist here, so the tapes are written out from the reader's tables.
  for (int t = first; t < last; ++t) {
    TapeRecord tape = view.tape(t);
    if (t == first && record != nullptr) {
      const VolumeRecord* volumes = tape.volumes;
      tape = *record;
      // The volumes stay the view's, whatever `record` points to.
      tape.volumes = const_cast<VolumeRecord*>(volumes);
    }
    if (!WriteTape(out, tape, quiet)) return false;
  }
  return true;
}

bool SaveTables(const std::string& path) {
  const SaveResult result = WriteReplacing(path, ReplacingFile::Others::kReplaced, [](ReplacingFile& file) {
    NoProgress progress;
    return WriteTapeData(file.stream(), progress);
  });
  if (result.failed()) Report(SaveFailureLine(path, result, "Tape Data File"));
  return result.saved();
}

}  // namespace zendril_cli
