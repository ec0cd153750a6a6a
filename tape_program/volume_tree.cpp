// Building a volume's tree of directories and files from member names.
#include "tape_program/volume_tree.h"

#include "tape_program/code_page.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kChunkShift = 16;  // records per chunk: 65,536
constexpr size_t kChunkSize = size_t{1} << kChunkShift;

// A DOS name or tilde key: its code page 437 bytes, code 0 ending a shorter
// text (no name holds that byte).
constexpr size_t kKeyLength = 12;
constexpr size_t kKeyBytes = kKeyLength;

uint64_t HashName(uint64_t seed, std::string_view name) {
  // FNV-1a over the name, mixed with the seed, then spread.
  uint64_t h = 1469598103934665603ull ^ seed;
  for (unsigned char c : name) {
    h ^= c;
    h *= 1099511628211ull;
  }
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9ull;
  h ^= h >> 32;
  return h;
}

// A file's fingerprint: its directory and its name, through two independent
// hashes so that different names agree only by the rarest chance.
uint64_t Fingerprint(uint32_t directory, std::string_view name) {
  uint64_t a = HashName(uint64_t{directory} << 1, name);
  uint64_t b = HashName(0x9e3779b97f4a7c15ull + directory, name);
  return a ^ (b << 32 | b >> 32);
}

}  // namespace

#pragma pack(push, 1)
struct VolumeTree::Record {
  // A file's fingerprint until Settle, then its tilde number once named; a
  // directory's number in directories_.
  uint64_t mark = 0;
  uint32_t size = 0;      // the low 32 bits, the whole in wideSizes_ when kWideSize
  uint32_t modified = 0;  // seconds since 1970; in wideTimes_ when kWideTime
  uint8_t key[kKeyBytes] = {};  // a DOS name that fits, else a tilde key
  uint8_t flags = 0;
};
#pragma pack(pop)
static_assert(sizeof(VolumeTree::Index) == 4);

namespace {

enum : uint8_t {
  kDirectoryFlag = 1,
  kDated = 2,
  kFits = 4,     // the key is the upper-case name, a DOS name not yet claimed
  kClaimed = 8,  // the key is the entry's DOS name
  kWideSize = 16,
  kWideTime = 32,
  kGone = 64,    // a file merged into an earlier copy of it
};

}  // namespace

struct VolumeTree::Directory {
  Index entry = 0;
  uint32_t parent = 0;
  uint32_t nameStart = 0;
  uint32_t nameLength = 0;
  uint32_t firstRun = kNone;
  uint32_t lastRun = kNone;
  uint32_t tildeNumber = 0;  // once named, when its name does not fit
  bool named = false;        // its entries have their DOS names
};

namespace {

void PackKey(std::string_view text, uint8_t* key) {
  std::memset(key, 0, kKeyBytes);
  std::memcpy(key, text.data(), std::min(text.size(), kKeyLength));
}

// The text of a key into `text` (room for 12 characters); returns its length.
size_t UnpackKey(const uint8_t* key, char* text) {
  size_t n = 0;
  while (n < kKeyLength && key[n] != 0) ++n;
  std::memcpy(text, key, n);
  return n;
}

}  // namespace

VolumeTree::VolumeTree() {
  Index root = NewRecord();
  At(root).flags = kDirectoryFlag;
  directories_.emplace_back();
  slots_.assign(1024, kEmpty);
}

VolumeTree::VolumeTree(VolumeTree&&) noexcept = default;
VolumeTree& VolumeTree::operator=(VolumeTree&&) noexcept = default;
VolumeTree::~VolumeTree() = default;

VolumeTree::Record& VolumeTree::At(Index entry) const {
  return chunks_[entry >> kChunkShift][entry & (kChunkSize - 1)];
}

VolumeTree::Index VolumeTree::NewRecord() {
  if ((count_ & (kChunkSize - 1)) == 0) chunks_.push_back(std::make_unique<Record[]>(kChunkSize));
  return count_++;
}

std::optional<std::string_view> VolumeTree::FileName(std::string_view path, bool isDirectory) {
  if (isDirectory) return std::nullopt;
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  size_t cut = path.rfind('/');
  std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
  if (name.empty() || name == ".") return std::nullopt;
  return name;
}

