// tape.exe on arbitrary archive bytes, through Keldorin's parser and tree
// printer, into the catalogue's listing import: every member of a volume
// that tape.exe lists arrives in the imported volume once, under the same
// path, as a directory or as a file of the same size. The only members that
// do not arrive are those the catalogue cannot hold: deeper than its 31
// levels, more than 3,850 in a volume, or deeper than Keldorin's 32 levels
// or on a line longer than its 255 characters, which Keldorin refuses.
#include <archive.h>
#include <archive_entry.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "catalogue/entry_packing.h"
#include "catalogue_formats/listing_reader.h"
#include "fuzz/fuzz_support.h"
#include "tape_listing_tool/directory_tree.h"
#include "tape_listing_tool/driver.h"
#include "tape_listing_tool/result_codes.h"
#include "tape_listing_tool/scratch_file.h"
#include "tape_listing_tool/tree_printer.h"
#include "tape_program/archive_volume.h"
#include "tape_program/search_command.h"
#include "tape_program/search_listing.h"

namespace {

constexpr std::size_t kPathColumn = 49;
constexpr std::uint64_t kLargestCount = 0xFFFFFFFFu;

// One member as it travels: the path of its directory and its own name,
// both in the catalogue's name characters, its kind and its size.
using Member = std::tuple<std::string, std::string, bool, std::uint64_t>;

// A name, or a path of them, as the catalogue gives it back: each character
// of a name packed into its 6-bit code and unpacked again.
std::string Stored(std::string_view name) {
  static const std::array<char, 256> back = [] {
    std::array<char, 256> table{};
    for (int c = 0; c < 256; ++c) {
      DirFileFields fields{};
      std::memset(fields.name, ' ', sizeof fields.name);
      fields.name[0] = static_cast<char>(c);
      DirFileRecord record{};
      PackEntry(fields, record);
      UnpackEntry(record, fields);
      table[static_cast<std::size_t>(c)] = fields.name[0];
    }
    return table;
  }();
  std::string out;
  for (char c : name) out += c == '\\' ? c : back[static_cast<unsigned char>(c)];
  return out;
}

std::string_view TrimRight(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return lines;
}

// The members of the archive at `path` as a volume holds them: each
// directory (also one known only from the paths below it) and each file
// once, by the names on its way; the same path twice is one member. Read
// apart from tape.exe, with the formats and filters it reads.
struct Members {
  std::set<std::vector<std::string>> directories, files;
};

Members ArchiveMembers(const std::string& path) {
  Members members;
  archive* a = archive_read_new();
  archive_read_support_filter_all(a);
  archive_read_support_format_tar(a);
  archive_read_support_format_cpio(a);
  archive_read_support_format_zip(a);
  archive_read_support_format_7zip(a);
  archive_read_support_format_empty(a);
  fuzz::Check(archive_read_open_filename(a, path.c_str(), 128 * 1024) == ARCHIVE_OK, "the archive does not open again");
  archive_entry* entry = nullptr;
  int r;
  // As tape.exe reads: a warning, or a damaged header passed over (retry),
  // still gives the entry read.
  while ((r = archive_read_next_header(a, &entry)) >= ARCHIVE_WARN && r != ARCHIVE_EOF) {
    const char* name = archive_entry_pathname(entry);
    if (name == nullptr) name = archive_entry_pathname_utf8(entry);
    std::string_view path = name != nullptr ? name : "";
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    // A path whose last level is "." (or nothing) names only directories
    // on its way, and no member of its own.
    const std::size_t cut = path.rfind('/');
    const std::string_view last = cut == std::string_view::npos ? path : path.substr(cut + 1);
    const bool ownEntry = !last.empty() && last != ".";
    std::vector<std::string> levels;
    for (std::string_view rest = path; !rest.empty();) {
      const std::size_t slash = rest.find('/');
      const std::string_view level = rest.substr(0, slash);
      if (!level.empty() && level != ".") levels.emplace_back(level);
      rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    const std::size_t onTheWay = ownEntry ? levels.size() - 1 : levels.size();
    for (std::size_t n = 1; n <= onTheWay; ++n) {
      members.directories.emplace(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(n));
    }
    if (ownEntry) (archive_entry_filetype(entry) == AE_IFDIR ? members.directories : members.files).insert(levels);
  }
  fuzz::Check(r == ARCHIVE_EOF, "the archive does not read again as it did");
  archive_read_free(a);
  return members;
}

// The volume file: an anonymous file, opened by its name in /proc.
class VolumeFile {
 public:
  VolumeFile() : fd_(memfd_create("volume", 0)), path_("/proc/self/fd/" + std::to_string(fd_)) {
    fuzz::Check(fd_ >= 0, "no volume file");
  }
  const std::string& Hold(std::string_view bytes) {
    const bool written = ftruncate(fd_, 0) == 0 &&
                         pwrite(fd_, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
    fuzz::Check(written, "the volume file cannot be written");
    return path_;
  }

 private:
  int fd_;
  std::string path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static VolumeFile* volumeFile = [] {
    // As tape.exe runs: names through UTF-8, dates in a fixed zone.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    setenv("TZ", "UTC", 1);
    tzset();
    return new VolumeFile;
  }();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // tape.exe's answer for volume 1: only a volume it reads is listed.
  ArchiveVolume volume;
  std::string detail;
  if (ReadArchiveVolume(volumeFile->Hold(bytes), "", &volume, &detail) != ReadOutcome::kRead) return 0;
  std::string reason;
  const std::optional<SearchCommand> command = ParseSearchCommand("SEARCH \\*.* /V=1 /P/S ", &reason);
  fuzz::Check(command.has_value(), "Keldorin's command line is refused");
  VolumeHeader header;
  header.label = "FUZZ";
  header.size = size;
  header.created = 694224000;
  header.version = volume.format;
  header.title = "VOLUME.TAR";
  std::string output;
  {
    ListingOutput out([&output](std::string_view text) { output.append(text); });
    WriteSearchListing(header, volume.tree, *command, TapeTotals{1024, size}, &out);
  }

  // Every member once in tape.exe's output.
  std::multiset<Member> listed;
  std::set<std::pair<std::string_view, std::string_view>> names, listedDirectories;
  std::size_t deepest = 0;
  std::size_t longest = 0;
  for (std::string_view line : Lines(output)) {
    longest = std::max(longest, line.size());
    if (line.size() <= kPathColumn || line[kPathColumn] != '\\') continue;
    const std::string_view path = line.substr(kPathColumn);
    const std::string_view name = TrimRight(line.substr(0, 12));
    fuzz::Check(names.emplace(path, name).second, "tape.exe lists a name twice in one directory");
    const bool isDir = line.substr(19, 5) == "<DIR>";
    if (isDir) listedDirectories.emplace(path, name);
    std::uint64_t bytesOf = 0;
    for (char c : line.substr(15, 11)) {
      if (c < '0' || c > '9') continue;
      bytesOf = std::min<std::uint64_t>(bytesOf * 10 + static_cast<unsigned>(c - '0'), kLargestCount);
    }
    const std::size_t level = static_cast<std::size_t>(std::count(path.begin(), path.end(), '\\'));
    deepest = std::max(deepest, level);
    if (level <= static_cast<std::size_t>(kDeepestEntryLevel)) {
      listed.emplace(Stored(path.substr(1)), Stored(name), isDir, isDir ? 0 : bytesOf);
    }
  }
  const Members members = ArchiveMembers(volumeFile->Hold(bytes));
  const std::size_t directories = listedDirectories.size();
  fuzz::Check(directories == members.directories.size() && names.size() - directories == members.files.size(),
              "tape.exe does not list every member once: " + std::to_string(directories) + " directories and " +
                  std::to_string(names.size() - directories) + " files of " +
                  std::to_string(members.directories.size()) + " and " + std::to_string(members.files.size()));

  // Keldorin: the listing of the volume, behind the banner.
  std::FILE* scratchFile = fuzz::FileWith(output);
  std::FILE* listingFile = std::tmpfile();
  fuzz::Check(scratchFile != nullptr && listingFile != nullptr, "no scratch file");
  keldorin::WriteBanner(listingFile);
  keldorin::ScratchFile scratch(scratchFile);
  keldorin::DirectoryTree tree;
  std::string trailer;
  const int listedCode = keldorin::ListVolume(listingFile, scratch, tree, trailer);
  std::fwrite(trailer.data(), 1, trailer.size(), listingFile);
  const std::string listing = fuzz::Contents(listingFile);
  std::fclose(listingFile);
  std::fclose(scratchFile);
  if (listedCode == keldorin::kLineTooLong) {
    fuzz::Check(longest > 255, "Keldorin found a line too long where there is none");
    return 0;
  }
  if (listedCode == keldorin::kTreeTooDeep) {
    fuzz::Check(deepest > 32, "Keldorin found the tree too deep where it is not");
    return 0;
  }
  fuzz::Check(listedCode == keldorin::kSuccess, "Keldorin did not list what tape.exe answered");

  // The import.
  fuzz::EmptyCatalogue();
  ListingText text(listing);
  NoProgress progress;
  const ReadResult imported = ImportListing(text, progress);
  if (imported.status == ReadStatus::kTooManyEntries) {
    fuzz::Check(listed.size() > static_cast<std::size_t>(kMaxEntries), "a volume refused as too large");
    return 0;
  }
  fuzz::Check(imported.read(), "the import refused Keldorin's listing");
  fuzz::Check(tapeCount == 1 && tapeTable[0].volumeCount == 1, "the listing is not one tape of one volume");
  fuzz::Check(static_cast<std::size_t>(imported.leftOut) + listed.size() == names.size(),
              "the import left out entries that the catalogue can hold");
  const VolumeRecord& record = tapeTable[0].volumes[0];
  const DirFileRecord* entries = record.entries;
  std::multiset<Member> arrived;
  std::vector<std::string> way;  // the directories above the next entry
  for (int e = 0; e < record.entryCount; ++e) {
    DirFileFields fields{};
    UnpackEntry(entries[e], fields);
    fuzz::Check(fields.level >= 1 && fields.level <= way.size() + 1, "an entry outside the tree");
    way.resize(fields.level - 1);
    std::string path;
    for (const std::string& dir : way) path += dir + "\\";
    const std::string name(TrimRight(std::string_view(fields.name, sizeof fields.name)));
    arrived.emplace(path, name, fields.isDir != 0, fields.size);
    if (fields.isDir) way.push_back(name);
  }
  if (arrived != listed) {
    std::string message = "the imported volume does not hold each member once:";
    for (const auto& [which, from, other] : {std::tuple{"listed only", &listed, &arrived},
                                             std::tuple{"imported only", &arrived, &listed}}) {
      std::vector<Member> rest;
      std::set_difference(from->begin(), from->end(), other->begin(), other->end(), std::back_inserter(rest));
      for (const auto& [path, name, isDir, bytesOf] : rest) {
        message += std::string("\n  ") + which + ": " + path + name + (isDir ? " <DIR>" : " ") +
                   std::to_string(bytesOf);
      }
    }
    fuzz::Check(false, message);
  }
  DeleteAllTapes();
  return 0;
}
