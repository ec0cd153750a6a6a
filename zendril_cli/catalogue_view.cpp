// Opening a Tape Data File where it lies, and the views as the tape table.
#include "zendril_cli/catalogue_view.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <limits>
#include <thread>

#include "catalogue/progress.h"
#include "catalogue/tables.h"
#include "catalogue_formats/tape_data_file.h"
#include "zendril_cli/command_support.h"
#include "zendril_cli/mapping_guard.h"
#include "zendril_cli/processors.h"

namespace {

// The largest Tape Data File the format allows: every table full.
constexpr std::size_t kLargestCatalogue =
    kTapeCountBytes +
    std::size_t{kMaxTapes} * (kTapeBytes + std::size_t{kMaxVolumes} * (kVolumeBytes + kMaxEntries * kEntryBytes));

// Brings the pages of a mapping that are not in memory in from the disk,
// on all the processors, in pieces from the start, until destroyed. A
// command that reads every entry would otherwise fault them in a few pages
// at a time, after a walk of the records that waits on the disk at every
// volume; the walk now follows the pieces as they come in. A file already in
// memory (one page of each piece is looked at) starts no thread.
class PageReader {
 public:
  PageReader(void* mapping, std::size_t size) : base_(static_cast<unsigned char*>(mapping)), size_(size) {
    if (base_ == nullptr || Resident()) return;
    // The threads mostly wait on the disk: a few more than the processors
    // keep more of it in flight.
    const std::size_t threads =
        std::min(std::max(kFewestThreads, zendril_cli::AllowedProcessors()), (size_ + kPiece - 1) / kPiece);
    for (std::size_t n = 0; n < threads; ++n) threads_.emplace_back([this] { Read(); });
  }
  ~PageReader() {
    for (std::thread& thread : threads_) thread.join();
  }
  PageReader(const PageReader&) = delete;
  PageReader& operator=(const PageReader&) = delete;

 private:
  static constexpr std::size_t kPiece = std::size_t{2} << 20;
  static constexpr std::size_t kFewestThreads = 4;

  bool Resident() const {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    for (std::size_t at = 0; at < size_; at += kPiece) {
      unsigned char in = 0;
      if (::mincore(base_ + at, page, &in) != 0 || (in & 1) == 0) return false;
    }
    return true;
  }
  void Read() {
    for (;;) {
      const std::size_t at = kPiece * next_.fetch_add(1);
      if (at >= size_) return;
      // A file cut short meanwhile ends the reading; the walk finds it out.
      if (::madvise(base_ + at, std::min(kPiece, size_ - at), MADV_POPULATE_READ) != 0) return;
    }
  }

  unsigned char* base_;
  std::size_t size_;
  std::atomic<std::size_t> next_{0};
  std::vector<std::thread> threads_;
};

}  // namespace

std::string OneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

int OpenCatalogueFile(const std::string& path, std::string& error) {
  // Not blocking, so that a pipe without a writer cannot hold the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat status {};
  if (fd < 0 || ::fstat(fd, &status) != 0) {
    error = path + ": cannot read the Tape Data File: " + std::strerror(errno ? errno : EIO);
    if (fd >= 0) ::close(fd);
    return -1;
  }
  if (!S_ISREG(status.st_mode)) {
    error = path + ": cannot read the Tape Data File: " +
            (S_ISDIR(status.st_mode) ? std::strerror(EISDIR) : "it is not a regular file");
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

CatalogueView::~CatalogueView() {
  if (tablesTaken_)
    for (TapeRecord& tape : tapes_) ReleaseTapeTables(tape);
  if (mapping_ != nullptr) {
    UnguardMapping(mapping_);
    ::munmap(mapping_, size_);
  }
  if (fd_ >= 0) ::close(fd_);
}

bool CatalogueView::CopyBytes(std::ostream& out, std::uint64_t from, std::uint64_t to) const {
  if (to > size_ || from > to) return false;
  if (mapping_ == nullptr) {
    out.write(reinterpret_cast<const char*>(data_ + from), static_cast<std::streamsize>(to - from));
    return static_cast<bool>(out);
  }
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  std::unique_ptr<char[]> piece(new char[kPiece]);
  ::posix_fadvise(fd_, static_cast<off_t>(from), static_cast<off_t>(to - from), POSIX_FADV_SEQUENTIAL);
  while (from < to) {
    const ssize_t got = ::pread(fd_, piece.get(), static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, to - from)),
                                static_cast<off_t>(from));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got == 0) errno = EIO;  // the file was cut short
      return false;
    }
    if (!out.write(piece.get(), got)) return false;
    from += static_cast<std::uint64_t>(got);
  }
  return true;
}

