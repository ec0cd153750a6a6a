// Reading an archive's member list: with libarchive, or a tar by its headers.
#include "tape_program/archive_volume.h"

#include <archive.h>
#include <archive_entry.h>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "tape_program/tar_reader.h"

namespace {

struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};

std::string FormatText(archive* a) {
  std::string kind;
  switch (archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) {
    case ARCHIVE_FORMAT_TAR: kind = "TAR"; break;
    case ARCHIVE_FORMAT_CPIO: kind = "CPIO"; break;
    case ARCHIVE_FORMAT_ZIP: kind = "ZIP"; break;
    case ARCHIVE_FORMAT_7ZIP: kind = "7Z"; break;
    case ARCHIVE_FORMAT_EMPTY: kind = "EMPTY"; break;
    default: kind = "ARCHIVE"; break;
  }
  // Filter 0 is the outermost one; the last is the plain file.
  int filters = archive_filter_count(a);
  for (int i = filters - 2; i >= 0; --i) {
    switch (archive_filter_code(a, i)) {
      case ARCHIVE_FILTER_GZIP: kind += ".GZ"; break;
      case ARCHIVE_FILTER_BZIP2: kind += ".BZ2"; break;
      case ARCHIVE_FILTER_COMPRESS: kind += ".Z"; break;
      case ARCHIVE_FILTER_LZMA: kind += ".LZMA"; break;
      case ARCHIVE_FILTER_XZ: kind += ".XZ"; break;
      case ARCHIVE_FILTER_LZIP: kind += ".LZ"; break;
      case ARCHIVE_FILTER_LZ4: kind += ".LZ4"; break;
      case ARCHIVE_FILTER_ZSTD: kind += ".ZST"; break;
      case ARCHIVE_FILTER_NONE: break;
      default: kind += ".X"; break;
    }
  }
  return kind.substr(0, 12);
}

// Reads the data of the current member to its end: the only way to learn
// whether the password decrypts it (the check value at its start can pass by
// chance; the checksum at its end cannot).
bool ReadThrough(archive* a) {
  std::vector<char> buffer(64 * 1024);
  while (true) {
    la_ssize_t got = archive_read_data(a, buffer.data(), buffer.size());
    if (got == 0) return true;
    if (got < 0) return false;
  }
}

std::string ErrorText(archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "unknown error";
}

// The decompressors a volume may need: those of the README's list. Each is
// enabled only where this libarchive runs it in its own code (its support
// call answers ARCHIVE_OK; ARCHIVE_WARN means it would start an outside
// program such as "gzip -d" from PATH). With any other compression a volume
// is not recognised, and so unreadable: no program is ever started.
void EnableOwnFilters(archive* a) {
  using Support = int (*)(archive*);
  static constexpr Support kFilters[] = {
      archive_read_support_filter_gzip, archive_read_support_filter_bzip2, archive_read_support_filter_xz,
      archive_read_support_filter_lzma, archive_read_support_filter_lzip,  archive_read_support_filter_lz4,
      archive_read_support_filter_zstd, archive_read_support_filter_compress,
  };
  // Asked once, of a reader of its own, as the answer is the library's.
  static const std::vector<Support> own = [] {
    std::vector<Support> found;
    for (Support support : kFilters) {
      std::unique_ptr<archive, ArchiveCloser> probe(archive_read_new());
      if (support(probe.get()) == ARCHIVE_OK) found.push_back(support);
    }
    return found;
  }();
  for (Support support : own) support(a);
}

// An archive opened for reading its members, or null with `detail` set.
std::unique_ptr<archive, ArchiveCloser> OpenArchive(const std::string& path, const std::string& password,
                                                    std::string* detail) {
  std::unique_ptr<archive, ArchiveCloser> a(archive_read_new());
  EnableOwnFilters(a.get());
  // Only the kinds of archive a backup is kept in; a stray text file must not
  // pass for some other format.
  archive_read_support_format_tar(a.get());
  archive_read_support_format_cpio(a.get());
  archive_read_support_format_zip(a.get());
  archive_read_support_format_7zip(a.get());
  archive_read_support_format_empty(a.get());
  if (!password.empty()) archive_read_add_passphrase(a.get(), password.c_str());

  if (archive_read_open_filename(a.get(), path.c_str(), 128 * 1024) != ARCHIVE_OK) {
    *detail = ErrorText(a.get());
    return nullptr;
  }
  return a;
}

const char* PathOf(archive_entry* entry) {
  const char* name = archive_entry_pathname(entry);
  if (name == nullptr) name = archive_entry_pathname_utf8(entry);
  return name == nullptr ? "" : name;
}

