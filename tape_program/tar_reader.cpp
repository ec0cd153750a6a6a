// Tar headers read straight from the file, as libarchive reads them.
#include "tape_program/tar_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kBlock = 512;
// The largest body of a special header that libarchive reads.
constexpr int64_t kLargestSpecial = 1048576;
// Headers in a row that make one member, beyond which libarchive gives up.
constexpr int kMostHeaders = 32;

// Header fields: offsets and widths.
constexpr size_t kNameField = 0, kNameWidth = 100;
constexpr size_t kSizeField = 124, kTimeField = 136, kNumberWidth = 12;
constexpr size_t kChecksumField = 148, kChecksumWidth = 8;
constexpr size_t kTypeField = 156;
constexpr size_t kMagicField = 257;
constexpr size_t kPrefixField = 345, kPrefixWidth = 155;
// Of the GNU header: the first sparse offset and the real size of a sparse file.
constexpr size_t kGnuSparseField = 386, kGnuRealSizeField = 483;

// The archive read block by block through a large buffer. Of a file, bodies
// that are passed over beyond the buffer are skipped by seeking.
class BlockReader {
 public:
  // A file, `fileSize` bytes long.
  BlockReader(int fd, uint64_t fileSize) : fd_(fd), left_(fileSize), buffer_(kBufferSize) {}
  // A stream of bytes.
  explicit BlockReader(const TarBytes& read) : read_(&read), left_(UINT64_MAX), buffer_(kBufferSize) {}

  // The next `n` bytes, or null when the archive holds fewer; `got` is then
  // how many it holds.
  const char* Take(size_t n, size_t* got) {
    if (end_ - at_ < n && !Fill(n)) {
      *got = end_ - at_;
      return nullptr;
    }
    const char* p = buffer_.data() + at_;
    at_ += n;
    *got = n;
    return p;
  }

  // Passes over `n` bytes; false when the archive ends first.
  bool Skip(uint64_t n) {
    uint64_t here = end_ - at_;
    if (n <= here) {
      at_ += static_cast<size_t>(n);
      return true;
    }
    n -= here;
    at_ = end_ = 0;
    if (read_ != nullptr) {
      while (n > 0) {
        size_t got = 0;
        size_t step = static_cast<size_t>(std::min<uint64_t>(n, buffer_.size()));
        if (Take(step, &got) == nullptr) return false;
        n -= step;
      }
      return true;
    }
    if (n > left_) return false;
    if (lseek(fd_, static_cast<off_t>(n), SEEK_CUR) < 0) return false;
    left_ -= n;
    return true;
  }

  bool failed() const { return failed_; }

 private:
  static constexpr size_t kBufferSize = size_t{2} << 20;  // more than the largest special body

  bool Fill(size_t n) {
    std::memmove(buffer_.data(), buffer_.data() + at_, end_ - at_);
    end_ -= at_;
    at_ = 0;
    while (end_ < n && left_ > 0) {
      size_t want = static_cast<size_t>(std::min<uint64_t>(buffer_.size() - end_, left_));
      long got = read_ != nullptr ? (*read_)(buffer_.data() + end_, want)
                                  : static_cast<long>(read(fd_, buffer_.data() + end_, want));
      if (got < 0 && read_ == nullptr && errno == EINTR) continue;
      if (got <= 0) {
        failed_ = got < 0;
        left_ = 0;
        break;
      }
      end_ += static_cast<size_t>(got);
      if (read_ == nullptr) left_ -= static_cast<uint64_t>(got);
    }
    return end_ >= n;
  }

  int fd_ = -1;
  const TarBytes* read_ = nullptr;
  uint64_t left_;  // bytes of the file not yet in the buffer
  std::vector<char> buffer_;
  size_t at_ = 0, end_ = 0;
  bool failed_ = false;
};

bool AllZero(const char* block) {
  uint64_t any = 0;
  for (size_t i = 0; i < kBlock; i += 8) {
    uint64_t word;
    std::memcpy(&word, block + i, 8);
    any |= word;
  }
  return any == 0;
}

// A number field in base 8 or 10, as libarchive reads one: leading blanks
// and tabs, a sign, digits up to the first other character; an overflow
// gives the largest value of its sign.
int64_t Digits(const char* p, size_t n, int base) {
  while (n != 0 && (*p == ' ' || *p == '\t')) {
    ++p;
    --n;
  }
  bool negative = false;
  if (n != 0 && *p == '-') {
    negative = true;
    ++p;
    --n;
  }
  const int64_t limit = negative ? -(INT64_MIN / base) : INT64_MAX / base;
  const int lastDigit = static_cast<int>(negative ? -(INT64_MIN % base) : INT64_MAX % base);
  int64_t value = 0;
  for (; n != 0; ++p, --n) {
    int digit = *p - '0';
    if (digit < 0 || digit >= base) break;
    if (value > limit || (value == limit && digit > lastDigit)) return negative ? INT64_MIN : INT64_MAX;
    value = value * base + digit;
  }
  return negative ? -value : value;
}

