// The listing reader: one tape listing text into one tape of the catalogue.
#include "catalogue_formats/listing_reader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "catalogue/entry_format.h"
#include "catalogue/entry_packing.h"
#include "catalogue/fatal_messages.h"
#include "catalogue/little_endian.h"
#include "catalogue/tables.h"
#include "listing_format/listing_format.h"

namespace {

// The largest byte count a 32-bit field of the catalogue holds.
constexpr std::uint64_t kLargestCount = 0xFFFFFFFFu;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A sum of counts stops at the largest count, as a single count does.
std::uint32_t CappedSum(std::uint32_t a, std::uint32_t b) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{a} + b, kLargestCount));
}

// The length ReadListLine reports: the line end counts as one character.
int ReportedLength(std::string_view line, bool ended) {
  std::size_t n = line.size() + (ended ? 1 : 0);
  return n > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n);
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

// The file size that ends an entry line, looked for after the name columns
// (from `from`) of a line of `length` characters: digits, with or without
// commas, after a blank or after the "M" that ends the time (a 12-character
// size fills its field and touches the time), trailing blanks apart. False
// for any other line, which is a directory's. `start` is where the size
// begins; `value` is its value, a size past 32 bits held as the largest.
struct SizeText {
  std::size_t start;
  std::uint32_t value;
};
inline bool FindSizeEndingLine(const char* line, std::size_t from, std::size_t length, SizeText& size) {
  // Powers of ten up to the largest a 32-bit count needs.
  static constexpr std::uint64_t kPowers[] = {1,       10,       100,       1000,       10000,      100000,
                                              1000000, 10000000, 100000000, 1000000000, 10000000000};
  constexpr std::size_t kPowerCount = sizeof kPowers / sizeof kPowers[0];
  std::size_t end = length;
  while (end > from && line[end - 1] == ' ') --end;
  // Read from the right, each digit by its place; a nonzero digit beyond the
  // places of a 32-bit count makes the size the largest.
  std::size_t start = end, places = 0;
  std::uint64_t value = 0;
  bool beyond = false;
  for (; start > from; --start) {
    const unsigned digit = static_cast<unsigned char>(line[start - 1]) - static_cast<unsigned>('0');
    if (digit < 10) {
      if (places < kPowerCount) value += digit * kPowers[places]; else beyond |= digit != 0;
      ++places;
    } else if (line[start - 1] != ',') {
      break;
    }
  }
  if (places == 0 || start == from || (line[start - 1] != ' ' && line[start - 1] != 'M')) return false;
  size = {start, beyond ? static_cast<std::uint32_t>(kLargestCount)
                        : static_cast<std::uint32_t>(std::min<std::uint64_t>(value, kLargestCount))};
  return true;
}

// The decimal value of the text from `p` to `end`, read as DecimalValue
// reads it.
std::uint32_t ValueIn(const char* p, const char* end) {
  while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  std::uint32_t value = 0;
  for (; p < end && IsDigit(*p); ++p) value = value * 10 + static_cast<std::uint32_t>(*p - '0');
  return negative ? 0u - value : value;
}

// The value at `offset` of a date text of `length` characters, which blanks
// or the end of the line follow; positions past its end read as empty.
inline std::uint32_t FieldAt(const char* date, int length, int offset) {
  if (offset >= length) return 0;
  const char* p = date + offset;
  // The usual case, two digits and then no digit, without the general path.
  if (offset + 2 < length && IsDigit(p[0]) && IsDigit(p[1]) && !IsDigit(p[2]))
    return static_cast<std::uint32_t>((p[0] - '0') * 10 + (p[1] - '0'));
  return ValueIn(p, date + length);
}

// The first place from `from` (below `end`) that is not a blank; `end` when
// there is none. Eight characters at a time over long runs of blanks.
inline std::size_t SkipBlanks(const char* text, std::size_t from, std::size_t end) {
  constexpr std::uint64_t kBlanks = 0x2020202020202020ull;
  while (from + 8 <= end) {
    std::uint64_t word;
    std::memcpy(&word, text + from, 8);
    if (word != kBlanks) break;
    from += 8;
  }
  while (from < end && text[from] == ' ') ++from;
  return from;
}