void VolumeTree::SetKey(Record& record, std::string_view utf8Name) {
  // DOS names are in the code page; most names need no converting.
  std::string converted;
  std::string_view name = utf8Name;
  if (!IsAscii(utf8Name)) {
    converted = Utf8ToCp437(utf8Name);
    name = converted;
  }
  // A DOS name has at most 12 characters; a longer name gets a tilde name.
  if (name.size() <= kKeyLength) {
    char upper[kKeyLength];
    for (size_t i = 0; i < name.size(); ++i) upper[i] = Cp437Upper(name[i]);
    std::string_view text(upper, name.size());
    if (IsDosName(text)) {
      record.flags |= kFits;
      PackKey(text, record.key);
      return;
    }
  }
  PackKey(TildeKey(name), record.key);
}

void VolumeTree::SetValues(Index entry, int64_t size, bool hasDate, int64_t modified) {
  Record& record = At(entry);
  record.flags = static_cast<uint8_t>(record.flags & ~(kDated | kWideSize | kWideTime));
  if (hasDate) record.flags |= kDated;
  record.size = static_cast<uint32_t>(size);
  if (size < 0 || size > 0xFFFFFFFFll) {
    record.flags |= kWideSize;
    wideSizes_[entry] = size;
  }
  record.modified = static_cast<uint32_t>(modified);
  if (modified < 0 || modified > 0xFFFFFFFFll) {
    record.flags |= kWideTime;
    wideTimes_[entry] = modified;
  }
}

size_t VolumeTree::Slot(uint32_t parent, std::string_view name) const {
  size_t mask = slots_.size() - 1;
  size_t slot = HashName(uint64_t{parent} << 1 | 1, name) & mask;
  while (true) {
    uint32_t index = slots_[slot];
    if (index == kEmpty) return slot;
    const Directory& d = directories_[index];
    if (d.parent == parent && DirectoryName(d.entry) == name) return slot;
    slot = (slot + 1) & mask;
  }
}

void VolumeTree::GrowSlots() {
  std::vector<uint32_t> old;
  old.swap(slots_);
  slots_.assign(old.size() * 2, kEmpty);
  for (uint32_t index : old) {
    if (index == kEmpty) continue;
    const Directory& d = directories_[index];
    slots_[Slot(d.parent, DirectoryName(d.entry))] = index;
  }
}

uint32_t VolumeTree::FindOrAddDirectory(uint32_t parent, std::string_view name) {
  size_t slot = Slot(parent, name);
  if (slots_[slot] != kEmpty) return slots_[slot];
  uint32_t index = static_cast<uint32_t>(directories_.size());
  Index entry = NewRecord();
  Record& record = At(entry);
  record.flags = kDirectoryFlag;
  record.mark = index;
  SetKey(record, name);
  Directory directory;
  directory.entry = entry;
  directory.parent = parent;
  directory.nameStart = static_cast<uint32_t>(directoryNames_.size());
  directory.nameLength = static_cast<uint32_t>(name.size());
  directoryNames_.append(name);
  directories_.push_back(directory);
  slots_[slot] = index;
  if (directories_.size() * 2 > slots_.size()) GrowSlots();
  AddChild(parent, entry);
  return index;
}

void VolumeTree::AddChild(uint32_t directory, Index entry) {
  Directory& d = directories_[directory];
  if (d.lastRun != kNone && runs_[d.lastRun].start + runs_[d.lastRun].count == entry) {
    ++runs_[d.lastRun].count;
    return;
  }
  uint32_t run = static_cast<uint32_t>(runs_.size());
  runs_.push_back(Run{entry, 1, kNone});
  if (d.lastRun == kNone) {
    d.firstRun = run;
  } else {
    runs_[d.lastRun].next = run;
  }
  d.lastRun = run;
}

void VolumeTree::Add(std::string_view path, bool isDirectory, int64_t size, bool hasDate, int64_t modified) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  // The last level is the member itself; the rest is its directory.
  size_t cut = path.rfind('/');
  std::string_view directoryPath = cut == std::string_view::npos ? std::string_view() : path.substr(0, cut);
  std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);

  uint32_t directory;
  if (directoryPath == lastDirectoryPath_) {
    directory = lastDirectory_;
  } else {
    directory = 0;
    size_t start = 0;
    while (start <= directoryPath.size()) {
      size_t end = directoryPath.find('/', start);
      if (end == std::string_view::npos) end = directoryPath.size();
      std::string_view level = directoryPath.substr(start, end - start);
      start = end + 1;
      if (level.empty() || level == ".") continue;
      directory = FindOrAddDirectory(directory, level);
    }
    lastDirectoryPath_.assign(directoryPath);
    lastDirectory_ = directory;
  }
  if (name.empty() || name == ".") return;  // the member is a directory already walked

  if (isDirectory) {
    SetValues(directories_[FindOrAddDirectory(directory, name)].entry, 0, hasDate, modified);
    return;
  }
  Index entry = NewRecord();
  Record& record = At(entry);
  record.mark = Fingerprint(directory, name);
  SetKey(record, name);
  SetValues(entry, size, hasDate, modified);
  AddChild(directory, entry);
}