// A base-256 field: big-endian two's complement, its top bit a marker.
int64_t Binary(const char* field, size_t n) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(field);
  unsigned char c = *p;
  unsigned char negative;
  uint64_t value;
  if (c & 0x40) {
    negative = 0xff;
    c |= 0x80;
    value = ~uint64_t{0};
  } else {
    negative = 0;
    c &= 0x7f;
    value = 0;
  }
  while (n > sizeof(int64_t)) {
    --n;
    if (c != negative) return negative ? INT64_MIN : INT64_MAX;
    c = *++p;
  }
  if ((c ^ negative) & 0x80) return negative ? INT64_MIN : INT64_MAX;
  while (--n > 0) {
    value = (value << 8) | c;
    c = *++p;
  }
  value = (value << 8) | c;
  return static_cast<int64_t>(value);
}

int64_t Number(const char* field, size_t n) {
  return (*field & 0x80) ? Binary(field, n) : Digits(field, n, 8);
}

// The header's checksum, over unsigned bytes or, for old writers, signed:
// the sum of the block with the checksum field taken as blanks.
bool ChecksumHolds(const char* header) {
  for (size_t i = 0; i < kChecksumWidth; ++i) {
    char c = header[kChecksumField + i];
    if (c != ' ' && c != '\0' && (c < '0' || c > '7')) return false;
  }
  const int64_t sum = Number(header + kChecksumField, kChecksumWidth);
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(header);
  uint32_t plain = 0, high = 0;  // a plain loop, which the compiler widens
  for (size_t i = 0; i < kBlock; ++i) {
    plain += bytes[i];
    high += bytes[i] >> 7;
  }
  for (size_t i = kChecksumField; i < kChecksumField + kChecksumWidth; ++i) {
    plain -= bytes[i];
    high -= bytes[i] >> 7;
  }
  plain += ' ' * kChecksumWidth;
  // A byte from 0x80 up counts 256 less when signed.
  return sum == plain || sum == static_cast<int64_t>(plain) - 256 * static_cast<int64_t>(high);
}

// A pax time: seconds, a fraction that is passed over.
int64_t PaxTime(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  bool negative = p < end && *p == '-';
  if (negative) ++p;
  int64_t seconds = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) {
    int digit = *p - '0';
    if (seconds > INT64_MAX / 10 || (seconds == INT64_MAX / 10 && digit > INT64_MAX % 10)) {
      seconds = INT64_MAX;
      break;
    }
    seconds = seconds * 10 + digit;
  }
  return negative ? -seconds : seconds;
}

struct PaxRecords {
  bool hasPath = false;
  std::string path;
  bool hasTime = false;
  int64_t time = 0;
};

// ASCII, and the characters from U+0080 to U+02FF in strict UTF-8 (two
// bytes, lead byte C2 to CB): libarchive converts a pax path to the locale's
// UTF-8 in normal form C, which leaves such a text as it is, since combining
// marks begin at U+0300.
bool IsPlainUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) continue;
    if (c < 0xC2 || c > 0xCB || i + 1 == text.size()) return false;
    unsigned char next = static_cast<unsigned char>(text[++i]);
    if ((next & 0xC0) != 0x80) return false;
  }
  return true;
}

bool StartsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

// The records of a pax header, for what a listing shows; false for records
// that change more (sizes, sparse maps), for a path that libarchive's
// conversion might change and for damage.
bool ReadPaxRecords(const char* body, size_t size, PaxRecords* records) {
  std::string_view attr(body, strnlen(body, size));
  while (!attr.empty()) {
    size_t at = 0, length = 0;
    bool blank = false;
    while (at < attr.size()) {
      char c = attr[at++];
      if (c == ' ') {
        blank = true;
        break;
      }
      if (c < '0' || c > '9') return false;
      length = length * 10 + static_cast<size_t>(c - '0');
      if (length > 999999) return false;
    }
    if (!blank || length > attr.size() || length < 1 || attr[length - 1] != '\n' || at >= length) return false;
    std::string_view line = attr.substr(at, length - 1 - at);
    size_t equals = line.find('=');
    if (equals == 0 || equals == std::string_view::npos) return false;
    std::string_view key = line.substr(0, equals);
    std::string_view value = line.substr(equals + 1);
    if (key == "path") {
      if (!IsPlainUtf8(value)) return false;
      records->hasPath = !value.empty();
      records->path.assign(value);
    } else if (key == "mtime") {
      records->hasTime = true;
      records->time = PaxTime(value);
    } else if (key == "size" || StartsWith(key, "GNU.sparse.") || key == "SCHILY.realsize" ||
               key == "SUN.holesdata") {
      return false;
    }
    attr.remove_prefix(length);
  }
  return true;
}