void CatalogueView::Release(const DirFileRecord* begin, const DirFileRecord* end) const {
  const auto from = reinterpret_cast<std::uintptr_t>(begin), to = reinterpret_cast<std::uintptr_t>(end);
  const auto first = reinterpret_cast<std::uintptr_t>(mapping_);
  if (mapping_ == nullptr || from < first || to > first + size_ || from >= to) return;
  // Whole pages only: a page shared with a record a thread still reads
  // stays.
  const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const std::uintptr_t at = (from + page - 1) & ~(page - 1), stop = to & ~(page - 1);
  if (at < stop) ::madvise(reinterpret_cast<void*>(at), stop - at, MADV_DONTNEED);
}

std::unique_ptr<CatalogueView> CatalogueView::Open(const std::string& path, std::string& error, Use use) {
  std::unique_ptr<CatalogueView> view = Loaded(path, error);
  if (view == nullptr) return nullptr;
  bool indexed = false;
  {
    const PageReader pages(use == Use::kEveryEntry ? view->mapping_ : nullptr, view->size_);
    indexed = view->Index(view->fd_);
  }
  if (indexed || view->Settle(error)) return view;
  return nullptr;
}

// The file open and its bytes at hand, checked as a whole.
std::unique_ptr<CatalogueView> CatalogueView::Loaded(const std::string& path, std::string& error) {
  std::unique_ptr<CatalogueView> view(new CatalogueView);
  view->path_ = path;
  view->cutShort_ = std::string(zendril_cli::kProgram) + ": " + path + ": the file was cut short while it was read\n";
  view->fd_ = OpenCatalogueFile(path, error);
  if (view->fd_ < 0) return nullptr;
  if (!view->Load(view->fd_)) {
    error = path + ": cannot read the Tape Data File: " + std::strerror(errno ? errno : EIO);
    return nullptr;
  }
  if (view->size_ > kLargestCatalogue) {
    ReadResult tooLarge = ReadResultOf(ReadStatus::kDamaged);
    tooLarge.detail = "it is larger than the largest catalogue, " + std::to_string(kLargestCatalogue) + " bytes";
    error = OneLine(TapeFileReadMessage(tooLarge, path));
    return nullptr;
  }
  return view;
}

std::unique_ptr<CatalogueView> CatalogueView::OpenUnwalked(const std::string& path, std::string& error) {
  std::unique_ptr<CatalogueView> view = Loaded(path, error);
  if (view != nullptr && view->size_ >= kTapeCountBytes) {
    const int count = TapeCountOf(view->data_);
    if (count >= 0 && count <= kMaxTapes) {
      // As the walk sizes them, so that they do not move when it does.
      view->tapes_.resize(static_cast<std::size_t>(count));
      view->tapeAt_.resize(static_cast<std::size_t>(count));
      view->volumes_.resize(static_cast<std::size_t>(count));
    }
  }
  return view;
}

bool CatalogueView::Walk(const std::function<void(int tape, int volume)>& walked) {
  const PageReader pages(mapping_, size_);
  return Index(fd_, &walked);
}

bool CatalogueView::Settle(std::string& error) {
  tapes_.clear();
  tapeAt_.clear();
  volumes_.clear();
  // Not sound as far as the walk can tell: the reader decides, and says why
  // in the words Zendril shows.
  // The bytes read, not the file again: a pipe gives its bytes once.
  std::istringstream in(std::string(reinterpret_cast<const char*>(data_), size_));
  NoProgress progress;
  const std::int16_t keptCount = ::tapeCount;
  const ReadResult result = ReadTapeData(in, progress);
  if (!result.read()) {
    error = OneLine(TapeFileReadMessage(result, path_));
    return false;
  }
  TakeTables(keptCount);
  return true;
}

// The reader took a file the walk would not: its tapes move from the tape
// table into the view, which frees their tables in the end.
void CatalogueView::TakeTables(int from) {
  volumes_.clear();
  tapes_ = HandOverTapes(from);
  tablesTaken_ = true;
}

