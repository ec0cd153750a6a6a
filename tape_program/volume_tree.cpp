// Building a volume's tree of directories and files from member names.
#include "tape_program/volume_tree.h"

namespace {

uint64_t HashKey(uint32_t parent, std::string_view name, bool isDirectory) {
  // FNV-1a over the name, mixed with the parent and the kind.
  uint64_t h = 1469598103934665603ull ^ (static_cast<uint64_t>(parent) << 1) ^ (isDirectory ? 1 : 0);
  for (unsigned char c : name) {
    h ^= c;
    h *= 1099511628211ull;
  }
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9ull;
  h ^= h >> 32;
  return h;
}

}  // namespace

VolumeTree::VolumeTree() {
  VolumeEntry root;
  root.isDirectory = true;
  entries_.push_back(root);
  slots_.assign(1024, kEmpty);
}

size_t VolumeTree::Slot(uint32_t parent, std::string_view name, bool isDirectory) const {
  size_t mask = slots_.size() - 1;
  size_t slot = HashKey(parent, name, isDirectory) & mask;
  while (true) {
    uint32_t index = slots_[slot];
    if (index == kEmpty) return slot;
    const VolumeEntry& e = entries_[index];
    if (e.parent == parent && e.isDirectory == isDirectory && Name(e) == name) return slot;
    slot = (slot + 1) & mask;
  }
}

void VolumeTree::Grow() {
  std::vector<uint32_t> old;
  old.swap(slots_);
  slots_.assign(old.size() * 2, kEmpty);
  for (uint32_t index : old) {
    if (index == kEmpty) continue;
    const VolumeEntry& e = entries_[index];
    slots_[Slot(e.parent, Name(e), e.isDirectory)] = index;
  }
}

uint32_t VolumeTree::FindOrAdd(uint32_t parent, std::string_view name, bool isDirectory, bool* added) {
  size_t slot = Slot(parent, name, isDirectory);
  if (slots_[slot] != kEmpty) {
    *added = false;
    return slots_[slot];
  }
  VolumeEntry entry;
  entry.parent = parent;
  entry.nameStart = static_cast<uint32_t>(names_.size());
  entry.nameLength = static_cast<uint32_t>(name.size());
  entry.isDirectory = isDirectory;
  names_.append(name);
  uint32_t index = static_cast<uint32_t>(entries_.size());
  entries_.push_back(entry);
  slots_[slot] = index;
  if (entries_.size() * 2 > slots_.size()) Grow();
  *added = true;
  return index;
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
      bool added;
      directory = FindOrAdd(directory, level, true, &added);
    }
    lastDirectoryPath_.assign(directoryPath);
    lastDirectory_ = directory;
  }
  if (name.empty() || name == ".") return;  // the member is a directory already walked

  bool added;
  uint32_t index = FindOrAdd(directory, name, isDirectory, &added);
  VolumeEntry& entry = entries_[index];
  entry.hasDate = hasDate;
  entry.modified = modified;
  entry.size = isDirectory ? 0 : size;
}
