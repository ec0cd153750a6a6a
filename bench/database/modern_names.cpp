/*
 * Generates reproducible file names volume by volume and writes them as header-only tars or as
 * sorted path listings. VolumeMembers derives each member from a random stream and a running
 * index; Members collects a volume of them. WriteTar and VolumeListing both take that vector, so
 * an archive and its listing agree when given the same one. VolumeListing first builds a Folder
 * tree from the paths, then List prints it under the volume's name.
 */
#include "bench/database/modern_names.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <ostream>
#include <string_view>

namespace modern_names {
namespace {

// Next draws from these tables with the literal sizes 24, 12 and 12, so a table and its number
// must change together. Reordering a table changes the generated names.
const char* const kWords[] = {"Report", "invoice", "Budget", "holiday", "Photo", "scan", "Draft", "final",
                              "Meeting", "notes", "Project", "backup", "Thesis", "chapter", "Render", "clip",
                              "Archive", "mail", "Contract", "summary", "Lecture", "slides", "Dataset", "export"};
const char* const kExtensions[] = {".pdf", ".docx", ".jpg", ".png", ".mov", ".txt", ".xlsx", ".tar.gz", ".cpp",
                                   ".h", ".mp3", ".csv"};
const char* const kFolders[] = {"Documents", "Pictures", "Projects", "Music", "Videos", "src", "Backups",
                                "Shared", "Clients", "2021", "2024", "Archive"};

// One ustar header of an empty file, with its checksum.
void TarHeader(std::string& out, const std::string& path, int64_t modified) {
  char h[512] = {};
  std::string name = path, prefix;
  if (name.size() > 99) {
    // A slash found at or before index 154 leaves a prefix of at most 154 bytes, which the copy
    // below takes whole. The slash itself goes into neither field.
    const size_t slash = name.rfind('/', 154);
    prefix = name.substr(0, slash);
    name = name.substr(slash + 1);
  }
  std::memcpy(h, name.data(), std::min<size_t>(name.size(), 99));
  std::snprintf(h + 100, 8, "%07o", 0644);
  std::snprintf(h + 108, 8, "%07o", 0);
  std::snprintf(h + 116, 8, "%07o", 0);
  std::snprintf(h + 124, 12, "%011o", 0);
  std::snprintf(h + 136, 12, "%011llo", static_cast<long long>(modified));
  // The checksum counts its own field as eight spaces, so this fill must come before the sum. The
  // sum is at most 512 * 255 = 130560, which fits six octal digits.
  std::memset(h + 148, ' ', 8);
  h[156] = '0';
  std::memcpy(h + 257, "ustar", 6);
  std::memcpy(h + 263, "00", 2);
  std::memcpy(h + 345, prefix.data(), std::min<size_t>(prefix.size(), 154));
  unsigned sum = 0;
  for (unsigned char c : h) sum += c;
  std::snprintf(h + 148, 8, "%06o", sum);
  h[155] = ' ';
  out.append(h, 512);
}

// A folder of the tree: its subfolders and files by name, in byte order.
struct Folder {
  std::map<std::string, Folder, std::less<>> folders;
  // Views into the members' paths, which must outlive the tree.
  std::vector<std::string_view> files;
};

void List(const std::string& path, Folder& folder, std::ostream& out) {
  std::sort(folder.files.begin(), folder.files.end());
  // The folder's entries, folders and files merged in byte order.
  auto sub = folder.folders.begin();
  auto file = folder.files.begin();
  while (sub != folder.folders.end() || file != folder.files.end()) {
    // The end checks come first so that neither iterator is read past its end. On equal names the
    // file precedes the folder.
    if (file == folder.files.end() || (sub != folder.folders.end() && std::string_view(sub->first) < *file))
      out << path << '/' << (sub++)->first << '\n';
    else
      out << path << '/' << *file++ << '\n';
  }
  for (auto& [name, child] : folder.folders) List(path + "/" + name, child, out);
}

}  // namespace

// Rounds up: 250000 entries give 3 volumes, 0 give none.
long VolumeCount(long entries) { return (entries + kPerVolume - 1) / kPerVolume; }

// Volume 2 of 250000 entries holds the remaining 50000. `volume` must be below VolumeCount, or the
// result is zero or negative.
long MembersOf(long entries, long volume) { return std::min(kPerVolume, entries - volume * kPerVolume); }

std::string VolumeName(long volume) {
  char name[32];
  std::snprintf(name, sizeof name, "vol%04ld.tar", volume + 1);
  return name;
}

bool VolumeMembers::Next(Member& member) {
  if (next_ >= members_) return false;
  const long i = next_++;
  std::string& path = member.path;
  path.clear();
  // The order of the five draws per member fixes the whole catalogue; adding or moving one changes
  // what follows. Member 1000 gets "Pictures" as its second folder (1000 / 997 = 1) and "Set 4" as
  // its third.
  path += kFolders[random_() % 12];
  path += "/";
  path += kFolders[(i / 997) % 12];
  path += "/Set ";
  path += std::to_string(i / 250);
  path += "/";
  path += kWords[random_() % 24];
  path += " ";
  path += kWords[random_() % 24];
  path += "_";
  // The index keeps paths unique within a volume even when the random words repeat.
  path += std::to_string(i);
  path += kExtensions[random_() % 12];
  member.modified = 788918400LL + static_cast<int64_t>(random_() % (32LL * 365 * 86400));  // 1995 to 2026
  return true;
}

std::vector<Member> Members(long volume, long members) {
  std::vector<Member> all(static_cast<size_t>(members));
  VolumeMembers generator(volume, members);
  for (Member& member : all) generator.Next(member);
  return all;
}

void WriteTar(const std::string& path, const std::vector<Member>& members) {
  std::ofstream out(path, std::ios::binary);
  std::string buffer;
  for (const Member& member : members) {
    TarHeader(buffer, member.path, member.modified);
    if (buffer.size() > (8u << 20)) out.write(buffer.data(), static_cast<std::streamsize>(buffer.size())), buffer.clear();
  }
  // Two zero blocks end the archive, also when there are no members.
  buffer.append(1024, '\0');
  out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
}

int64_t TarSize(long members) { return 512LL * members + 1024; }

void RootListing(const std::string& root, long volumes, std::ostream& out) {
  for (long v = 0; v < volumes; ++v) out << root << '/' << VolumeName(v) << '\n';
}

void VolumeListing(const std::string& root, long volume, const std::vector<Member>& members, std::ostream& out) {
  Folder top;
  for (const Member& member : members) {
    Folder* folder = &top;
    std::string_view rest = member.path;
    for (size_t slash; (slash = rest.find('/')) != std::string_view::npos; rest.remove_prefix(slash + 1)) {
      const std::string_view part = rest.substr(0, slash);
      auto found = folder->folders.find(part);
      // Map nodes stay put when others are inserted, so `folder` remains valid during the descent.
      if (found == folder->folders.end()) found = folder->folders.emplace(std::string(part), Folder{}).first;
      folder = &found->second;
    }
    folder->files.push_back(rest);
  }
  List(root + "/" + VolumeName(volume), top, out);
}

}  // namespace modern_names
