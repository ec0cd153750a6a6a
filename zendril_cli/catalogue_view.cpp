// Opening a Tape Data File where it lies, and the views as the tape table.
#include "zendril_cli/catalogue_view.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <limits>

#include "catalogue/little_endian.h"
#include "catalogue/progress.h"
#include "catalogue/tables.h"
#include "catalogue_formats/tape_data_file.h"

namespace {

struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::string OneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

CatalogueView::~CatalogueView() {
  if (tablesTaken_)
    for (TapeRecord& tape : tapes_) ReleaseTapeTables(tape);
  if (mapping_ != nullptr) ::munmap(mapping_, size_);
}

std::unique_ptr<CatalogueView> CatalogueView::Open(const std::string& path, std::string& error) {
  std::unique_ptr<CatalogueView> view(new CatalogueView);
  view->path_ = path;
  Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0 || !view->Load(file.fd)) {
    error = path + ": cannot read the Tape Data File: " + std::strerror(errno ? errno : EIO);
    return nullptr;
  }
  if (view->Index(file.fd)) return view;

  // Not sound as far as the walk can tell: the reader decides, and says why
  // in the words Zendril shows.
  // The bytes read, not the file again: a pipe gives its bytes once.
  std::istringstream in(std::string(reinterpret_cast<const char*>(view->data_), view->size_));
  NoProgress progress;
  const std::int16_t keptCount = ::tapeCount;
  const ReadResult result = ReadTapeData(in, progress);
  if (!result.read()) {
    error = OneLine(TapeFileReadMessage(result, path));
    return nullptr;
  }
  view->TakeTables(keptCount);
  return view;
}

// The reader took a file the walk would not: its tapes move from the tape
// table into the view, which frees their tables in the end.
void CatalogueView::TakeTables(int from) {
  tapes_.clear();
  volumes_.clear();
  for (int t = from; t < ::tapeCount; ++t) {
    tapes_.push_back(tapeTable[t]);
    tapeTable[t].volumes = nullptr;
    tapeTable[t].volumeCount = 0;
  }
  tablesTaken_ = true;
  while (::tapeCount > from) DeleteTape(::tapeCount - 1);
}

bool CatalogueView::Load(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return false;
  if (S_ISDIR(status.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (S_ISREG(status.st_mode)) {
    size_ = static_cast<std::size_t>(status.st_size);
    if (size_ == 0) return true;
    void* mapped = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped != MAP_FAILED) {
      mapping_ = mapped;
      data_ = static_cast<const unsigned char*>(mapped);
      return true;
    }
  }
  // A pipe or a device: read once, whole.
  std::size_t used = 0;
  for (;;) {
    if (bytes_.size() - used < (1u << 16)) bytes_.resize(std::max<std::size_t>(bytes_.size() * 2, 1u << 20));
    const ssize_t got = ::read(fd, bytes_.data() + used, bytes_.size() - used);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
  }
  bytes_.resize(used);
  data_ = bytes_.data();
  size_ = used;
  return true;
}

// The checks of ReadTapeData, on the bytes where they lie: the counts within
// the limits, every record whole, nothing after the last tape. An empty file
// is an empty catalogue.
//
// The records of a mapped file are read with pread, not through the
// mapping: the walk would fault in nearly every page on one thread, where
// the search's threads fault in their own volumes side by side.
bool CatalogueView::Index(int fd) {
  if (size_ == 0) return true;
  auto copy = [&](std::size_t at, void* to, std::size_t bytes) {
    if (mapping_ == nullptr) {
      std::memcpy(to, data_ + at, bytes);
      return true;
    }
    return ::pread(fd, to, bytes, static_cast<off_t>(at)) == static_cast<ssize_t>(bytes);
  };
  unsigned char countBytes[kTapeCountBytes];
  if (size_ < kTapeCountBytes || !copy(0, countBytes, sizeof countBytes)) return false;
  const int count = static_cast<std::int16_t>(GetU16(countBytes));
  if (count < 0 || count > kMaxTapes) return false;
  std::size_t at = kTapeCountBytes;
  // Takes the next `bytes` of the file, when it has them.
  auto take = [&](std::size_t bytes, void* to) {
    if (size_ - at < bytes || (to != nullptr && !copy(at, to, bytes))) return false;
    at += bytes;
    return true;
  };
  tapes_.reserve(static_cast<std::size_t>(count));
  for (int t = 0; t < count; ++t) {
    TapeRecord tape{};
    if (!take(kTapeBytes, &tape) || !TextsTerminated(tape)) return false;
    const int volumeCount = tape.volumeCount;
    if (volumeCount > kMaxVolumes) return false;
    std::unique_ptr<VolumeRecord[]> volumes(volumeCount > 0 ? new VolumeRecord[volumeCount]() : nullptr);
    for (int v = 0; v < volumeCount; ++v) {
      VolumeRecord& volume = volumes[v];
      if (!take(kVolumeBytes, reinterpret_cast<char*>(&volume) + kVolumeStoredOffset) || !TextsTerminated(volume))
        return false;
      volume.number = static_cast<std::int16_t>(v);
      const int entryCount = volume.entryCount;
      if (entryCount > kMaxEntries) return false;
      const std::size_t entriesAt = at;
      if (!take(kEntryBytes * static_cast<std::size_t>(entryCount), nullptr)) return false;
      // Packed records: any byte offset will do.
      volume.entries = entryCount > 0
                           ? reinterpret_cast<DirFileRecord*>(const_cast<unsigned char*>(data_ + entriesAt))
                           : nullptr;
    }
    tape.volumes = volumes.get();
    tapes_.push_back(tape);
    volumes_.push_back(std::move(volumes));
  }
  return at == size_;
}

InstalledTapes::InstalledTapes(const std::vector<const CatalogueView*>& views) {
  for (const CatalogueView* view : views) {
    first_.push_back(static_cast<int>(tapes_.size()));
    tapes_.insert(tapes_.end(), view->tapes().begin(), view->tapes().end());
  }
  saved_ = LendTapes(tapes_.data(), static_cast<std::int16_t>(tapes_.size()));
}

InstalledTapes::~InstalledTapes() { EndTapeLoan(saved_); }

bool InstalledTapes::TooMany(const std::vector<const CatalogueView*>& views) {
  std::size_t total = 0;
  for (const CatalogueView* view : views) total += view->tapes().size();
  return total > static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max());
}