bool CatalogueView::Load(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return false;
  if (S_ISDIR(status.st_mode)) {
    errno = EISDIR;
    return false;
  }
  // A file of the system's (in /proc) tells no size: read for what it holds.
  size_ = static_cast<std::size_t>(status.st_size);
  if (size_ > kLargestCatalogue) return true;
  if (size_ > 0) {
    void* mapped = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped != MAP_FAILED && GuardMapping(mapped, size_, cutShort_)) {
      mapping_ = mapped;
      data_ = static_cast<const unsigned char*>(mapped);
      return true;
    }
    if (mapped != MAP_FAILED) ::munmap(mapped, size_);
  }
  // Read once, whole, up to one byte past the largest catalogue.
  std::size_t used = 0;
  while (used <= kLargestCatalogue) {
    if (bytes_.size() - used < (1u << 16)) bytes_.resize(std::max<std::size_t>(bytes_.size() * 2, 1u << 20));
    const ssize_t got =
        ::read(fd, bytes_.data() + used, std::min(bytes_.size() - used, kLargestCatalogue + 1 - used));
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

namespace {

// The file's bytes as the walk's source. The records of a mapped file are
// read with pread, not through the mapping: the walk would fault in nearly
// every page on one thread, where the search's threads fault in their own
// volumes side by side. The entries are passed over where they lie.
class ViewSource {
 public:
  ViewSource(int fd, const unsigned char* data, std::size_t size, bool mapped)
      : fd_(fd), data_(data), size_(size), mapped_(mapped) {}
  std::size_t Read(void* to, std::size_t bytes) {
    bytes = std::min(bytes, size_ - at_);
    if (!mapped_) {
      std::memcpy(to, data_ + at_, bytes);
    } else if (::pread(fd_, to, bytes, static_cast<off_t>(at_)) != static_cast<ssize_t>(bytes)) {
      broken_ = true;
      return 0;
    }
    at_ += bytes;
    return bytes;
  }
  bool Broken() const { return broken_; }
  bool AtEnd() const { return at_ == size_; }
  std::size_t at() const { return at_; }
  // The next `bytes` where they lie, when the file has them.
  const unsigned char* Pass(std::size_t bytes) {
    if (size_ - at_ < bytes) return nullptr;
    at_ += bytes;
    return data_ + at_ - bytes;
  }

 private:
  int fd_;
  const unsigned char* data_;
  std::size_t size_, at_ = 0;
  bool mapped_;
  bool broken_ = false;
};

// The view's small tables, each volume's entries left where they lie.
struct ViewTables {
  ViewSource& source;
  std::vector<TapeRecord>& tapes;
  std::vector<std::uint64_t>& tapeAt;
  std::vector<std::unique_ptr<VolumeRecord[]>>& volumes;
  const std::function<void(int tape, int volume)>* walked;
  int tape = -1;  // the tape being walked

  bool Count(int count) {
    // A table lent before the walk (OpenUnwalked) must not move: a count
    // other than the one it was sized by (the file changed meanwhile) is
    // refused.
    if (walked != nullptr && tapes.size() != static_cast<std::size_t>(count)) return false;
    tapes.resize(static_cast<std::size_t>(count));
    tapeAt.resize(static_cast<std::size_t>(count));
    volumes.resize(static_cast<std::size_t>(count));
    return true;
  }
  TapeRecord& Tape(int t) {
    tape = t;
    tapeAt[static_cast<std::size_t>(t)] = source.at();
    return tapes[static_cast<std::size_t>(t)];
  }
  void TapeRead(const TapeRecord&) {}
  VolumeRecord* Volumes(TapeRecord& tape, int count) {
    if (count == 0) return nullptr;
    std::unique_ptr<VolumeRecord[]>& table = volumes[static_cast<std::size_t>(&tape - tapes.data())];
    table.reset(new VolumeRecord[count]());
    tape.volumes = table.get();
    return tape.volumes;
  }
  void VolumeRead(const VolumeRecord&) {}
  bool Entries(VolumeRecord& volume, std::size_t bytes) {
    const unsigned char* at = source.Pass(bytes);
    if (at == nullptr) return false;
    // Packed records: any byte offset will do.
    volume.entries = bytes > 0 ? reinterpret_cast<DirFileRecord*>(const_cast<unsigned char*>(at)) : nullptr;
    if (walked != nullptr) (*walked)(tape, volume.number);
    return true;
  }
};

}  // namespace

// The checks of ReadTapeData, on the bytes where they lie.
// An empty file is an empty catalogue. A walk that fails leaves its tables
// to Settle, as a search may still read the volumes it was told of.
bool CatalogueView::Index(int fd, const std::function<void(int tape, int volume)>* walked) {
  if (size_ == 0) return true;
  ViewSource source(fd, data_, size_, mapping_ != nullptr);
  ViewTables tables{source, tapes_, tapeAt_, volumes_, walked};
  return WalkTapeData(source, tables).ok();
}

InstalledTapes::InstalledTapes(const std::vector<const CatalogueView*>& views) {
  for (const CatalogueView* view : views) {
    first_.push_back(static_cast<int>(tapes_.size()));
    tapes_.insert(tapes_.end(), view->tapes().begin(), view->tapes().end());
  }
  saved_ = LendTapes(tapes_.data(), static_cast<std::int16_t>(tapes_.size()));
}

InstalledTapes::InstalledTapes(const CatalogueView& walking) {
  first_.push_back(0);
  // Lent, not copied: the walk fills the records in place. Nothing writes
  // through the table.
  saved_ = LendTapes(const_cast<TapeRecord*>(walking.tapes().data()), static_cast<std::int16_t>(walking.tapeCount()));
}

InstalledTapes::~InstalledTapes() { EndTapeLoan(saved_); }

bool InstalledTapes::TooMany(const std::vector<const CatalogueView*>& views) {
  std::size_t total = 0;
  for (const CatalogueView* view : views) total += view->tapes().size();
  return total > static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max());
}
