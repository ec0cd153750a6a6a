// Reading archives and trees into a new tape of a catalogue database.
#include "catalogue_readers/scan.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "tape_program/archive_volume.h"
#include "tape_program/tape.h"

namespace catalogue_readers {

using namespace catalogue_database;

namespace {

namespace fs = std::filesystem;

// Without a default label the compiler can warn when a new kind is not handled here.
EntryKind KindOf(ArchiveMember::Kind kind) {
  switch (kind) {
    case ArchiveMember::Kind::kFile: return EntryKind::kFile;
    case ArchiveMember::Kind::kDirectory: return EntryKind::kDirectory;
    case ArchiveMember::Kind::kLink: return EntryKind::kLink;
    case ArchiveMember::Kind::kOther: break;
  }
  return EntryKind::kOther;
}

// Counts for the progress bar, told on every 4,096th entry.
struct Counter {
  // May be null, in which case the counts are kept but nobody is told.
  ScanProgress* progress;
  int64_t files = 0, bytes = 0;
  void Entry(int64_t size, const std::string& volume) {
    ++files;
    // Sizes of zero or less add nothing, and a size that would carry the sum past INT64_MAX is
    // left out, since signed overflow is undefined.
    if (size > 0 && bytes <= INT64_MAX - size) bytes += size;
    // The mask is zero at 4096, 8192 and so on, which spares the callback for the entries between.
    if (progress != nullptr && (files & 4095) == 0) progress->Update(files, bytes, volume);
  }
  // Reports at once, whatever the count. The scans call it with an empty name at the end to pass
  // on the final totals.
  void Volume(const std::string& volume) {
    if (progress != nullptr) progress->Update(files, bytes, volume);
  }
};

// The last step of both scans. The new tape's number is the count of tapes after the commit, which
// takes the new tape to be the last in the list.
bool Finish(Database& database, std::unique_ptr<TapeWriter> writer, ScanResult& result, std::string& error) {
  result.entries = writer->entriesAdded();
  if (!writer->Commit(error)) return false;
  std::vector<TapeInfo> tapes;
  if (!database.Tapes(tapes, error)) return false;
  result.tapeNumber = static_cast<int>(tapes.size());
  return true;
}

}  // namespace

// Each archive becomes a volume whose members arrive through a callback and go straight to the
// writer. Only Finish commits, so each earlier return leaves the tape uncommitted, including
// volumes already read.
bool ScanArchives(Database& database, const std::string& folder, const TapeLabels& labels,
                  const std::string& password, ScanProgress* progress, ScanResult& result, std::string& error) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    error = folder + ": not a folder of archive files";
    return false;
  }
  Tape tape;
  if (!OpenTape(folder, &tape, &error)) return false;
  if (tape.volumes.empty()) {
    error = folder + ": holds no archive files (.tar, .tar.gz, .tgz, .cpio, .zip, .7z ...); nothing added";
    return false;
  }
  std::unique_ptr<TapeWriter> writer =
      database.StartTape(labels.label, labels.barcode, labels.location, "archives", error);
  if (!writer) return false;
  Counter counter{progress};
  for (const TapeVolume& volume : tape.volumes) {
    if (!writer->BeginVolume(volume.name, "", volume.modified, static_cast<int64_t>(volume.size), error))
      return false;
    // Shows the volume's name right away; Entry alone might stay silent for thousands of members.
    counter.Volume(volume.name);
    // The callbacks return nothing, so this string carries both the message and the fact that
    // something failed. Once set, it makes them ignore further members, which keeps the first
    // error.
    std::string failure;  // a write that failed inside the reader's callback
    auto member = [&](const ArchiveMember& m) {
      if (!failure.empty()) return;
      NewEntry entry;
      entry.path = m.path;
      entry.kind = KindOf(m.kind);
      entry.size = m.size;
      if (m.hasDate) entry.modified = m.modified;
      // A failure without a message still needs some text here, or it would pass for success.
      if (!writer->Add(entry, failure) && failure.empty()) failure = "cannot write";
      counter.Entry(m.size, volume.name);
    };
    std::string format, detail;
    // Members from the first pass must go before the second, or they would be listed twice. The
    // volume then begins again with the same values as above.
    auto restart = [&]() {
      // The fast tar reader gave up part-way: the volume is read again.
      if (failure.empty() && !writer->DropVolume(failure) && failure.empty()) failure = "cannot write";
      if (failure.empty() &&
          !writer->BeginVolume(volume.name, "", volume.modified, static_cast<int64_t>(volume.size), failure) &&
          failure.empty())
        failure = "cannot write";
    };
    const ReadOutcome outcome = ReadArchiveMembers(volume.path, password, member, restart, &format, &detail);
    // Looked at before the outcome: the archive may have been read well while its entries could
    // not be written.
    if (!failure.empty()) {
      error = failure;
      return false;
    }
    if (outcome == ReadOutcome::kLocked) {
      error = volume.path + ": the volume is locked; " +
              (password.empty() ? "give its password with --password" : "the password does not open it") +
              "; nothing added";
      return false;
    }
    // Damage is no reason to stop: the volume gets a warning, still counts, and the scan goes on
    // to the next one.
    if (outcome == ReadOutcome::kUnreadable)
      result.warnings.push_back(volume.path + ": read only in part (" + detail + "); what came before is kept");
    // The volume's format is known once it is read; set it on the row.
    writer->SetVolumeFormat(format.empty() ? "ARCHIVE" : format);
    ++result.volumes;
  }
  counter.Volume("");
  return Finish(database, std::move(writer), result, error);
}

