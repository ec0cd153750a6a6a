// The listings read in child processes, and the progress bar.
#include "zendril_cli/listing_import.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "catalogue/fatal_messages.h"
#include "catalogue/progress.h"
#include "catalogue/tables.h"
#include "catalogue_formats/listing_reader.h"
#include "catalogue_formats/tape_data_file.h"
#include "zendril_cli/catalogue_view.h"
#include "zendril_cli/command_support.h"
#include "zendril_cli/mapping_guard.h"
#include "zendril_cli/processors.h"

extern char** environ;

namespace {

// What a reader sends back on its pipe for each of its listings, in order:
// this header, then the message. The tape itself, as a Tape Data File (none
// when refused), goes before it into the reader's tape file, each tape after
// the one before, so that a tape's bytes are copied once, into the new
// catalogue, instead of through the pipe and the parent's memory.
struct FrameHeader {
  std::uint32_t added;
  std::uint32_t messageLength;
  std::uint64_t tapeLength;
};

// How far each reader has read into its listing: a block of memory that
// the parent and its children share through a descriptor.
class SharedPositions {
 public:
  // A new block for `count` listings (the parent's).
  explicit SharedPositions(std::size_t count) : count_(std::max<std::size_t>(1, count)) {
    fd_ = static_cast<int>(::syscall(SYS_memfd_create, "zendril-cli-positions", 1u /* MFD_CLOEXEC */));
    if (fd_ >= 0 && ::ftruncate(fd_, static_cast<off_t>(Bytes())) == 0) Map();
  }
  // The block a parent handed on as descriptor `fd` (a child's).
  SharedPositions(int fd, std::size_t count) : count_(count + 1), fd_(fd) { Map(); }
  ~SharedPositions() {
    if (at_ != nullptr) munmap(at_, Bytes());
    if (fd_ >= 0) ::close(fd_);
  }
  SharedPositions(const SharedPositions&) = delete;
  SharedPositions& operator=(const SharedPositions&) = delete;

  int fd() const { return fd_; }
  void Set(std::size_t i, long long value) {
    if (at_ != nullptr && i < count_) at_[i].store(value, std::memory_order_relaxed);
  }
  long long Get(std::size_t i) const {
    return at_ == nullptr || i >= count_ ? 0 : at_[i].load(std::memory_order_relaxed);
  }

 private:
  void Map() {
    void* block = mmap(nullptr, Bytes(), PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    at_ = block == MAP_FAILED ? nullptr : static_cast<std::atomic<long long>*>(block);
  }
  std::size_t Bytes() const { return count_ * sizeof(std::atomic<long long>); }
  std::size_t count_;
  int fd_ = -1;
  std::atomic<long long>* at_ = nullptr;
};

// The reader's progress: the place reached in its listing file, and, when
// the listing is read where the bar is drawn, the bar brought up to it.
class PositionProgress final : public Progress {
 public:
  PositionProgress(SharedPositions& positions, std::size_t index, const ListingText& text,
                   const std::function<void()>& moved)
      : positions_(positions), index_(index), text_(text), moved_(moved) {}
  void Line(int, std::string_view) override {
    positions_.Set(index_, static_cast<long long>(text_.position()));
    if (moved_) moved_();
  }

 private:
  SharedPositions& positions_;
  std::size_t index_;
  const ListingText& text_;
  const std::function<void()>& moved_;
};

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The descriptors a reader is given: its answer, the shared positions and
// its tape file.
constexpr int kAnswerFd = 1;
constexpr int kPositionsFd = 3;
constexpr int kTapesFd = 4;

// In the reader: its tape file as a stream, written through a buffer of its
// own (no copy of the tape grows in memory), counting the bytes.
class TapeFileBuffer final : public std::streambuf {
 public:
  explicit TapeFileBuffer(int fd) : fd_(fd), buffer_(kBufferSize) {
    setp(buffer_.data(), buffer_.data() + kBufferSize);
  }
  std::uint64_t written() const { return written_ + static_cast<std::uint64_t>(pptr() - pbase()); }

 protected:
  int_type overflow(int_type ch) override {
    if (!Drain()) return traits_type::eof();
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    *pptr() = traits_type::to_char_type(ch);
    pbump(1);
    return ch;
  }
  int sync() override { return Drain() ? 0 : -1; }