// Counts the file members that `each` gives (path and kind, in turn) as the
// tree numbers them, keeping the names of those numbered in `files`.
class FileNames {
 public:
  FileNames(const std::vector<uint64_t>& files, std::vector<std::string>* names) : files_(files), names_(names) {
    names_->clear();
  }
  void Member(std::string_view path, bool isDirectory) {
    if (Done()) return;
    std::optional<std::string_view> name = VolumeTree::FileName(path, isDirectory);
    if (name && number_++ == files_[names_->size()]) names_->emplace_back(*name);
  }
  bool Done() const { return names_->size() == files_.size(); }

 private:
  const std::vector<uint64_t>& files_;
  std::vector<std::string>* names_;
  uint64_t number_ = 0;
};

// Reads the members again for the names of the files numbered in `files`
// (in the order the tree took them), when the tree must tell apart files
// whose fingerprints agree.
bool RecallNames(const std::string& path, const std::string& password, const std::vector<uint64_t>& files,
                 std::vector<std::string>* names) {
  std::string detail;
  std::unique_ptr<archive, ArchiveCloser> a = OpenArchive(path, password, &detail);
  if (!a) return false;
  FileNames wanted(files, names);
  archive_entry* entry = nullptr;
  while (!wanted.Done() && archive_read_next_header(a.get(), &entry) >= ARCHIVE_WARN) {
    wanted.Member(PathOf(entry), archive_entry_filetype(entry) == AE_IFDIR);
  }
  return wanted.Done();
}

// Gives each member of the tar archive at `path`, read by its headers: from
// the file itself when it is plain, else decompressed by libarchive's
// filters alone.
TarOutcome ReadTar(const std::string& path, bool compressed, const std::function<void(const TarMember&)>& member) {
  if (!compressed) return ReadTarMembers(path, member);
  std::unique_ptr<archive, ArchiveCloser> a(archive_read_new());
  EnableOwnFilters(a.get());
  archive_read_support_format_raw(a.get());
  archive_entry* entry = nullptr;
  if (archive_read_open_filename(a.get(), path.c_str(), 128 * 1024) != ARCHIVE_OK ||
      archive_read_next_header(a.get(), &entry) != ARCHIVE_OK) {
    return TarOutcome::kOther;
  }
  TarBytes bytes = [&a](char* buffer, size_t size) -> long { return archive_read_data(a.get(), buffer, size); };
  return ReadTarMembers(bytes, member);
}

// A tar, which `a` has just opened, read by its headers: much faster than
// through libarchive's reader. False when it holds members of kinds the
// header reader leaves to libarchive.
bool ReadTarVolume(const std::string& path, archive* a, ArchiveVolume* volume) {
  const bool compressed = archive_filter_count(a) != 1 || archive_filter_code(a, 0) != ARCHIVE_FILTER_NONE;
  VolumeTree tree;
  auto add = [&tree](const TarMember& m) { tree.Add(m.path, m.isDirectory, m.size, true, m.modified); };
  if (ReadTar(path, compressed, add) != TarOutcome::kRead) return false;
  tree.Settle([&path, compressed](const std::vector<uint64_t>& files, std::vector<std::string>* names) {
    FileNames wanted(files, names);
    auto member = [&wanted](const TarMember& m) { wanted.Member(m.path, m.isDirectory); };
    return ReadTar(path, compressed, member) == TarOutcome::kRead && wanted.Done();
  });
  volume->tree = std::move(tree);
  volume->format = FormatText(a);
  return true;
}

// Gives each member of the archive `a` to `each`, from the header `r`
// (with `entry`) just read: kLocked when it is locked and no password came
// (or, for zip, a wrong one), kUnreadable with `detail` when its list of
// members breaks off.
ReadOutcome ForEachEntry(archive* a, int r, archive_entry* entry, const std::string& password, std::string* detail,
                         const std::function<void(archive_entry*)>& each) {
  bool checked = false;  // an encrypted member has been read through
  for (;; r = archive_read_next_header(a, &entry)) {
    if (r == ARCHIVE_EOF) return ReadOutcome::kRead;
    if (r < ARCHIVE_WARN) {
      // A volume whose very list of members is encrypted fails here.
      if (archive_read_has_encrypted_entries(a) > 0 && password.empty()) return ReadOutcome::kLocked;
      *detail = ErrorText(a);
      return ReadOutcome::kUnreadable;
    }
    if (archive_entry_is_encrypted(entry) && !checked) {
      if (password.empty()) return ReadOutcome::kLocked;
      // Of our formats libarchive decrypts only zip. A 7-zip volume whose
      // names are in the clear lists its members all the same; the password
      // cannot be checked there.
      if ((archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP && !ReadThrough(a)) {
        return ReadOutcome::kLocked;
      }
      checked = true;
    }
    each(entry);
  }
}

}  // namespace