// The body of a special header into `text`: its size, at most kLargestSpecial.
bool ReadSpecialBody(BlockReader* in, const char* header, std::string* text) {
  int64_t size = Number(header + kSizeField, kNumberWidth);
  if (size < 0 || size > kLargestSpecial) return false;
  size_t got = 0;
  const char* body = in->Take(static_cast<size_t>((size + 511) & ~int64_t{511}), &got);
  if (body == nullptr) return false;
  text->assign(body, static_cast<size_t>(size));
  return true;
}

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

// Every member from `in`, header by header.
TarOutcome ReadMembers(BlockReader& in, const std::function<void(const TarMember&)>& member) {
  std::string name, longName, body;
  PaxRecords pax;
  bool hasLongName = false, hasPax = false;
  int headers = 0;  // of the member being read
  for (;;) {
    size_t got = 0;
    const char* h = in.Take(kBlock, &got);
    // The end of the file at a block boundary ends the archive, as the
    // blocks of zeros do; anywhere else it is damage.
    if (h == nullptr) return got == 0 && headers == 0 ? TarOutcome::kRead : TarOutcome::kOther;
    if (AllZero(h)) return headers == 0 ? TarOutcome::kRead : TarOutcome::kOther;
    if (!ChecksumHolds(h) || ++headers > kMostHeaders) return TarOutcome::kOther;

    const char type = h[kTypeField];
    switch (type) {
      case 'x':
        if (hasPax || !ReadSpecialBody(&in, h, &body)) return TarOutcome::kOther;
        pax = PaxRecords();
        if (!ReadPaxRecords(body.data(), body.size(), &pax)) return TarOutcome::kOther;
        hasPax = true;
        continue;
      case 'L':
        if (hasLongName || !ReadSpecialBody(&in, h, &body)) return TarOutcome::kOther;
        longName.assign(body.c_str());
        hasLongName = true;
        continue;
      case 'K':  // a long link name: nothing a listing shows
        if (!ReadSpecialBody(&in, h, &body)) return TarOutcome::kOther;
        continue;
      case '0': case '\0': case '7': case '1': case '2': case '3': case '4': case '5': case '6':
        break;
      default:
        return TarOutcome::kOther;
    }
    // Which of a long name and a pax path wins depends on their order.
    if (hasLongName && hasPax && pax.hasPath) return TarOutcome::kOther;

    const bool gnu = std::memcmp(h + kMagicField, "ustar  \0", 8) == 0;
    const bool posix = !gnu && std::memcmp(h + kMagicField, "ustar", 5) == 0;
    if (gnu && (h[kGnuRealSizeField] != 0 || h[kGnuSparseField] != 0)) return TarOutcome::kOther;
    name.clear();
    if (posix && h[kPrefixField] != 0) {
      name.assign(h + kPrefixField, strnlen(h + kPrefixField, kPrefixWidth));
      if (name.back() != '/') name += '/';
    }
    name.append(h + kNameField, strnlen(h + kNameField, kNameWidth));
    if (hasLongName) name = longName;
    if (hasPax && pax.hasPath) name = pax.path;

    TarMember m;
    m.type = type;
    // libarchive refuses a size below 0 and one of 2^63 - 1 or more (which
    // a field reads as when it holds more than 63 bits) for every type of
    // member: the archive ends there, with its message, before the member.
    const int64_t size = Number(h + kSizeField, kNumberWidth);
    if (size < 0 || size == INT64_MAX) return TarOutcome::kOther;
    m.modified = hasPax && pax.hasTime ? pax.time : Number(h + kTimeField, kNumberWidth);
    uint64_t bodyBytes = 0;
    switch (type) {
      case '5':
        m.isDirectory = true;
        break;
      case '1':
        // A hard link with a body is judged by what follows it: libarchive's.
        if (size != 0) return TarOutcome::kOther;
        break;
      case '2': case '3': case '4': case '6':
        break;
      default:
        m.size = size;
        // A file whose name ends in "/" is a directory, whose body libarchive
        // does not pass over: what follows is read as headers.
        m.isDirectory = !name.empty() && name.back() == '/';
        if (!m.isDirectory) bodyBytes = static_cast<uint64_t>(size);
        break;
    }
    m.path = name;
    member(m);
    if (!in.Skip((bodyBytes + 511) & ~uint64_t{511})) return TarOutcome::kOther;
    headers = 0;
    hasLongName = hasPax = false;
  }
}

}  // namespace

TarOutcome ReadTarMembers(const std::string& path, const std::function<void(const TarMember&)>& member) {
  Fd file{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  struct stat st;
  if (file.fd < 0 || fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return TarOutcome::kOther;
  BlockReader in(file.fd, static_cast<uint64_t>(st.st_size));
  return ReadMembers(in, member);
}

TarOutcome ReadTarMembers(const TarBytes& read, const std::function<void(const TarMember&)>& member) {
  BlockReader in(read);
  TarOutcome outcome = ReadMembers(in, member);
  return in.failed() ? TarOutcome::kOther : outcome;
}
