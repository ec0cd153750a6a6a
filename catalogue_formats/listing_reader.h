// The listing reader: turns the text of one tape listing (either form, see
// listing_format/listing_format.h) into one tape of the catalogue, with
// its volumes and their packed entries. No window: progress goes through a
// Progress, the outcome comes back as a ReadResult.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/records.h"
#include "catalogue/progress.h"
#include "catalogue_formats/read_result.h"

// A listing read line by line, from text in memory or from an open file,
// with the place reached in it. Lines end with LF or CR LF; the last line
// may lack its line end. A file is read through a window of two buffers
// used in turn, so that even the largest listing costs little memory and a
// line just read stays where it is while the next buffer fills; of a line
// longer than the window only its first kLongLineKept characters are kept
// (no reader looks further), so that a file without line ends cannot take
// all the memory.
class ListingText {
 public:
  explicit ListingText(std::string_view text);
  // Reads `file`, opened for reading in binary mode at its start, through
  // buffers of `window` bytes (tests pass small ones); does not close it.
  static constexpr std::size_t kWindowSize = std::size_t{1} << 20;
  static constexpr std::size_t kLongLineKept = 4096;
  explicit ListingText(std::FILE* file, std::size_t window = kWindowSize);
  // Where the bytes come from otherwise, read straight into the buffers
  // without a stream's own buffer between. Read fills `to` with at most
  // `size` bytes and returns their count, 0 at the end, or -1 with `error`
  // set; Seek goes to `offset` from the start, or returns false with `error`
  // set.
  class Source {
   public:
    virtual ~Source() = default;
    virtual std::ptrdiff_t Read(char* to, std::size_t size, int& error) = 0;
    virtual bool Seek(std::uint64_t offset, int& error) = 0;
  };
  // Reads `source`, at its start, through buffers of `window` bytes.
  explicit ListingText(Source& source, std::size_t window = kWindowSize);

  ListingText(const ListingText&) = delete;
  ListingText& operator=(const ListingText&) = delete;

  // The next line without its line end; false at the end (or on a read
  // error). `ended` tells whether a line end followed it. The line's
  // characters stay in place until `beforeReuse` (below) has been called
  // twice after it was returned; of text in memory, for as long as the text.
  bool Next(std::string_view& line, bool& ended);

  // Notes the place of the next line, to come back to with BackToMark.
  void Mark();
  void BackToMark();
  // Back to the start of the text.
  void Rewind();

  // Whether the text is all in memory: then Rest is the text from the next
  // line on, valid for as long as the text, and Skip moves past the first
  // `bytes` of it (whole lines, as Next would).
  bool InMemory() const { return !Seekable(); }
  std::string_view Rest() const { return {data_ + position_, size_ - position_}; }
  std::string_view Whole() const { return {data_, size_}; }
  void Skip(std::size_t bytes) { position_ += std::min(bytes, size_ - position_); }

  // Called (when set) before a buffer is filled again, so that whoever still
  // reads lines returned from it can finish first. Null to stop.
  void SetBeforeReuse(std::function<void()> beforeReuse) { beforeReuse_ = std::move(beforeReuse); }

  // A read error of the file: its errno, else 0.
  int error() const { return error_; }

  // The offset of the next line in the text.
  std::uint64_t position() const { return start_ + position_; }

 private:
  bool Refill();
  bool NextLongLine(std::string_view& line, bool& ended);
  void SeekTo(std::uint64_t offset);
  void BeforeReuse() {
    if (beforeReuse_) beforeReuse_();
  }

  // Reads into `to` at most `size` bytes: the count, 0 at the end, or -1
  // with error_ set.
  std::ptrdiff_t ReadInto(char* to, std::size_t size);
  bool Seekable() const { return file_ != nullptr || source_ != nullptr; }