bool ScanTree(Database& database, const std::string& root, const TapeLabels& labels, ScanProgress* progress,
              ScanResult& result, std::string& error) {
  struct stat top {};
  // stat follows links, so the root may itself be a link to a folder. Entries below it are
  // examined with lstat instead.
  if (::stat(root.c_str(), &top) != 0 || !S_ISDIR(top.st_mode)) {
    error = root + ": not a folder";
    return false;
  }
  std::unique_ptr<TapeWriter> writer = database.StartTape(labels.label, labels.barcode, labels.location, "tree", error);
  if (!writer) return false;
  fs::path base = fs::absolute(root).lexically_normal();
  std::string name = base.filename().string();
  // A trailing slash leaves the filename empty: "/mnt/disk/" gives "" first, then "disk" from its
  // parent path. For "/" both are empty, and the volume is named "/".
  if (name.empty()) name = base.parent_path().filename().string();
  if (!writer->BeginVolume(name.empty() ? "/" : name, "TREE", top.st_mtime, 0, error)) return false;
  writer->SizeFromFiles();
  Counter counter{progress};
  counter.Volume(name);
  std::error_code ec;
  // The iterator follows no link; it passes over folders it may not read.
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
  if (ec) {
    error = root + ": cannot be read: " + ec.message();
    return false;
  }
  for (; it != end; it.increment(ec)) {
    if (ec) {
      result.warnings.push_back(root + ": " + ec.message());
      ec.clear();
      continue;
    }
    struct stat status {};
    // lstat describes a link itself, not its target. An entry that can no longer be examined,
    // perhaps deleted since it was listed, is left out without a warning.
    if (::lstat(it->path().c_str(), &status) != 0) continue;
    // The iterator's paths begin with root as it was given, so they are made relative to root and
    // not to base. Under "/mnt/disk", "/mnt/disk/a/b.txt" is stored as "a/b.txt".
    const std::string path = it->path().lexically_relative(root).generic_string();
    NewEntry entry;
    entry.path = path;
    if (S_ISREG(status.st_mode)) {
      entry.kind = EntryKind::kFile;
      // Only regular files take their size from the file system; what lstat reports for folders,
      // links and devices is not used.
      entry.size = status.st_size;
    } else if (S_ISDIR(status.st_mode)) {
      entry.kind = EntryKind::kDirectory;
    } else if (S_ISLNK(status.st_mode)) {
      entry.kind = EntryKind::kLink;
    } else {
      entry.kind = EntryKind::kOther;
    }
    entry.modified = status.st_mtime;
    if (!writer->Add(entry, error)) return false;
    counter.Entry(entry.size, name);
  }
  result.volumes = 1;
  counter.Volume("");
  return Finish(database, std::move(writer), result, error);
}

}  // namespace catalogue_readers
