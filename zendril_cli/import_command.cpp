// import: tape listings appended to a Tape Data File, written whole.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue/fatal_messages.h"
#include "catalogue/tables.h"
#include "catalogue_formats/listing_reader.h"
#include "catalogue_formats/tape_data_file.h"
#include "platform/files/save.h"
#include "zendril_cli/command_support.h"
#include "zendril_cli/listing_import.h"
#include "zendril_cli/subcommands.h"

namespace zendril_cli {
namespace {

// Whether `path` opens as a tape listing: a guess at what the reader will
// make of it, read from its first two lines. A pipe is not read here, which
// would take those lines from the reader: it is taken to be one.
bool LooksLikeListing(const std::string& path) {
  struct stat status {};
  if (path == "-") return true;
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

// Writes the catalogue `old` (none: a new one), its bytes copied through,
// followed by the tapes of those of `listings` that are read, to a new file that takes the place of
// `catalogue` once every byte is on the disk: the file Zendril's Save writes
// of the catalogue with the listings merged. The tape count stands in front,
// so it is written first, as `count`, and the tapes follow as the readers
// hand them on; when another number of tapes came (a listing refused that
// looked sound), nothing is saved. `added` gets the listings read; with
// `speak`, refusals and messages go to the error stream.
Written WriteWithListings(const std::string& catalogue, const CatalogueView* old,
                          const std::vector<std::string>& listings, int count, bool progress, bool speak,
                          std::vector<std::size_t>& added, bool& refused) {
  const int before = old == nullptr ? 0 : old->tapeCount();
  int tapes = before;
  added.clear();
  const SaveResult result = WriteReplacing(catalogue, ReplacingFile::Others::kReplaced, [&](ReplacingFile& file) {
    std::ostream& out = file.stream();
    bool sound = WriteTapeCount(out, count) && (old == nullptr || WriteViewTapes(out, *old, 0, before));
    ImportListings(listings, progress, [&](std::size_t i, const ListingOutcome& outcome, const TapeRecords& records) {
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
      if (sound) sound = records(file);
      // The disk writes while the readers read, instead of all at the commit.
      if (sound) file.StartWriting();
    });
    // With nothing added the old file stays as it was; with another count
    // than the one written in front, nothing is saved.
    return sound && tapes != before && tapes == count;
  });
  if (result.outcome == SaveOutcome::kWithdrawn || (result.failed() && result.step == SaveStep::kWrite)) {
    if (tapes == before) return Written::kNothingAdded;
    if (tapes != count) return Written::kOtherCount;
  }
  if (result.failed()) {
    Report(SaveFailureLine(catalogue, result, "Tape Data File"));
    return Written::kFailed;
  }
  return Written::kSaved;
}

}  // namespace

int Import(const std::string& catalogue, const std::vector<std::string>& listings, bool progress,
           double lockWait) {
  if (std::count(listings.begin(), listings.end(), "-") > 1)
    return Fail("- (standard input) is given more than once; it can be read only once");
  // Held from the read to the replace, so that no other writer's save falls
  // in between and is lost.
  WriterLock lock;
  if (!LockForWriting(catalogue, lockWait, lock)) return kExitError;
  // The old catalogue is read where it lies and copied through, not held.
  std::unique_ptr<CatalogueView> old;
  struct stat status {};
  if (::stat(catalogue.c_str(), &status) == 0 || errno != ENOENT) {
    old = OpenView(catalogue);
    if (old == nullptr) return kExitError;
  }
  const int before = old == nullptr ? 0 : old->tapeCount();
  // The count of tapes to come, from what the listings look like.
  int count = before;
  for (const std::string& path : listings)
    if (count < kMaxTapes && LooksLikeListing(path)) ++count;
  std::vector<std::size_t> added;
  bool refused = false;
  Written written = WriteWithListings(catalogue, old.get(), listings, count, progress, true, added, refused);
  if (written == Written::kOtherCount) {
    // A listing that looked sound was refused: once more with those read,
    // whose number is now known.
    std::vector<std::string> read;
    for (const std::size_t i : added) read.push_back(listings[i]);
    bool again = false;
    written = WriteWithListings(catalogue, old.get(), read, before + static_cast<int>(read.size()), progress, false,
                                added, again);
    if (written == Written::kOtherCount)
      return Fail(catalogue + ": the listings changed while they were read; the file on the disk is unchanged");
  }
  if (written == Written::kFailed) return kExitError;
  return refused ? kExitError : kExitOk;
}

}  // namespace zendril_cli