// The column BlankPrefix returns for a line of `length` characters; with
// `line` writable and `blank` set it also blanks the prefix.
inline std::size_t PrefixColumn(const char* line, std::size_t length, char* blank) {
  std::size_t column = SkipBlanks(line, 0, length);
  for (; column < length && line[column] != '\0'; ++column) {
    const unsigned char c = static_cast<unsigned char>(line[column]);
    if (c == ' ') continue;
    if (c >= 0x21 && c <= 0x7E) break;
    if (blank != nullptr) blank[column] = ' ';
  }
  return column;
}

// The most of an entry line that is read: all that Keldorin writes, whose
// deepest lines pass the 126 characters kept of other lines.
constexpr std::size_t kEntryLineKept = 255;

// One entry line, as read (without its line end), into `fields`. Read in
// place, whole up to kEntryLineKept characters. A line that ends with a size
// is a file, any other a directory: the length of a line tells nothing once
// the date column moves right below level 6.
void ReadEntryLine(std::string_view whole, DirFileFields& fields) {
  const char* line = whole.data();
  const std::size_t kept = std::min(whole.size(), kEntryLineKept);

  fields = DirFileFields{};
  const std::size_t k = PrefixColumn(line, kept, nullptr);
  // At most 63 for a line of kEntryLineKept; PackEntries leaves out what
  // passes kDeepestEntryLevel.
  fields.level = static_cast<std::uint8_t>(k / listing::kTreeStep);
  if (k + listing::kNameWidth <= kept) {
    std::memcpy(fields.name, line + k, listing::kNameWidth);
  } else {
    // A line that ends inside the name leaves the rest of the field blank.
    for (std::size_t i = 0; i < static_cast<std::size_t>(listing::kNameWidth); ++i)
      fields.name[i] = k + i < kept ? line[k + i] : ' ';
  }
  const std::size_t nameEnd = std::min(k + listing::kNameWidth, kept);
  SizeText size{};
  std::size_t end = kept;
  if (FindSizeEndingLine(line, nameEnd, kept, size)) {
    fields.size = size.value;
    end = size.start;
  } else {
    fields.isDir = 1;
  }

  // The date and time: the text between the name and the size without its
  // outer blanks.
  const std::size_t first = SkipBlanks(line, nameEnd, end);
  while (end > first && line[end - 1] == ' ') --end;
  const int length = static_cast<int>(end - first);
  if (length == 0) return;
  const char* date = line + first;
  fields.month = static_cast<std::uint8_t>(FieldAt(date, length, listing::kMonthOffset));
  fields.day = static_cast<std::uint8_t>(FieldAt(date, length, listing::kDayOffset));
  // The whole four-digit year, kept as year - 1900; a year that does not fit
  // the field is stored as 0, which the packer keeps as no date.
  const char* y = date + listing::kYearOffset;
  const std::uint32_t year =
      listing::kYearOffset + 4 < length && IsDigit(y[0]) && IsDigit(y[1]) && IsDigit(y[2]) &&
              IsDigit(y[3]) && !IsDigit(y[4])
          ? static_cast<std::uint32_t>(((y[0] - '0') * 10 + (y[1] - '0')) * 100 + (y[2] - '0') * 10 + (y[3] - '0'))
          : FieldAt(date, length, listing::kYearOffset);
  fields.year = year >= 1900 && year <= 1900 + 255 ? static_cast<std::uint8_t>(year - 1900) : 0;
  fields.hour = static_cast<std::uint8_t>(FieldAt(date, length, listing::kHourOffset));
  fields.minute = static_cast<std::uint8_t>(FieldAt(date, length, listing::kMinuteOffset));
  fields.isAm = listing::kAmPmOffset < length && date[listing::kAmPmOffset] == 'A' ? 1 : 0;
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
  progress.Line(201, tape.label);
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

// A run of one volume's entry lines, as returned by ListingText, and what
// they pack into. Entries deeper than the catalogue holds are left out, and
// so are those below them, which are deeper still; `deep` counts them.
// Packing stops after one entry more than a table holds.
struct EntryRun {
  EntryRun() = default;
  EntryRun(const EntryRun&) = delete;
  EntryRun& operator=(const EntryRun&) = delete;
  ~EntryRun() { std::free(records); }

  std::vector<std::string_view> lines;
  // The packed entries, in a block from malloc that may become the volume's
  // table; null when it could not be had.
  DirFileRecord* records = nullptr;
  std::size_t count = 0;
  DirFileFields last{};  // of the last entry packed
  int deep = 0;
  bool done = false;     // packed; guarded by the crew's lock while it works
};

// Packs the run's lines into a new block of records. No exception leaves it:
// it runs on the crew's threads.
void PackRun(EntryRun& run) {
  std::free(run.records);
  run.count = 0;
  run.deep = 0;
  const std::size_t room = std::min<std::size_t>(run.lines.size(), static_cast<std::size_t>(kMaxEntries) + 1);
  run.records = static_cast<DirFileRecord*>(std::malloc(std::max<std::size_t>(room, 1) * sizeof(DirFileRecord)));
  if (run.records == nullptr) return;
  // Unpacked into a local record, which the compiler may keep at hand.
  DirFileFields fields{};
  for (std::string_view line : run.lines) {
    ReadEntryLine(line, fields);
    if (fields.level > kDeepestEntryLevel) {
      ++run.deep;
      continue;
    }
    PackEntry(fields, run.records[run.count++]);
    run.last = fields;
    if (run.count > static_cast<std::size_t>(kMaxEntries)) break;
  }
}

// A few threads that pack runs while the reader goes on through the file.
// Without threads (or for a short run) a run is packed where it is handed in.
class PackingCrew {
 public:
  PackingCrew() = default;
  ~PackingCrew() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  void Pack(EntryRun& run) {
    if (run.lines.size() >= kShortRun) Start();
    if (threads_.empty() || run.lines.size() < kShortRun) {
      PackRun(run);
      run.done = true;
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(&run);
    }
    wake_.notify_one();
  }

  bool Done(const EntryRun& run) {
    std::lock_guard<std::mutex> lock(mutex_);
    return run.done;
  }

  void Wait(const EntryRun& run) {
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [&run] { return run.done; });
  }

 private:
  // Runs shorter than this are packed at once: a thread is not worth it.
  static constexpr std::size_t kShortRun = 256;
  static constexpr unsigned kMostThreads = 4;

  void Start() {
    if (started_) return;
    started_ = true;
    const unsigned cores = std::thread::hardware_concurrency();
    const unsigned wanted = cores > 1 ? std::min(cores - 1, kMostThreads) : 0;
    try {
      while (threads_.size() < wanted) threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      // As many as could be had; with none, runs are packed in place.
    }
  }

  void Work() {
    for (;;) {
      EntryRun* run = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (queue_.empty()) return;
        run = queue_.front();
        queue_.pop_front();
      }
      PackRun(*run);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        run->done = true;
      }
      finished_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, finished_;
  std::deque<EntryRun*> queue_;
  std::vector<std::thread> threads_;
  bool started_ = false;
  bool stop_ = false;
};

