// The listing reader: one tape listing text into one tape of the catalogue.
// Here the volume's header lines, the tape's totals and the import; the
// text's lines are in listing_text.cpp, the entry lines in
// listing_entries.cpp and their packing on other threads in
// listing_packing.cpp.
#include "catalogue_formats/listing_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

#include "catalogue/tables.h"
#include "catalogue_formats/listing_entries.h"
#include "catalogue_formats/listing_lines.h"
#include "catalogue_formats/listing_packing.h"
#include "listing_format/listing_format.h"

namespace {

using listing_reading::kEntryLineKept;
using listing_reading::kLargestCount;
using listing_reading::LineAt;
using listing_reading::ReportedLength;
using listing_reading::VolumeFiller;

// A sum of counts stops at the largest count, as a single count does.
std::uint32_t CappedSum(std::uint32_t a, std::uint32_t b) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{a} + b, kLargestCount));
}

// Copies at most `count` characters of `source` (stopping at its end) into
// the text field `field` of `width` bytes, zero-padding the rest; at most
// width - 1 characters are kept.
void CopyText(char* field, std::size_t width, const char* source, std::size_t count) {
  std::size_t n = 0;
  count = std::min(count, width - 1);
  while (n < count && source[n] != '\0') {
    field[n] = source[n];
    ++n;
  }
  std::memset(field + n, 0, width - n);
}

// Trimmed and comma-free value of `text`, cut first to `cut` characters.
std::uint32_t NumberText(const char* text, std::size_t cut) {
  char number[listing::kMaxLineText + 1] = {};
  std::strncpy(number, text, std::min(cut, sizeof number - 1));
  if (TrimBlanks(number) > 0) RemoveCommas(number);
  return DecimalValue(number);
}

// The keys are string literals, so their data ends with a terminator.
bool Contains(const char* line, std::string_view key) {
  return std::strstr(line, key.data()) != nullptr;
}

// The volume line: the volume's size and number, and for the first volume
// the tape's label.
void ReadVolumeLine(char* line, bool first, TapeRecord& tape, VolumeRecord& volume,
                    Progress& progress) {
  const char* lastColon = std::strrchr(line, ':');
  const std::uint32_t size = NumberText(lastColon + 1, listing::kMaxLineText);
  volume.size = CappedSum(volume.size, size);
  tape.bytesTotal = CappedSum(tape.bytesTotal, size);

  const char* hash = std::strrchr(line, '#');
  volume.number = hash ? static_cast<std::int16_t>(DecimalValue(hash + 1)) : 0;

  if (!first) return;
  if (char* sizeKey = std::strstr(line, listing::kVolumeSizeKey.data())) *sizeKey = '\0';
  // Nothing is left of the label when the size comes first.
  char* colon = std::strchr(line, ':');
  char* label = colon ? colon + 1 : line + std::strlen(line);
  TrimBlanks(label);
  CopyText(tape.label, sizeof tape.label, label, listing::kLabelWidth);
  progress.Line(kProgressTape, tape.label);
}

// The created line: date, time and version, taken by column.
void ReadCreatedLine(const char* line, VolumeRecord& volume) {
  char date[listing::kCreatedDateKept + 1] = {};
  std::memcpy(date, line + listing::kCreatedDateColumn, listing::kCreatedKeptHead);
  std::memcpy(date + listing::kCreatedKeptHead,
              line + listing::kCreatedDateColumn + listing::kCreatedYearTail, 2);
  CopyText(volume.createdDate, sizeof volume.createdDate, date, listing::kCreatedDateKept);
  CopyText(volume.createdTime, sizeof volume.createdTime, line + listing::kCreatedTimeColumn,
           listing::kCreatedTimeWidth);
  CopyText(volume.version, sizeof volume.version, line + listing::kVersionColumn,
           listing::kVersionWidth);
}

void ReadTitleLine(char* line, VolumeRecord& volume) {
  char* colon = std::strchr(line, ':');
  char* title = colon ? colon + 1 : line + std::strlen(line);
  TrimBlanks(title);
  CopyText(volume.title, sizeof volume.title, title, listing::kTitleWidth);
}

// After the first volume: the tape's totals, up to the "Bytes used:" line.
void ReadTotals(ListingText& text, TapeRecord& tape) {
  char line[kListLineSize];
  while (ReadListLine(line, kListLineSize, text) >= 0) {
    if (Contains(line, listing::kBytesAvailableKey))
      tape.bytesFree = NumberText(std::strchr(line, ':') + 1, 16);
    if (Contains(line, listing::kBytesUsedKey)) {
      tape.bytesUsed = NumberText(std::strchr(line, ':') + 1, 22);
      return;
    }
  }
}

// Of a large text in memory: where each empty line (one that ends a
// volume's entry lines) begins, found before the volumes are read, on as
// many threads as may pack: the reading thread then need not look at the
// lines of the entries at all.
class EmptyLines {
 public:
  // Of a text that needs no threads, or with none to pack: none found, the
  // lines looked at instead.
  static constexpr std::size_t kLeastText = std::size_t{1} << 16;