 private:
  static constexpr std::size_t kBufferSize = std::size_t{1} << 16;
  bool Drain() {
    const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
    if (n > 0 && !WriteAll(fd_, pbase(), n)) return false;
    written_ += n;
    setp(buffer_.data(), buffer_.data() + kBufferSize);
    return true;
  }
  int fd_;
  std::uint64_t written_ = 0;
  std::vector<char> buffer_;
};

// The most a listing of the largest tape the catalogue holds can take: every
// volume full, its heading and totals, each line of a generous length. A
// listing that goes on past it (a device, a pipe that never ends) is no tape.
constexpr std::uint64_t kLongestListing =
    std::uint64_t{kMaxVolumes} * (kMaxEntries + 16) * 1024 + (std::uint64_t{1} << 20);
constexpr const char* kTooLongText = "the listing is longer than the largest tape the catalogue holds";

// Opens the listing `path` to read: "-" is standard input, whatever it is; otherwise a
// regular file, or a pipe this program was handed already open (/dev/stdin,
// /dev/fd/N). A named pipe could wait for ever for a writer, and a device
// may never end: both are refused. -1 with `error` set otherwise.
int OpenListing(const std::string& path, std::string& error) {
  const int fd = path == "-" ? ::fcntl(0, F_DUPFD_CLOEXEC, 0) : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat status {};
  if (fd < 0 || ::fstat(fd, &status) != 0) {
    error = std::strerror(errno ? errno : EIO);
    if (fd >= 0) ::close(fd);
    return -1;
  }
  std::string why;
  if (S_ISDIR(status.st_mode)) {
    why = std::strerror(EISDIR);
  } else if (S_ISFIFO(status.st_mode) && path != "-") {
    // A pipe that was open before: its name in /proc is "pipe:[...]", not a path.
    char name[64] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    if (::readlink(link.c_str(), name, sizeof name - 1) < 0 || std::strncmp(name, "pipe:", 5) != 0)
      why = "it is a named pipe (give - to read standard input)";
  } else if (path != "-" && !S_ISREG(status.st_mode) && !S_ISFIFO(status.st_mode) && !S_ISSOCK(status.st_mode)) {
    why = "it is not a regular file";
  }
  if (!why.empty()) {
    error = why;
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

struct CloseDescriptor {
  int fd;
  ~CloseDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// A listing's descriptor as the text's source, read in large pieces; a read
// that would pass kLongestListing bytes fails with EFBIG, so that a source
// without end (a pipe, a device) costs no more than the largest listing.
class DescriptorSource final : public ListingText::Source {
 public:
  explicit DescriptorSource(int fd) : fd_(fd) {}

  std::ptrdiff_t Read(char* to, std::size_t size, int& error) override {
    // A pipe hands over what it has: read on until the buffer is full or
    // the text ends, as a stream would.
    std::size_t got = 0;
    while (got < size) {
      if (read_ >= kLongestListing) {
        error = EFBIG;
        return -1;
      }
      const std::uint64_t most = std::min<std::uint64_t>(size - got, kLongestListing - read_);
      const ssize_t n = ::read(fd_, to + got, static_cast<std::size_t>(most));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = errno;
        return -1;
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
      read_ += static_cast<std::uint64_t>(n);
    }
    return static_cast<std::ptrdiff_t>(got);
  }
  bool Seek(std::uint64_t offset, int& error) override {
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
      error = errno;
      return false;
    }
    read_ = offset;
    return true;
  }

 private:
  int fd_;
  std::uint64_t read_ = 0;  // bytes read so far
};

// A regular listing file mapped whole, to be read as text in memory: its
// bytes are read where the system holds them, not copied in. Should another
// program cut the file while it is mapped, its pages past the new end cannot
// be read: the reading ends there, with a message (GuardMapping). Not mapped
// when it cannot be guarded.
class MappedListing {
 public:
  MappedListing(int fd, const std::string& path, std::uint64_t size)
      : size_(size), cutShort_(std::string(zendril_cli::kProgram) + ": " + path +
                               ": the listing was cut short while it was read\n") {
    void* at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (at == MAP_FAILED) return;
    if (!GuardMapping(at, size, cutShort_)) {
      ::munmap(at, size);
      return;
    }
    ::madvise(at, size, MADV_SEQUENTIAL);
    at_ = static_cast<const char*>(at);
  }
  ~MappedListing() {
    if (at_ == nullptr) return;
    UnguardMapping(at_);
    ::munmap(const_cast<char*>(at_), size_);
  }
  MappedListing(const MappedListing&) = delete;
  MappedListing& operator=(const MappedListing&) = delete;

  bool mapped() const { return at_ != nullptr; }
  std::string_view text() const { return {at_, size_}; }

 private:
  const char* at_ = nullptr;
  std::size_t size_;
  const std::string cutShort_;
};

// In the reader: reads the listing into its own, empty catalogue and
// returns the outcome. A tape read is left as the catalogue's one tape, for
// the caller to write and delete. With `kept`, the listing's mapping goes
// there, for the caller to let go of, instead of being let go of here.
ListingOutcome ReadOne(const std::string& path, SharedPositions& positions, std::size_t index,
                       const std::function<void()>& moved = {}, std::unique_ptr<MappedListing>* kept = nullptr) {
  ListingOutcome outcome;
  std::string error;
  const CloseDescriptor file{OpenListing(path, error)};
  if (file.fd < 0) {
    outcome.message = "cannot open the listing: " + error;
    return outcome;
  }
  // A regular file is mapped and read in place; a pipe, or a file that
  // cannot be mapped, is read through the text's buffers.
  struct stat status {};
  const bool regular = ::fstat(file.fd, &status) == 0 && S_ISREG(status.st_mode);
  if (regular && static_cast<std::uint64_t>(status.st_size) > kLongestListing) {
    outcome.message = kTooLongText;
    return outcome;
  }
  std::unique_ptr<MappedListing> mapping;
  if (regular && status.st_size > 0)
    mapping = std::make_unique<MappedListing>(file.fd, path, static_cast<std::uint64_t>(status.st_size));
  DescriptorSource source(file.fd);
  const std::unique_ptr<ListingText> read =
      mapping != nullptr && mapping->mapped() ? std::make_unique<ListingText>(mapping->text())
                                              : std::make_unique<ListingText>(source);
  ListingText& text = *read;
  PositionProgress progress(positions, index, text, moved);
  const bool known = IsTapeListing(text);
  ReadResult result;
  if (text.error() == 0 && known) {
    text.Rewind();
    result = ImportListing(text, progress);
  }
  const int leftOut = result.leftOut;
  if (text.error() == EFBIG) {
    outcome.message = kTooLongText;
  } else if (text.error() != 0 || result.status == ReadStatus::kReadFailed) {
    outcome.message = std::string("cannot read the listing: ") + std::strerror(text.error() ? text.error() : EIO);
  } else if (!known) {
    outcome.message = "Error Reading ASCII, Not a known type of file";
  } else if (result.status == ReadStatus::kCutShort) {
    outcome.message = kCutShortText;
  } else if (!result.read()) {
    outcome.message = OneLine(FatalMessageText(result.messageId()));
  } else {
    outcome.added = true;
    if (leftOut > 0)
      outcome.message = (leftOut == 1 ? std::string("1 entry deeper than level 31 was")
                                      : std::to_string(leftOut) + " entries deeper than level 31 were") +
                        " left out; the catalogue holds directory trees 31 levels deep";
  }
  if (!outcome.added) DeleteAllTapes();
  if (kept != nullptr) *kept = std::move(mapping);
  return outcome;
}

// One reader process and what it has sent so far.
struct Reader {
  pid_t pid = -1;
  int fd = -1;            // -1 once its answer has ended
  // Its listings: `count` of them from `first` on, each `step` after the one before.
  std::size_t first = 0;
  std::size_t step = 1;
  std::size_t count = 0;
  std::string error;  // why it could not be started
  int tapes = -1;              // its tape file, shared memory that the reader fills
  std::uint64_t tapesAt = 0;   // where the next tape begins in it
  std::string received;
  std::size_t taken = 0;     // bytes of received already handled
  std::size_t answered = 0;  // listings handled
};

// Starts the reader of its listings of `paths`.
void StartReader(Reader& reader, const std::vector<std::string>& paths, SharedPositions& positions,
                 unsigned packingThreads) {
  reader.tapes = static_cast<int>(::syscall(SYS_memfd_create, "zendril-cli-tapes", 1u /* MFD_CLOEXEC */));
  if (reader.tapes < 0) {
    reader.error = std::strerror(errno);
    return;
  }
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    reader.error = std::strerror(errno);
    return;
  }
  // A new process of this program, not a fork: a fork would copy the growing
  // catalogue's page tables and tear them down again at every exit.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], kAnswerFd);
  if (positions.fd() >= 0) posix_spawn_file_actions_adddup2(&actions, positions.fd(), kPositionsFd);
  posix_spawn_file_actions_adddup2(&actions, reader.tapes, kTapesFd);
  std::vector<std::string> words = {"/proc/self/exe", kListingReaderWord, std::to_string(packingThreads),
                                    std::to_string(reader.first), std::to_string(reader.step)};
  for (std::size_t k = 0; k < reader.count; ++k) words.push_back(paths[reader.first + k * reader.step]);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int failed = posix_spawn(&reader.pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  if (failed != 0) {
    reader.pid = -1;
    reader.error = std::strerror(failed);
    ::close(ends[0]);
    return;
  }
  reader.fd = ends[0];
}

// The progress bar: the share of all the listings' bytes read, and the
// listing awaited.
class ImportBar {
 public:
  ImportBar(bool shown, const std::vector<std::string>& paths) : shown_(shown), paths_(paths) {
    for (const std::string& path : paths) {
      struct stat status {};
      sizes_.push_back(::stat(path.c_str(), &status) == 0 ? status.st_size : 0);
      total_ += sizes_.back();
    }
  }
  ~ImportBar() { Clear(); }

  void Draw(std::size_t awaited, const SharedPositions& positions) {
    if (!shown_ || awaited >= paths_.size()) return;
    long long read = 0;
    for (std::size_t i = 0; i < sizes_.size(); ++i)
      read += i < awaited ? sizes_[i] : std::min(positions.Get(i), sizes_[i]);
    const int percent = total_ > 0 ? static_cast<int>(read * 100 / total_) : 100;
    constexpr int kBar = 30;
    const int filled = percent * kBar / 100;
    const std::string text = std::string("[").append(static_cast<std::size_t>(filled), '#') +
                             std::string(static_cast<std::size_t>(kBar - filled), ' ') + "] " +
                             std::to_string(percent) + "%  " + paths_[awaited] + "  (" +
                             std::to_string(awaited + 1) + " of " + std::to_string(paths_.size()) + ")";
    std::fprintf(stderr, "\r%-*s", static_cast<int>(width_), text.c_str());
    std::fflush(stderr);
    width_ = std::max(width_, text.size());
  }
  void Clear() {
    if (!shown_ || width_ == 0) return;
    std::fprintf(stderr, "\r%*s\r", static_cast<int>(width_), "");
    std::fflush(stderr);
    width_ = 0;
  }

 private:
  bool shown_;
  const std::vector<std::string>& paths_;
  std::vector<long long> sizes_;
  long long total_ = 0;
  std::size_t width_ = 0;
};

// Gives the pages of the tapes handled back to the system, on a thread of
// its own so that the writing of the new catalogue does not wait on it: the
// tapes the readers have sent ahead of their turn are all the memory the
// readers' tape files take.
class TapeRelease {
 public:
  TapeRelease() {
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      // No thread to be had: each tape is given back where it was handled.
    }
  }
  ~TapeRelease() { Finish(); }
  TapeRelease(const TapeRelease&) = delete;
  TapeRelease& operator=(const TapeRelease&) = delete;

  void Release(int fd, std::uint64_t at, std::uint64_t length) {
    if (!thread_.joinable()) {
      Punch({fd, at, length});
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back({fd, at, length});
    }
    wake_.notify_one();
  }
  // Every tape released is given back: the files may be closed.
  void Finish() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
  }

 private:
  struct Piece {
    int fd;
    std::uint64_t at, length;
  };
  static void Punch(const Piece& piece) {
    ::fallocate(piece.fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(piece.at),
                static_cast<off_t>(piece.length));
  }
  void Run() {
    for (;;) {
      Piece piece{};
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (queue_.empty()) return;
        piece = queue_.front();
        queue_.pop_front();
      }
      Punch(piece);
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Piece> queue_;
  bool stop_ = false;
  std::thread thread_;
};

// The outcome of a frame. A tape is the Tape Data File of one tape that the
// reader wrote at `at` in its tape file `tapes`: the file must hold it.
ListingOutcome TakeFrame(const FrameHeader& header, const char* message, int tapes, std::uint64_t at) {
  ListingOutcome outcome{header.added != 0, std::string(message, header.messageLength)};
  if (!outcome.added) return outcome;
  struct stat status {};
  unsigned char count[kTapeCountBytes] = {};
  if (header.tapeLength < kTapeCountBytes || ::fstat(tapes, &status) != 0 ||
      at + header.tapeLength > static_cast<std::uint64_t>(status.st_size) ||
      ::pread(tapes, count, sizeof count, static_cast<off_t>(at)) != static_cast<ssize_t>(sizeof count) ||
      TapeCountOf(count) != 1)
    return {false, "its reader's answer was damaged"};
  return outcome;
}

// The listing a reader answers next.
std::size_t Awaited(const Reader& reader) { return reader.first + reader.answered * reader.step; }

// Handles the next frame `reader` has sent; false when it is not whole yet.
bool TakeNextFrame(Reader& reader, const ListingReport& report, TapeRelease& release) {
  const std::size_t have = reader.received.size() - reader.taken;
  FrameHeader header{};
  if (have < sizeof header) return false;
  const char* at = reader.received.data() + reader.taken;
  std::memcpy(&header, at, sizeof header);
  const std::size_t length = sizeof header + header.messageLength;
  if (have < length) return false;
  const ListingOutcome outcome = TakeFrame(header, at + sizeof header, reader.tapes, reader.tapesAt);
  const std::uint64_t tape = reader.tapesAt;
  report(Awaited(reader), outcome, [&reader, tape, &header](ReplacingFile& file) {
    return file.WriteFrom(reader.tapes, tape + kTapeCountBytes, header.tapeLength - kTapeCountBytes);
  });
  if (header.added) {
    release.Release(reader.tapes, reader.tapesAt, header.tapeLength);
    reader.tapesAt += header.tapeLength;
  }
  reader.taken += length;
  ++reader.answered;
  if (reader.taken == reader.received.size()) {
    reader.received.clear();
    reader.taken = 0;
  }
  return true;
}

// Reads what is there from the readers still sending, waiting at most
// `milliseconds`.
void Receive(std::vector<Reader>& readers, int milliseconds) {
  std::vector<pollfd> ready;
  std::vector<Reader*> which;
  for (Reader& reader : readers) {
    if (reader.fd < 0) continue;
    ready.push_back({reader.fd, POLLIN, 0});
    which.push_back(&reader);
  }
  if (ready.empty() || ::poll(ready.data(), ready.size(), milliseconds) <= 0) return;
  static char buffer[1 << 20];
  for (std::size_t i = 0; i < ready.size(); ++i) {
    if (ready[i].revents == 0) continue;
    Reader& reader = *which[i];
    const ssize_t n = ::read(reader.fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n > 0) {
      reader.received.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    ::close(reader.fd);
    reader.fd = -1;
  }
}

}  // namespace

int RunListingReader(int count, char** words) {
  // The reader ends with the program that started it; should that have
  // ended already, the answer's pipe has no reader left.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  pollfd answer{kAnswerFd, 0, 0};
  if (::poll(&answer, 1, 0) == 1 && (answer.revents & POLLERR) != 0) return 1;
  if (count < 3) return 1;
  SetListingPackingThreads(static_cast<unsigned>(std::strtoul(words[0], nullptr, 10)));
  const std::size_t first = static_cast<std::size_t>(std::strtoul(words[1], nullptr, 10));
  const std::size_t step = static_cast<std::size_t>(std::strtoul(words[2], nullptr, 10));
  const std::size_t listings = static_cast<std::size_t>(count - 3);
  SharedPositions positions(kPositionsFd, first + listings * step);
  TapeFileBuffer buffer(kTapesFd);
  std::ostream tapes(&buffer);
  for (std::size_t k = 0; k < listings; ++k) {
    const std::uint64_t before = buffer.written();
    const ListingOutcome outcome = ReadOne(words[3 + k], positions, first + k * step);
    NoProgress quiet;
    if (outcome.added) {
      // A tape only partly written would leave the next ones where the
      // parent does not look for them: the reader ends, and the parent says
      // so. Flushed, the whole tape is in the file before its frame is sent.
      if (!WriteTapeData(tapes, quiet)) return 1;
      DeleteAllTapes();
    }
    const FrameHeader header{outcome.added ? 1u : 0u, static_cast<std::uint32_t>(outcome.message.size()),
                             buffer.written() - before};
    if (!WriteAll(kAnswerFd, reinterpret_cast<const char*>(&header), sizeof header) ||
        !WriteAll(kAnswerFd, outcome.message.data(), outcome.message.size()))
      return 1;
  }
  return 0;
}

void ImportListings(const std::vector<std::string>& paths, bool progress, const ListingReport& report) {
  if (paths.empty()) return;
  SharedPositions positions(paths.size());
  ImportBar bar(progress, paths);
  auto said = [&](std::size_t i, const ListingOutcome& outcome, const TapeRecords& records) {
    if (!outcome.message.empty()) bar.Clear();
    report(i, outcome, records);
  };
  // One reader per processor this process may run on, each with a run of
  // listings; the processors left over pack entry lines for them.
  const std::size_t processors = zendril_cli::AllowedProcessors();
  const std::size_t readerCount = std::min(paths.size(), processors);
  const unsigned packingThreads = static_cast<unsigned>(processors / readerCount - 1);
  if (readerCount == 1) {
    // A single reader is this process: no reader process to start, and each
    // tape is written from its tables, without a copy through a file.
    SetListingPackingThreads(packingThreads);
    for (std::size_t i = 0; i < paths.size(); ++i) {
      const std::function<void()> moved = [&] { bar.Draw(i, positions); };
      bar.Draw(i, positions);
      std::unique_ptr<MappedListing> mapping;
      const ListingOutcome outcome = ReadOne(paths[i], positions, i, moved, &mapping);
      // The listing's pages are let go of while its tape is written: the
      // system takes a while over a large mapping.
      std::thread letGo;
      try {
        letGo = std::thread([gone = std::move(mapping)] {});
      } catch (const std::system_error&) {
        // No thread to be had: the mapping went with the one that was not made.
      }
      said(i, outcome, [](ReplacingFile& file) {
        NoProgress quiet;
        return WriteTape(file.stream(), tapeTable[0], quiet);
      });
      if (letGo.joinable()) letGo.join();
      DeleteAllTapes();
    }
    return;
  }
  // Reader r reads listings r, r + readerCount, ...: the listings come back
  // in about their order, so that the new catalogue is written, and goes to
  // the disk, while the readers read, not only once the first reader is done.
  std::vector<Reader> readers(readerCount);
  TapeRelease release;
  for (std::size_t r = 0; r < readerCount; ++r) {
    readers[r].first = r;
    readers[r].step = readerCount;
    readers[r].count = (paths.size() - r + readerCount - 1) / readerCount;
    StartReader(readers[r], paths, positions, packingThreads);
  }
  for (std::size_t i = 0; i < paths.size(); ++i) {
    Reader& reader = readers[i % readerCount];
    bool taken = false;
    while (reader.pid >= 0 && !(taken = TakeNextFrame(reader, said, release))) {
      if (reader.fd < 0) break;  // its answer ended short
      bar.Draw(i, positions);
      Receive(readers, 100);
    }
    if (taken) continue;
    const std::string why = reader.pid < 0 ? "cannot start its reader: " + reader.error
                                           : std::string("its reader ended without an answer");
    said(i, {false, why}, nullptr);
    ++reader.answered;
  }
  release.Finish();
  for (Reader& reader : readers) {
    if (reader.pid >= 0) {
      if (reader.fd >= 0) ::close(reader.fd);
      int status = 0;
      while (::waitpid(reader.pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
    if (reader.tapes >= 0) ::close(reader.tapes);
  }
}