// The volumes of the tape under construction whose entries are being packed.
// The reader hands in each volume's entry lines as it passes them; the
// volumes are completed in their order (table made once at its final size,
// progress lines, the shared entryFields), each once its runs are packed.
class VolumeFiller {
 public:
  VolumeFiller(TapeRecord& tape, Progress& progress, int* leftOut)
      : tape_(tape), progress_(progress), leftOut_(leftOut) {}

  void BeginVolume(int index) {
    const std::size_t next = runBase_ + runs_.size();
    volumes_.push_back({index, next, next});
  }

  void AddLine(std::string_view line) {
    if (open_ == nullptr) {
      open_ = NewRun();
      ++volumes_.back().runEnd;
    }
    open_->lines.push_back(line);
  }

  // The lines handed in so far go to the crew. Called at the end of each
  // volume and before the text fills a buffer again.
  void CloseRun() {
    if (open_ == nullptr) return;
    EntryRun* run = open_;
    open_ = nullptr;
    crew_.Pack(*run);
  }

  // Before the text reuses a buffer: the runs of lines from it must be
  // packed. Those were all handed in by the previous call.
  void BeforeReuse() {
    CloseRun();
    for (; settled_ < settleBefore_; ++settled_) crew_.Wait(*runs_[settled_ - runBase_]);
    settleBefore_ = runBase_ + runs_.size();
  }

