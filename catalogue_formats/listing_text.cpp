// The listing's text, line by line: ListingText's window over a file, and the
// line and field helpers of the reader (ReadListLine, TrimBlanks,
// RemoveCommas, BlankPrefix, DecimalValue).
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "catalogue_formats/listing_lines.h"
#include "catalogue_formats/listing_reader.h"

using listing_reading::kLargestCount;
using listing_reading::PrefixColumn;
using listing_reading::ReportedLength;

ListingText::ListingText(std::string_view text)
    : data_(text.data()), size_(text.size()), atEnd_(true) {}

ListingText::ListingText(std::FILE* file, std::size_t window)
    : file_(file), windowSize_(std::max<std::size_t>(window, 1)) {
  windows_[0].resize(windowSize_);
  data_ = windows_[0].data();
}

ListingText::ListingText(Source& source, std::size_t window)
    : source_(&source), windowSize_(std::max<std::size_t>(window, 1)) {
  windows_[0].resize(windowSize_);
  data_ = windows_[0].data();
}

bool ListingText::Next(std::string_view& line, bool& ended) {
  for (;;) {
    const char* begin = data_ + position_;
    const std::size_t rest = size_ - position_;
    if (const void* lf = rest > 0 ? std::memchr(begin, '\n', rest) : nullptr) {
      std::size_t length = static_cast<std::size_t>(static_cast<const char*>(lf) - begin);
      position_ += length + 1;
      if (length > 0 && begin[length - 1] == '\r') --length;
      line = std::string_view(begin, length);
      ended = true;
      return true;
    }
    if (Seekable() && rest >= windowSize_) return NextLongLine(line, ended);
    if (!Refill()) break;
  }
  if (position_ >= size_) return false;
  line = std::string_view(data_ + position_, size_ - position_);
  ended = false;
  position_ = size_;
  return true;
}

// The line that begins at position_ fills the window: keep its start and
// read past the rest of it.
bool ListingText::NextLongLine(std::string_view& line, bool& ended) {
  BeforeReuse();
  currentLong_ = 1 - currentLong_;
  std::string& kept = longLines_[currentLong_];
  kept.clear();
  std::size_t total = 0;  // the line's length, beyond what is kept
  ended = false;
  for (;;) {
    const char* begin = data_ + position_;
    const std::size_t rest = size_ - position_;
    const void* lf = rest > 0 ? std::memchr(begin, '\n', rest) : nullptr;
    const std::size_t length = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - begin) : rest;
    kept.append(begin, std::min(length, kLongLineKept - kept.size()));
    total += length;
    position_ += length;
    if (lf != nullptr) {
      ++position_;
      ended = true;
      break;
    }
    if (!Refill()) break;
  }
  // A CR before the LF belongs to the line end, when it was kept.
  if (ended && total == kept.size() && !kept.empty() && kept.back() == '\r') kept.pop_back();
  line = kept;
  return true;
}

bool ListingText::Refill() {
  if (atEnd_ || !Seekable()) return false;
  // Keep the line begun and, when it is not far back, the marked place, so
  // that going back to it needs no new read.
  std::size_t keep = position_;
  if (marked_ && mark_ >= start_ && mark_ - start_ <= position_ &&
      size_ - (mark_ - start_) <= windowSize_ / 2) {
    keep = static_cast<std::size_t>(mark_ - start_);
  }
  // The kept bytes go to the start of the other buffer; this one stays as it
  // is until the next refill.
  BeforeReuse();
  std::vector<char>& next = windows_[1 - current_];
  if (next.empty()) next.resize(windowSize_);
  if (size_ > keep) std::memcpy(next.data(), data_ + keep, size_ - keep);
  current_ = 1 - current_;
  data_ = next.data();
  start_ += keep;
  size_ -= keep;
  position_ -= keep;
  const std::ptrdiff_t got = ReadInto(next.data() + size_, windowSize_ - size_);
  if (got > 0) {
    size_ += static_cast<std::size_t>(got);
    return true;
  }
  atEnd_ = true;
  return false;
}

std::ptrdiff_t ListingText::ReadInto(char* to, std::size_t size) {
  if (file_ != nullptr) {
    const std::size_t got = std::fread(to, 1, size, file_);
    if (got == 0 && std::ferror(file_)) {
      error_ = errno != 0 ? errno : EIO;
      return -1;
    }
    return static_cast<std::ptrdiff_t>(got);
  }
  int error = 0;
  const std::ptrdiff_t got = source_->Read(to, size, error);
  if (got < 0) error_ = error != 0 ? error : EIO;
  return got;
}

void ListingText::Mark() {
  mark_ = start_ + position_;
  marked_ = true;
}

void ListingText::BackToMark() { SeekTo(mark_); }

void ListingText::Rewind() { SeekTo(0); }

void ListingText::SeekTo(std::uint64_t offset) {
  if (offset >= start_ && offset <= start_ + size_) {
    position_ = static_cast<std::size_t>(offset - start_);
    return;
  }
  if (!Seekable()) return;
  start_ = offset;
  size_ = position_ = 0;
  atEnd_ = false;
  int error = 0;
  const bool moved = file_ != nullptr ? std::fseek(file_, static_cast<long>(offset), SEEK_SET) == 0
                                      : source_->Seek(offset, error);
  if (!moved) {
    error_ = file_ != nullptr && errno != 0 ? errno : error != 0 ? error : EIO;
    atEnd_ = true;
  }
}

int ReadListLine(char* buffer, int size, ListingText& text) {
  bool ended = false;
  return ReadListLine(buffer, size, text, ended);
}

int ReadListLine(char* buffer, int size, ListingText& text, bool& ended) {
  std::string_view line;
  ended = false;
  if (!text.Next(line, ended)) {
    std::memset(buffer, 0, static_cast<std::size_t>(size));
    return -1;
  }
  const std::size_t kept = std::min(line.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, line.data(), kept);
  std::memset(buffer + kept, 0, static_cast<std::size_t>(size) - kept);
  return ReportedLength(line, ended);
}

int TrimBlanks(char* text) {
  std::size_t n = std::strlen(text);
  while (n > 1 && text[n - 1] == ' ') text[--n] = '\0';
  std::size_t lead = 0;
  while (lead < n && text[lead] == ' ') ++lead;
  if (lead > 0) {
    std::memmove(text, text + lead, n - lead + 1);
    n -= lead;
  }
  return static_cast<int>(n);
}

void RemoveCommas(char* text) {
  char* out = text;
  for (const char* in = text; *in != '\0'; ++in)
    if (*in != ',') *out++ = *in;
  *out = '\0';
}

int BlankPrefix(char* line) { return static_cast<int>(PrefixColumn(line, std::strlen(line), line)); }

std::uint32_t DecimalValue(const char* text) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  // A count too large for its 32-bit field (a disk of today's size) is held
  // as the largest value rather than wrapped into a small, wrong one.
  std::uint64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text)
    value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(*text - '0'), kLargestCount);
  const auto held = static_cast<std::uint32_t>(value);
  return negative ? 0u - held : held;
}