  explicit EmptyLines(std::string_view text) : text_(text) {
    if (text.size() < kLeastText || listing_reading::PackingThreads() == 0) return;
    found_ = true;
    const std::size_t parts = std::size_t{1} + listing_reading::PackingThreads();
    std::vector<std::vector<std::size_t>> starts(parts);
    std::vector<std::thread> threads;
    for (std::size_t p = 1; p < parts; ++p) {
      try {
        threads.emplace_back([this, &starts, p, parts] { Find(p, parts, starts[p]); });
      } catch (const std::system_error&) {
        Find(p, parts, starts[p]);  // no thread to be had: here
      }
    }
    Find(0, parts, starts[0]);
    for (std::thread& thread : threads) thread.join();
    for (const std::vector<std::size_t>& part : starts) starts_.insert(starts_.end(), part.begin(), part.end());
  }

  bool found() const { return found_; }
  // The first empty line that begins at `from` or after; the text's size when none does.
  std::size_t After(std::size_t from) const {
    const auto at = std::lower_bound(starts_.begin(), starts_.end(), from);
    return at == starts_.end() ? text_.size() : *at;
  }

 private:
  // The empty lines that begin in part `part` of `parts`: after a line
  // end there (or at the start of the text), a line of nothing or a lone CR.
  void Find(std::size_t part, std::size_t parts, std::vector<std::size_t>& into) const {
    const std::size_t size = text_.size(), first = size / parts * part;
    const std::size_t last = part + 1 == parts ? size : size / parts * (part + 1);
    const char* const data = text_.data();
    auto empty = [&](std::size_t at) {
      return at < size && (data[at] == '\n' || (data[at] == '\r' && at + 1 < size && data[at + 1] == '\n'));
    };
    if (first == 0 && empty(0)) into.push_back(0);
    for (std::size_t at = first; at < last;) {
      const void* lf = std::memchr(data + at, '\n', last - at);
      if (lf == nullptr) break;
      at = static_cast<std::size_t>(static_cast<const char*>(lf) - data) + 1;
      if (empty(at)) into.push_back(at);
    }
  }

  std::string_view text_;
  std::vector<std::size_t> starts_;
  bool found_ = false;
};

// The line of `rest` that ends at `end` (after its line end), as Next
// returns it; `begin` is where it begins.
std::string_view LineBefore(std::string_view rest, std::size_t end, std::size_t& begin) {
  const void* lf = end >= 2 ? ::memrchr(rest.data(), '\n', end - 1) : nullptr;
  begin = lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - rest.data()) + 1 : 0;
  std::size_t length = end - begin;
  if (length > 0 && rest[end - 1] == '\n') {
    --length;
    if (length > 0 && rest[begin + length - 1] == '\r') --length;
  }
  return rest.substr(begin, length);
}

// Of text in memory: HandInEntries without a look at each line but for its
// end, the lines going to the crew as one block, to be split there. With
// the empty lines found beforehand, not even that.
void HandInBlock(ListingText& text, VolumeFiller& filler, const EmptyLines& emptyLines) {
  const std::string_view rest = text.Rest();
  std::size_t at = 0;       // the next line
  std::size_t mark = 0;     // after the last entry line
  std::size_t entries = rest.size();  // where the entry lines end
  if (emptyLines.found()) {
    const std::uint64_t base = text.position();
    entries = emptyLines.After(base) - base;
    at = entries;
    if (entries < rest.size()) {
      // Past the empty line.
      at += rest[entries] == '\n' ? 1 : 2;
    } else if (std::size_t begin = 0;
               !rest.empty() && rest.back() != '\n' && LineBefore(rest, rest.size(), begin).size() == 1) {
      // A last line of one character and no line end ends the entries too.
      entries = begin;
    }
    // The mark goes after the last line that is no root line.
    for (std::size_t end = entries; end > 0;) {
      std::size_t begin = 0;
      const std::string_view line = LineBefore(rest, end, begin);
      if (line.empty() || line.front() != listing::kRootMark) {
        mark = end;
        break;
      }
      end = begin;
    }
  }
  while (!emptyLines.found() && at < rest.size()) {
    std::size_t next = 0;
    bool ended = false;
    const std::string_view line = LineAt(rest, at, next, ended);
    if (ReportedLength(line, ended) == 1) {
      entries = at;
      at = next;
      break;
    }
    if (line.empty() || line.front() != listing::kRootMark) mark = next;
    at = next;
  }
  // Root lines alone are no entries: no run, as line by line.
  if (mark > 0) filler.AddBlock(rest.substr(0, entries));
  text.Skip(mark);
  text.Mark();
  text.Skip(at - mark);
}

