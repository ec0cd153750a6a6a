// Finding the volumes of a tape on the disk.
#include "tape_program/tape.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "tape_program/code_page.h"

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The name without its archive suffix: "WEEK1.TAR.GZ" -> "WEEK1".
std::string Stem(const std::string& name) {
  // The search runs on a lower-case copy, but the cut is made in the original, so the stem keeps
  // its case. Lowering goes byte by byte, so positions agree: in "WEEK1.TAR.GZ" ".tar" is found at
  // 5 and "WEEK1" remains.
  std::string lower = Lower(name);
  for (const char* kind : {".tar", ".cpio", ".zip", ".7z"}) {
    size_t at = lower.rfind(kind);
    if (at != std::string::npos && at > 0) return name.substr(0, at);
  }
  // Short forms such as "week1.tgz" come here and lose what follows the last dot. A name whose
  // last dot is its first character stays whole.
  size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// stat follows symbolic links, so a link to a regular file counts as a volume. On false, `volume`
// is untouched.
bool StatVolume(const fs::path& path, TapeVolume* volume) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  volume->path = path.string();
  volume->name = path.filename().string();
  volume->size = static_cast<uint64_t>(st.st_size);
  volume->modified = st.st_mtime;
  return true;
}

// The file name is matched in any case. A missing file, an unreadable one and a blank first line
// give an empty string, on which OpenTape falls back to the directory's name.
std::string ReadLabel(const fs::path& directory) {
  std::error_code ec;
  for (const fs::directory_entry& item : fs::directory_iterator(directory, ec)) {
    if (Lower(item.path().filename().string()) != Lower(kLabelFileName)) continue;
    std::ifstream in(item.path());
    std::string line;
    std::getline(in, line);
    size_t first = line.find_first_not_of(" \t\r");
    size_t last = line.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
  }
  return std::string();
}

uint64_t FreeBytes(const fs::path& place) {
  struct statvfs vfs;
  if (statvfs(place.c_str(), &vfs) != 0) return 0;
  return static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

}  // namespace

bool IsArchiveName(const std::string& name) {
  std::string lower = Lower(name);
  for (const char* shortForm : {".tgz", ".taz", ".tbz", ".tbz2", ".txz", ".tlz", ".tzst"}) {
    if (EndsWith(lower, shortForm)) return true;
  }
  for (const char* squeeze : {"", ".gz", ".bz2", ".xz", ".lz", ".lzma", ".lz4", ".zst", ".z"}) {
    for (const char* kind : {".tar", ".cpio", ".zip", ".7z"}) {
      if (EndsWith(lower, std::string(kind) + squeeze)) return true;
    }
  }
  return false;
}

std::string ListingText(const std::string& text, size_t limit) {
  std::string out;
  for (char c : Utf8ToCp437(text)) {
    if (out.size() == limit) break;
    const auto byte = static_cast<unsigned char>(c);
    // The code page's letters stay; its box characters would draw a tree.
    bool printable = (byte >= 0x20 && byte <= 0x7E && c != '#') || (byte >= 0x80 && IsCp437Letter(c));
    out += printable ? c : '_';
  }
  return out;
}

// Volumes are appended and bytesUsed is added to, so `tape` must come in freshly constructed.
bool OpenTape(const std::string& location, Tape* tape, std::string* error) {
  fs::path place(location);
  std::error_code ec;
  fs::file_status status = fs::status(place, ec);
  if (ec || !fs::exists(status)) {
    *error = "The tape " + location + " does not exist";
    return false;
  }
  fs::path directory;
  if (fs::is_directory(status)) {
    directory = place;
    std::vector<fs::path> names;
    for (fs::directory_iterator it(place, ec), end; !ec && it != end; it.increment(ec)) {
      std::string name = it->path().filename().string();
      if (name.empty() || name[0] == '.' || !IsArchiveName(name)) continue;
      names.push_back(it->path());
    }
    if (ec) {
      *error = "The tape " + location + " cannot be read: " + ec.message();
      return false;
    }
    // Directory order is unspecified, and a volume's number is its index plus one. The comparison
    // is by bytes: "VOL10.ZIP" comes before "VOL2.ZIP".
    std::sort(names.begin(), names.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
    for (const fs::path& path : names) {
      TapeVolume volume;
      // An entry that is no regular file, such as a directory named "old.zip", is left out
      // silently, and later volumes take lower numbers.
      if (StatVolume(path, &volume)) tape->volumes.push_back(volume);
    }
    std::string label = ReadLabel(place);
    fs::path named = fs::absolute(place, ec).lexically_normal();
    // A location such as "tapes/" or "." normalizes to a path ending in a slash, whose filename is
    // empty; its parent carries the name.
    if (named.filename().empty()) named = named.parent_path();
    tape->label = label.empty() ? named.filename().string() : label;
  } else {
    TapeVolume volume;
    if (!StatVolume(place, &volume)) {
      *error = "The tape " + location + " is neither a directory nor an archive file";
      return false;
    }
    tape->volumes.push_back(volume);
    tape->label = Stem(volume.name);
    // A bare file name has an empty parent path, which statvfs could not look up.
    directory = place.parent_path().empty() ? fs::path(".") : place.parent_path();
  }
  for (const TapeVolume& volume : tape->volumes) tape->bytesUsed += volume.size;
  tape->bytesAvailable = FreeBytes(directory);
  return true;
}