void VolumeTree::Settle(const NameRecall& recall) {
  // The files of each directory whose fingerprints agree, each group in the
  // order of its entries. A first look through two bitmaps finds the few
  // fingerprints that may come twice, so that only those need a table.
  std::vector<std::vector<Index>> groups;
  std::vector<uint64_t> once, twice;
  // Fingerprint: its first entry, or (with kGroup) its group.
  constexpr uint64_t kGroup = uint64_t{1} << 63;
  std::unordered_map<uint64_t, uint64_t> candidates;
  for (const Directory& d : directories_) {
    size_t children = 0;
    for (uint32_t run = d.firstRun; run != kNone; run = runs_[run].next) children += runs_[run].count;
    if (children < 2) continue;
    size_t buckets = 64;
    while (buckets < children * 16) buckets *= 2;
    once.assign(buckets / 64, 0);
    twice.assign(buckets / 64, 0);
    auto bucket = [buckets](uint64_t mark) { return static_cast<size_t>(mark * 0x9e3779b97f4a7c15ull >> 7) & (buckets - 1); };
    ForEachChild(d.entry, [&](Index entry) {
      const Record& record = At(entry);
      if (record.flags & kDirectoryFlag) return;
      size_t b = bucket(record.mark);
      uint64_t bit = uint64_t{1} << (b & 63);
      if (once[b / 64] & bit) twice[b / 64] |= bit;
      once[b / 64] |= bit;
    });
    candidates.clear();
    ForEachChild(d.entry, [&](Index entry) {
      const Record& record = At(entry);
      if (record.flags & kDirectoryFlag) return;
      size_t b = bucket(record.mark);
      if (!(twice[b / 64] & (uint64_t{1} << (b & 63)))) return;
      const uint64_t mark = record.mark;  // a copy: the record's fields are not aligned
      auto [place, fresh] = candidates.emplace(mark, entry);
      if (fresh) return;
      if (!(place->second & kGroup)) {
        groups.push_back({static_cast<Index>(place->second)});
        place->second = kGroup | (groups.size() - 1);
      }
      groups[place->second & ~kGroup].push_back(entry);
    });
  }
  if (groups.empty()) return;

  // The names of those files, when they can be had, by their numbers.
  std::vector<Index> wanted;
  for (const std::vector<Index>& group : groups) wanted.insert(wanted.end(), group.begin(), group.end());
  std::sort(wanted.begin(), wanted.end());
  std::unordered_map<Index, std::string> names;
  if (recall) {
    std::vector<uint64_t> numbers;
    uint64_t files = 0;
    size_t next = 0;
    for (Index entry = 1; entry < count_ && next < wanted.size(); ++entry) {
      if (At(entry).flags & kDirectoryFlag) continue;
      if (entry == wanted[next]) {
        numbers.push_back(files);
        ++next;
      }
      ++files;
    }
    std::vector<std::string> got;
    if (recall(numbers, &got) && got.size() == numbers.size()) {
      for (size_t i = 0; i < wanted.size(); ++i) names[wanted[i]] = std::move(got[i]);
    }
  }
  auto same = [this, &names](Index a, Index b) {
    const Record& x = At(a);
    const Record& y = At(b);
    if (std::memcmp(x.key, y.key, kKeyBytes) != 0 || (x.flags & kFits) != (y.flags & kFits)) return false;
    return names.empty() || names[a] == names[b];
  };
  // Each file keeps the first place of its name and takes the last copy's
  // size and date.
  for (const std::vector<Index>& group : groups) {
    for (size_t i = 0; i < group.size(); ++i) {
      const Index first = group[i];
      if (At(first).flags & kGone) continue;
      Index last = first;
      for (size_t j = i + 1; j < group.size(); ++j) {
        if ((At(group[j]).flags & kGone) || !same(first, group[j])) continue;
        At(group[j]).flags |= kGone;
        ++gone_;
        last = group[j];
      }
      if (last != first) SetValues(first, Size(last), HasDate(last), Modified(last));
    }
  }
}