// The entry lines from the current place up to an empty line or the end go
// to `filler` (root lines are not entries). Leaves the mark after the last
// entry line (at the start when there is none): reading goes on from there.
void HandInEntries(ListingText& text, VolumeFiller& filler, const EmptyLines& emptyLines) {
  // Without threads to pack, a block would be looked at twice.
  if (text.InMemory() && listing_reading::PackingThreads() > 0) {
    HandInBlock(text, filler, emptyLines);
    return;
  }
  text.Mark();
  std::string_view line;
  bool ended = false;
  while (text.Next(line, ended) && ReportedLength(line, ended) != 1) {
    if (!line.empty() && line.front() == listing::kRootMark) continue;
    filler.AddLine(line.substr(0, kEntryLineKept));
    text.Mark();
  }
  filler.CloseRun();
}

// The volumes from the current place on, their entry lines handed to `filler`.
ReadStatus ReadVolumes(ListingText& text, TapeRecord& tape, Progress& progress, VolumeFiller& filler) {
  const EmptyLines emptyLines(text.InMemory() ? text.Whole() : std::string_view());
  char line[kListLineSize];
  int volumeIndex = 0;
  // The totals close every whole listing; this volume's (or, before the
  // first volume, any) have been seen.
  bool totalsSeen = false;
  bool lastEnded = true;  // the last line passed had its line end
  bool ended = false;
  while (ReadListLine(line, kListLineSize, text, ended) >= 0) {
    lastEnded = ended;
    if (!Contains(line, listing::kVolumeLabelKey)) {
      // A totals line without its line end may have lost digits.
      if (ended && Contains(line, listing::kBytesUsedKey)) totalsSeen = true;
      continue;
    }
    totalsSeen = false;
    if (!GrowVolumeTable(tape, 1)) {
      const ReadStatus status = filler.Complete(true);
      return status != ReadStatus::kRead ? status : ReadStatus::kTooManyVolumes;
    }
    ++tape.volumeCount;
    VolumeRecord* volumes = tape.volumes;
    VolumeRecord& volume = volumes[volumeIndex];
    ReadVolumeLine(line, volumeIndex == 0, tape, volume, progress);
    // A file that ends inside the header leaves the missing lines empty.
    ReadListLine(line, kListLineSize, text);
    ReadCreatedLine(line, volume);
    ReadListLine(line, kListLineSize, text);
    ReadTitleLine(line, volume);

    // Every entry line is read once and packed aside; the volume's own table
    // is then made once at its final size.
    filler.BeginVolume(volumeIndex);
    HandInEntries(text, filler, emptyLines);
    if (volumeIndex == 0) ReadTotals(text, tape);
    text.BackToMark();
    if (const ReadStatus status = filler.Complete(false); status != ReadStatus::kRead) return status;
    ++volumeIndex;
  }
  if (const ReadStatus status = filler.Complete(true); status != ReadStatus::kRead) return status;
  if (text.error() != 0) return ReadStatus::kReadFailed;
  // Every writer ends each line, the last one too: a file that stops inside
  // a line was cut there, even after the totals of an earlier volume.
  return totalsSeen && lastEnded ? ReadStatus::kRead : ReadStatus::kCutShort;
}

}  // namespace

bool IsTapeListing(ListingText& text) {
  char line[kListLineSize];
  ReadListLine(line, kListLineSize, text);
  if (ReadListLine(line, kListLineSize, text) < 0) return false;
  return Contains(line, listing::kVersionKey);
}

bool IsTapeListing(std::string_view listing) {
  ListingText text(listing);
  return IsTapeListing(text);
}

ReadResult ReadListing(ListingText& text, TapeRecord& tape, Progress& progress) {
  // The entry lines are packed by other threads while the text goes on;
  // before the text reuses a buffer, the lines from it are packed.
  VolumeFiller filler(tape, progress);
  struct Hook {
    ListingText& text;
    ~Hook() { text.SetBeforeReuse(nullptr); }
  } hook{text};
  text.SetBeforeReuse([&filler] { filler.BeforeReuse(); });

  ReadResult result = ReadResultOf(ReadVolumes(text, tape, progress, filler));
  result.leftOut = filler.leftOut();
  return result;
}

ReadResult ImportListing(ListingText& text, Progress& progress) {
  if (!IsTapeListing(text)) {
    return ReadResultOf(text.error() != 0 ? ReadStatus::kReadFailed : ReadStatus::kNotAListing);
  }
  TapeRecord* tape = BeginTape();
  if (!tape) return ReadResultOf(ReadStatus::kTooManyTapes);
  ReadResult result = ReadListing(text, *tape, progress);
  if (!result.read()) {
    AbandonTape();
    return result;
  }
  CommitTape();
  result.tapesAdded = 1;
  return result;
}

ReadResult ImportListing(std::string_view listing, Progress& progress) {
  ListingText text(listing);
  return ImportListing(text, progress);
}

std::FILE* OpenListingFile(const std::string& path, std::string& error) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    error = std::strerror(EISDIR);
    return nullptr;
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) error = std::strerror(errno != 0 ? errno : ENOENT);
  return file;
}