  std::FILE* file_ = nullptr;
  Source* source_ = nullptr;
  std::size_t windowSize_ = 0;
  std::vector<char> windows_[2];  // a file's buffers; unused for text in memory
  int current_ = 0;               // the buffer data_ points into
  std::string longLines_[2];      // the kept starts of lines longer than the window, in turn
  int currentLong_ = 0;
  std::function<void()> beforeReuse_;
  const char* data_ = nullptr;
  std::size_t size_ = 0;        // bytes of data_ at hand
  std::size_t position_ = 0;    // of the next line within data_
  std::uint64_t start_ = 0;     // offset of data_[0] in the file
  std::uint64_t mark_ = 0;
  bool marked_ = false;
  bool atEnd_ = false;          // nothing more to read into the window
  int error_ = 0;
};

// The line buffer of the reader: kMaxLineText characters and a terminator.
inline constexpr int kListLineSize = 127;

// Zero-fills all `size` bytes of `buffer`, then reads the next line of
// `text`. Returns -1 at the end of the text; otherwise the length of the
// whole line with its line end counted as one character (so an empty line
// gives 1, and a last line without a line end gives its bare length). The
// line end is removed and the text cut to size - 1 characters.
int ReadListLine(char* buffer, int size, ListingText& text);
// The same, telling in `ended` whether a line end followed the line.
int ReadListLine(char* buffer, int size, ListingText& text, bool& ended);

// Removes trailing and then leading blanks (0x20 only) in place; returns the
// new length.
int TrimBlanks(char* text);

// Deletes every "," in place.
void RemoveCommas(char* text);

// From column 0, replaces by a blank every blank, control character and box
// character of the tree, stopping at the first other character (printable
// ASCII or a code page letter) or at the end; returns that column.
int BlankPrefix(char* line);

// The decimal value of `text`: leading blanks skipped, an optional sign,
// digits up to the first non-digit; 0 without digits. A value past 32 bits
// is held as 4,294,967,295; a negative one wraps.
std::uint32_t DecimalValue(const char* text);

// True when the second line of the text contains "KELDORIN VERSION". Reads
// the first two lines.
bool IsTapeListing(ListingText& text);
bool IsTapeListing(std::string_view listing);

// The deepest level an entry holds; entry lines deeper than that are left
// out of their volume.
inline constexpr int kDeepestEntryLevel = 31;

// The most threads a listing read packs its entry lines on besides its own:
// at the start one fewer than the processors this process may run on, and
// at most 8. A program that reads several listings at once, one per
// processor, sets 0: then every line is packed by the reading thread.
void SetListingPackingThreads(unsigned most);

// Reads the volumes of the listing from the third line on into `tape`, which
// must be zero-filled and is the tape under construction for
// GrowVolumeTable. The status is kRead, or the limit it would pass
// (kTooManyVolumes for a 257th volume, kTooManyEntries for a volume of more
// than 3,850 entries), kCutShort when no whole "Bytes used:" line (one with
// its line end) follows the last volume line (or stands anywhere, in a
// listing of no volume), or when the last line lacks its line end: every
// writer puts the totals last and ends every line, so such a listing stopped
// being written, or was cut, before its end; or
// kReadFailed. Then `tape` may hold part of the file
// and the caller releases it with ReleaseTapeTables. `leftOut` is the number
// of entry lines deeper than kDeepestEntryLevel.
ReadResult ReadListing(ListingText& text, TapeRecord& tape, Progress& progress);

// Adds the listing (read from its start) to the end of the catalogue as one
// new tape (tapesAdded 1). Otherwise the status says why nothing was added:
// kNotAListing, kTooManyTapes for a 257th tape, kTooManyVolumes,
// kTooManyEntries or kCutShort as ReadListing, kReadFailed. `leftOut` as for ReadListing.
ReadResult ImportListing(ListingText& text, Progress& progress);
ReadResult ImportListing(std::string_view listing, Progress& progress);

// Opens the listing file at `path` for reading only (so that a listing on a
// read-only medium opens). On failure returns null and sets `error` to the
// reason.
std::FILE* OpenListingFile(const std::string& path, std::string& error);
