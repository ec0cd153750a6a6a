// The scratch file reader: blocks of the file, and seeks that stay inside the
// block held cost nothing, since the printer mostly jumps a little forward.
#include "tape_listing_tool/scratch_file.h"

namespace keldorin {
namespace {
constexpr std::size_t kBlock = 16 * 1024;
}

ScratchFile::ScratchFile(std::FILE* file) : file_(file), buffer_(kBlock) {
  long start = std::ftell(file_);
  bufferStart_ = start < 0 ? 0 : start;
}

bool ScratchFile::Refill() {
  bufferStart_ += static_cast<std::int64_t>(length_);
  index_ = 0;
  length_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
  return length_ > 0;
}

bool ScratchFile::Seek(std::int64_t position) {
  if (position < 0) return false;
  if (position >= bufferStart_ && position <= bufferStart_ + static_cast<std::int64_t>(length_)) {
    index_ = static_cast<std::size_t>(position - bufferStart_);
    return true;
  }
  std::clearerr(file_);
  if (std::fseek(file_, static_cast<long>(position), SEEK_SET) != 0) return false;
  bufferStart_ = position;
  length_ = 0;
  index_ = 0;
  return true;
}

}  // namespace keldorin