bool VolumeTree::IsDirectory(Index entry) const { return (At(entry).flags & kDirectoryFlag) != 0; }

bool VolumeTree::HasDate(Index entry) const { return (At(entry).flags & kDated) != 0; }

int64_t VolumeTree::Size(Index entry) const {
  const Record& record = At(entry);
  return (record.flags & kWideSize) ? wideSizes_.at(entry) : static_cast<int64_t>(record.size);
}

int64_t VolumeTree::Modified(Index entry) const {
  const Record& record = At(entry);
  return (record.flags & kWideTime) ? wideTimes_.at(entry) : static_cast<int64_t>(record.modified);
}

uint32_t VolumeTree::DirectoryOf(Index entry) const {
  return entry == kRoot ? 0 : static_cast<uint32_t>(At(entry).mark);
}

std::string_view VolumeTree::DirectoryName(Index directory) const {
  if (directory == kRoot) return std::string_view();
  const Directory& d = directories_[DirectoryOf(directory)];
  return std::string_view(directoryNames_).substr(d.nameStart, d.nameLength);
}

VolumeTree::Index VolumeTree::ParentDirectory(Index directory) const {
  return directories_[directories_[DirectoryOf(directory)].parent].entry;
}

VolumeTree::ChildCursor VolumeTree::FirstChild(Index directory) const {
  const Directory& d = directories_[DirectoryOf(directory)];
  ChildCursor at{d.firstRun, 0, 0};
  if (!at.AtEnd()) at.entry = runs_[at.run].start;
  SkipGone(&at);
  return at;
}

void VolumeTree::Advance(ChildCursor* at) const {
  if (++at->offset == runs_[at->run].count) {
    at->run = runs_[at->run].next;
    at->offset = 0;
  }
  if (!at->AtEnd()) at->entry = runs_[at->run].start + at->offset;
  SkipGone(at);
}

void VolumeTree::SkipGone(ChildCursor* at) const {
  while (!at->AtEnd() && (At(at->entry).flags & kGone)) {
    if (++at->offset == runs_[at->run].count) {
      at->run = runs_[at->run].next;
      at->offset = 0;
    }
    if (!at->AtEnd()) at->entry = runs_[at->run].start + at->offset;
  }
}

void VolumeTree::NameChildren(Index directory) const {
  Directory& d = directories_[DirectoryOf(directory)];
  if (d.named) return;
  d.named = true;
  namer_.Clear();
  char text[kKeyLength];
  // Names that fit first, so that they keep them whatever the order.
  ForEachChild(directory, [this, &text](Index entry) {
    Record& record = At(entry);
    if (!(record.flags & kFits)) return;
    std::string_view name(text, UnpackKey(record.key, text));
    record.flags = static_cast<uint8_t>(record.flags & ~kFits);
    if (namer_.ClaimDosName(name)) {
      record.flags |= kClaimed;
    } else {
      PackKey(TildeKey(name), record.key);
    }
  });
  ForEachChild(directory, [this, &text](Index entry) {
    Record& record = At(entry);
    if (record.flags & kClaimed) return;
    unsigned number = namer_.TildeNumber(std::string_view(text, UnpackKey(record.key, text)));
    if (record.flags & kDirectoryFlag) {
      directories_[DirectoryOf(entry)].tildeNumber = number;
    } else {
      record.mark = number;
    }
  });
}

VolumeTree::DosText VolumeTree::DosName(Index entry) const {
  const Record& record = At(entry);
  DosText name;
  name.length = static_cast<uint8_t>(UnpackKey(record.key, name.text));
  if (record.flags & kClaimed) return name;
  unsigned number = (record.flags & kDirectoryFlag) ? directories_[DirectoryOf(entry)].tildeNumber
                                                    : static_cast<unsigned>(record.mark);
  char key[kKeyLength];
  std::memcpy(key, name.text, name.length);
  if (number == 0) {
    // Every number of that stem used: the name of last resort.
    name.text[0] = '_';
    name.length = 1;
  } else {
    name.length = static_cast<uint8_t>(ShortNamer::TildeName(std::string_view(key, name.length), number, name.text));
  }
  return name;
}