  // Completes the volumes whose runs are packed, in order, and at most
  // kMostPending behind the reader; `all` completes every volume handed in.
  // Returns 0, or 157 for a volume of more entries than a table holds.
  int Complete(bool all) {
    while (!volumes_.empty()) {
      const Pending& volume = volumes_.front();
      const bool waitForIt = all || runs_.size() > kMostPending;
      for (std::size_t r = volume.runBegin; r < volume.runEnd; ++r) {
        EntryRun& run = *runs_[r - runBase_];
        if (waitForIt) {
          crew_.Wait(run);
        } else if (!crew_.Done(run)) {
          return 0;
        }
      }
      if (int id = CompleteVolume(volume); id != 0) return id;
      for (std::size_t r = volume.runBegin; r < volume.runEnd; ++r) Recycle();
      volumes_.pop_front();
    }
    return 0;
  }

 private:
  struct Pending {
    int index;
    std::size_t runBegin, runEnd;  // its runs, numbered from the first handed in
  };
  // Runs handed in and not yet completed, beyond which the reader waits.
  static constexpr std::size_t kMostPending = 32;

  EntryRun* NewRun() {
    std::unique_ptr<EntryRun> run;
    if (!spare_.empty()) {
      run = std::move(spare_.back());
      spare_.pop_back();
      run->lines.clear();
      run->done = false;
    } else {
      run = std::make_unique<EntryRun>();
    }
    runs_.push_back(std::move(run));
    return runs_.back().get();
  }

  void Recycle() {
    std::free(runs_.front()->records);
    runs_.front()->records = nullptr;
    spare_.push_back(std::move(runs_.front()));
    runs_.pop_front();
    ++runBase_;
    settled_ = std::max(settled_, runBase_);
  }

  int CompleteVolume(const Pending& pending) {
    VolumeRecord* volumes = tape_.volumes;
    VolumeRecord& volume = volumes[pending.index];
    std::size_t count = 0;
    for (std::size_t r = pending.runBegin; r < pending.runEnd; ++r) {
      const EntryRun& run = *runs_[r - runBase_];
      // A block the packing could not have is a failed allocation.
      if (run.records == nullptr) FatalError(kMsgEntryTableOpen);
      count += run.count;
      deep_ += run.deep;
    }
    if (leftOut_ != nullptr) *leftOut_ = deep_;
    // Packing stops one past the largest table, and so does the count shown.
    count = std::min(count, static_cast<std::size_t>(kMaxEntries) + 1);
    progress_.Line(202, volume.title);
    progress_.Line(203, std::to_string(count) + " Files and Directories loading");
    if (pending.runEnd - pending.runBegin == 1) {
      // The usual volume, packed in one run: its block becomes the table.
      EntryRun& run = *runs_[pending.runBegin - runBase_];
      if (!AdoptEntryTable(volume, run.records, static_cast<int>(count))) return kMsgTooManyEntries;
      run.records = nullptr;
      if (count > 0) entryFields = run.last;
    } else {
      if (!CreateEntryTable(volume, static_cast<int>(count))) return kMsgTooManyEntries;
      DirFileRecord* next = volume.entries;
      for (std::size_t r = pending.runBegin; r < pending.runEnd; ++r) {
        const EntryRun& run = *runs_[r - runBase_];
        if (run.count == 0) continue;
        std::memcpy(next, run.records, run.count * sizeof(DirFileRecord));
        next += run.count;
        // The shared entryFields ends up with the last entry, as after any reader.
        entryFields = run.last;
      }
    }
    volume.entryCount = static_cast<std::uint16_t>(count);
    return 0;
  }