ReadOutcome ReadArchiveVolume(const std::string& path, const std::string& password, ArchiveVolume* volume,
                              std::string* detail) {
  std::unique_ptr<archive, ArchiveCloser> a = OpenArchive(path, password, detail);
  if (!a) return ReadOutcome::kUnreadable;
  archive_entry* entry = nullptr;
  int r = archive_read_next_header(a.get(), &entry);
  // A tar goes by its headers; when it holds other kinds of member, the
  // reading goes on here from its first member.
  if ((r >= ARCHIVE_WARN || r == ARCHIVE_EOF) &&
      (archive_format(a.get()) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_TAR && ReadTarVolume(path, a.get(), volume)) {
    return ReadOutcome::kRead;
  }
  const ReadOutcome outcome = ForEachEntry(a.get(), r, entry, password, detail, [volume](archive_entry* e) {
    volume->tree.Add(PathOf(e), archive_entry_filetype(e) == AE_IFDIR,
                     archive_entry_size_is_set(e) ? archive_entry_size(e) : 0, archive_entry_mtime_is_set(e) != 0,
                     archive_entry_mtime(e));
  });
  if (outcome != ReadOutcome::kRead) return outcome;
  volume->format = FormatText(a.get());
  // The tree keeps fingerprints of file names, not the names: files that
  // may be copies of one another are told apart by their names, read again.
  volume->tree.Settle([&path, &password](const std::vector<uint64_t>& files, std::vector<std::string>* names) {
    return RecallNames(path, password, files, names);
  });
  return ReadOutcome::kRead;
}

namespace {

ArchiveMember::Kind TarKind(const TarMember& m) {
  if (m.isDirectory) return ArchiveMember::Kind::kDirectory;
  switch (m.type) {
    case '1': case '2': return ArchiveMember::Kind::kLink;
    case '3': case '4': case '6': return ArchiveMember::Kind::kOther;
    default: return ArchiveMember::Kind::kFile;
  }
}

ArchiveMember::Kind EntryKind(archive_entry* entry) {
  switch (archive_entry_filetype(entry)) {
    case AE_IFDIR: return ArchiveMember::Kind::kDirectory;
    case AE_IFLNK: return ArchiveMember::Kind::kLink;
    case AE_IFREG:
      return archive_entry_hardlink(entry) != nullptr ? ArchiveMember::Kind::kLink : ArchiveMember::Kind::kFile;
    case 0:  // a hard link in some formats carries no type of its own
      return archive_entry_hardlink(entry) != nullptr ? ArchiveMember::Kind::kLink : ArchiveMember::Kind::kFile;
    default: return ArchiveMember::Kind::kOther;
  }
}

}  // namespace

ReadOutcome ReadArchiveMembers(const std::string& path, const std::string& password,
                               const std::function<void(const ArchiveMember&)>& member,
                               const std::function<void()>& restart, std::string* format, std::string* detail) {
  std::unique_ptr<archive, ArchiveCloser> a = OpenArchive(path, password, detail);
  if (!a) return ReadOutcome::kUnreadable;
  archive_entry* entry = nullptr;
  int r = archive_read_next_header(a.get(), &entry);
  if ((r >= ARCHIVE_WARN || r == ARCHIVE_EOF) &&
      (archive_format(a.get()) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_TAR) {
    const bool compressed =
        archive_filter_count(a.get()) != 1 || archive_filter_code(a.get(), 0) != ARCHIVE_FILTER_NONE;
    bool given = false;
    auto add = [&](const TarMember& m) {
      ArchiveMember out;
      out.path = m.path;
      out.kind = TarKind(m);
      out.size = out.kind == ArchiveMember::Kind::kFile ? m.size : 0;
      out.hasDate = true;
      out.modified = m.modified;
      given = true;
      member(out);
    };
    if (ReadTar(path, compressed, add) == TarOutcome::kRead) {
      *format = FormatText(a.get());
      return ReadOutcome::kRead;
    }
    if (given) restart();
  }
  const ReadOutcome outcome = ForEachEntry(a.get(), r, entry, password, detail, [&member](archive_entry* e) {
    ArchiveMember out;
    out.path = PathOf(e);
    out.kind = EntryKind(e);
    out.size = out.kind == ArchiveMember::Kind::kFile && archive_entry_size_is_set(e) ? archive_entry_size(e) : 0;
    out.hasDate = archive_entry_mtime_is_set(e) != 0;
    out.modified = archive_entry_mtime(e);
    member(out);
  });
  if (outcome == ReadOutcome::kLocked) return outcome;
  *format = FormatText(a.get());
  return outcome;
}
