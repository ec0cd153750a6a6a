// The generated catalogue of modern names that the database benchmark runs
// on, the same names in every form it is given to a program: tar volumes,
// a real tree, the tree's listing in the order updatedb walks it, a file of
// paths, or entries handed straight to the database's writer.
//
// Volume `v` (from 0) of a catalogue holds the members that a Mersenne
// Twister seeded with `v` gives: three folder levels, a long mixed-case
// name with an extension, a time from 1995 to 2026. Empty files, so that a
// tar holds headers only.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <random>
#include <string>
#include <vector>

namespace modern_names {

inline constexpr long kPerVolume = 100000;

struct Member {
  std::string path;  // "Documents/Pictures/Set 12/Report invoice_3071.pdf"
  int64_t modified = 0;
};

// The volumes a catalogue of `entries` entries has, and the members of one.
long VolumeCount(long entries);
long MembersOf(long entries, long volume);
// "vol0001.tar" for volume 0.
std::string VolumeName(long volume);

// The members of volume `volume`, in order, generated as they are read.
class VolumeMembers {
 public:
  VolumeMembers(long volume, long members) : random_(static_cast<unsigned>(volume)), members_(members) {}
  bool Next(Member& member);

 private:
  std::mt19937 random_;
  long members_;
  long next_ = 0;
};

// All members of a volume at once.
std::vector<Member> Members(long volume, long members);

// A plain ustar archive of the members, headers only; and its size.
void WriteTar(const std::string& path, const std::vector<Member>& members);
int64_t TarSize(long members);

// The paths of a tree `root`/VOLUME/MEMBER (folders and files) as updatedb
// lists them: each folder's entries together in byte order, then its
// subfolders the same way, depth first; the root itself not listed. The
// root's own entries are the volumes' folders; `VolumeListing` gives each
// volume's part, to follow `RootListing` in volume order.
void RootListing(const std::string& root, long volumes, std::ostream& out);
void VolumeListing(const std::string& root, long volume, const std::vector<Member>& members, std::ostream& out);

}  // namespace modern_names
