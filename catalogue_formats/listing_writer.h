// The listing writer: one tape of the catalogue as a tape listing in the
// Zendril form (listing_format/listing_format.h), with CR LF line ends.
// No window: progress goes through a Progress, the caller owns the stream.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/records.h"
#include "catalogue/progress.h"

// The text of one volume as it is built: lines with CR LF in a buffer that
// only grows, so that the entry lines are written in place and reach the
// stream in one large write.
class VolumeText {
 public:
  void Clear() { used_ = 0; }
  // Adds `line` and CR LF.
  void PutLine(std::string_view line);
  // At least `size` bytes to write into at the end; Commit(n) keeps n of them.
  char* Room(std::size_t size);
  void Commit(std::size_t n) { used_ += n; }
  std::string_view text() const { return std::string_view(buffer_.data(), used_); }

 private:
  std::vector<char> buffer_;
  std::size_t used_ = 0;
};

// Writes `line` followed by CR LF. Every line of a listing goes through it.
void WriteListLine(std::string_view line, VolumeText& text);

// The 10-character date of the created line from a volume's 8-character
// createdDate: month, separator, day, separator, the century, the two-digit
// year. The century is "19" for the years 50 to 99 and "20" for 00 to 49.
std::string CreatedDateText(const char* createdDate);

// The entry line of `fields` into `line` (room for kEntryLineSize
// characters); returns its length. The name stands at 4 * level; a dated
// entry gets its date and time at column 44, or right after the name when the
// name reaches past 44 (levels above 8); a file also gets its size, after
// blanks in place of the date and time when it has none.
inline constexpr int kEntryLineSize = 4 * 31 + 12 + 20 + 12;
int EntryLine(const DirFileFields& fields, char* line);

// Writes `value` in decimal with the separators InsertThousands gives it
// (before the last three and the last six digits only) so that it ends just
// before `end`; returns the number of characters written (at most 12). The
// entry lines use it, one size per line, without the copying.
int PutThousandsBefore(std::uint32_t value, char* end);

// Writes every volume of `tape`, in table order, and flushes. Returns false
// when the stream failed (the listing is then incomplete). A large tape's
// volumes are formatted on a few other threads, a few volumes ahead of the
// one being written.
bool WriteListing(const TapeRecord& tape, std::ostream& out, Progress& progress);
