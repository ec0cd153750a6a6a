// A buffered, seekable byte reader over the scratch file that holds tape.exe's
// output for one volume. Plain C++: the stream comes from the caller.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace keldorin {

class ScratchFile {
 public:
  // Reads `file` from its current position. The file stays the caller's.
  explicit ScratchFile(std::FILE* file);

  // The next byte, or -1 at the end of the file (or when reading fails).
  int Get() {
    if (index_ == length_ && !Refill()) return -1;
    return static_cast<unsigned char>(buffer_[index_++]);
  }

  // Position of the next byte Get returns.
  std::int64_t Position() const { return bufferStart_ + static_cast<std::int64_t>(index_); }

  // Moves to `position`; false when the file cannot be positioned there.
  bool Seek(std::int64_t position);

 private:
  bool Refill();

  std::FILE* file_;
  std::vector<char> buffer_;
  std::int64_t bufferStart_ = 0;  // file position of buffer_[0]
  std::size_t length_ = 0;        // bytes held
  std::size_t index_ = 0;         // next byte to hand out
};

}  // namespace keldorin