  TapeRecord& tape_;
  Progress& progress_;
  int* leftOut_;
  int deep_ = 0;
  std::deque<std::unique_ptr<EntryRun>> runs_;  // handed in, not yet completed
  std::vector<std::unique_ptr<EntryRun>> spare_;
  // Declared after the runs, so that its threads end before the runs go.
  PackingCrew crew_;
  std::size_t runBase_ = 0;       // the number of runs_.front()
  std::size_t settled_ = 0;       // runs known to be packed: all below this
  std::size_t settleBefore_ = 0;  // runs handed in by the last BeforeReuse
  EntryRun* open_ = nullptr;      // the run lines are added to
  std::deque<Pending> volumes_;
};

// The entry lines from the current place up to an empty line or the end go
// to `filler` (root lines are not entries). Leaves the mark after the last
// entry line (at the start when there is none): reading goes on from there.
void HandInEntries(ListingText& text, VolumeFiller& filler) {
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

}  // namespace

ListingText::ListingText(std::string_view text)
    : data_(text.data()), size_(text.size()), atEnd_(true) {}

ListingText::ListingText(std::FILE* file, std::size_t window)
    : file_(file), windowSize_(std::max<std::size_t>(window, 1)) {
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
    if (file_ != nullptr && rest >= windowSize_) return NextLongLine(line, ended);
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
  if (atEnd_ || file_ == nullptr) return false;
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
  const std::size_t got = std::fread(next.data() + size_, 1, windowSize_ - size_, file_);
  size_ += got;
  if (got > 0) return true;
  atEnd_ = true;
  if (std::ferror(file_)) error_ = errno != 0 ? errno : EIO;
  return false;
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
  if (file_ == nullptr) return;
  start_ = offset;
  size_ = position_ = 0;
  atEnd_ = false;
  if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) {
    error_ = errno != 0 ? errno : EIO;
    atEnd_ = true;
  }
}

int ReadListLine(char* buffer, int size, ListingText& text) {
  std::string_view line;
  bool ended = false;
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

int ReadListing(ListingText& text, TapeRecord& tape, Progress& progress, int* leftOut) {
  if (leftOut != nullptr) *leftOut = 0;
  // The entry lines are packed by other threads while the text goes on;
  // before the text reuses a buffer, the lines from it are packed.
  VolumeFiller filler(tape, progress, leftOut);
  struct Hook {
    ListingText& text;
    ~Hook() { text.SetBeforeReuse(nullptr); }
  } hook{text};
  text.SetBeforeReuse([&filler] { filler.BeforeReuse(); });

  char line[kListLineSize];
  int volumeIndex = 0;
  while (ReadListLine(line, kListLineSize, text) >= 0) {
    if (!Contains(line, listing::kVolumeLabelKey)) continue;
    if (!GrowVolumeTable(tape, 1)) {
      const int id = filler.Complete(true);
      return id != 0 ? id : kMsgTooManyVolumes;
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
    HandInEntries(text, filler);
    if (volumeIndex == 0) ReadTotals(text, tape);
    text.BackToMark();
    if (const int id = filler.Complete(false); id != 0) return id;
    ++volumeIndex;
  }
  if (const int id = filler.Complete(true); id != 0) return id;
  return text.error() != 0 ? kListingReadFailed : 0;
}

int ImportListing(ListingText& text, Progress& progress, int* leftOut) {
  if (leftOut != nullptr) *leftOut = 0;
  if (!IsTapeListing(text)) return text.error() != 0 ? kListingReadFailed : kMsgNotAListing;
  TapeRecord* tape = BeginTape();
  if (!tape) return kMsgTooManyTapes;
  if (int id = ReadListing(text, *tape, progress, leftOut); id != 0) {
    AbandonTape();
    return id;
  }
  CommitTape();
  return 0;
}

int ImportListing(std::string_view listing, Progress& progress) {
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
