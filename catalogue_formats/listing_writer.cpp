// The listing writer: a tape as a listing in the Zendril form.
#include "catalogue_formats/listing_writer.h"

#include <algorithm>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "catalogue/entry_packing.h"
#include "catalogue/tables.h"
#include "catalogue/thousands.h"
#include "listing_format/listing_format.h"

namespace {

// A text field up to its terminator, never past its width.
std::string_view TextOf(const char* field, std::size_t width) {
  std::size_t n = 0;
  while (n < width && field[n] != '\0') ++n;
  return std::string_view(field, n);
}

// Two decimal digits of a value below 100.
char* TwoDigits(char* out, unsigned value) {
  out[0] = static_cast<char>('0' + value / 10 % 10);
  out[1] = static_cast<char>('0' + value % 10);
  return out + 2;
}

// The decimal digits of `value` with thousands separators, terminated.
void SizeText(std::uint32_t value, char* text) {
  char digits[11];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
  text[n] = '\0';
  InsertThousands(text);
}

// The text of `volume` into `text`, every line through WriteListLine; the
// entries are unpacked into `fields`, which ends with the last of them.
void FormatVolume(const TapeRecord& tape, const VolumeRecord& volume, VolumeText& text,
                  DirFileFields& fields) {
  text.Clear();
  WriteListLine(listing::kDashLine, text);
  WriteListLine(listing::kVersionDashLine, text);
  WriteListLine(listing::kDashLine, text);

  char line[256];
  char size[16];
  SizeText(volume.size, size);
  int n = std::snprintf(line, sizeof line, "Volume #%3i    Volume label: %-18.18sVolume size: %s",
                        static_cast<int>(volume.number), tape.label, size);
  WriteListLine(std::string_view(line, static_cast<std::size_t>(n)), text);
  // Padded to their widths: the import reads this line by column.
  const std::string date = CreatedDateText(volume.createdDate);
  n = std::snprintf(line, sizeof line, "Created on %-10s at %-8.8s   Ver: %.12s", date.c_str(),
                    volume.createdTime, volume.version);
  WriteListLine(std::string_view(line, static_cast<std::size_t>(n)), text);
  WriteListLine(std::string(listing::kTitlePrefix) + std::string(TextOf(volume.title, sizeof volume.title - 1)),
                text);
  WriteListLine(listing::kZendrilRootLine, text);

  // The entry lines are written in place, each through the same line end.
  const DirFileRecord* entries = volume.entries;
  char* out = text.Room(static_cast<std::size_t>(volume.entryCount) * (kEntryLineSize + 2));
  std::size_t used = 0;
  for (int i = 0; i < volume.entryCount; ++i) {
    UnpackEntry(entries[i], fields);
    used += static_cast<std::size_t>(EntryLine(fields, out + used));
    out[used++] = '\r';
    out[used++] = '\n';
  }
  text.Commit(used);
  WriteListLine("", text);

  WriteListLine(listing::kDashLine, text);
  SizeText(tape.bytesFree, size);
  WriteListLine(std::string(listing::kBytesAvailablePrefix) + size, text);
  SizeText(tape.bytesUsed, size);
  WriteListLine(std::string(listing::kBytesUsedPrefix) + size, text);
  WriteListLine(listing::kDashLine, text);
}

// The volumes of a tape formatted in order, by a few threads at most kSlots
// volumes ahead of the one being written; without threads, each where it is
// asked for.
class VolumeFormatter {
 public:
  explicit VolumeFormatter(const TapeRecord& tape) : tape_(tape), volumes_(tape.volumes) {
    std::size_t entries = 0;
    for (int v = 0; v < tape.volumeCount; ++v) entries += volumes_[v].entryCount;
    const unsigned cores = std::thread::hardware_concurrency();
    const unsigned wanted = entries >= kThreadedEntries && cores > 1 ? std::min(cores - 1, kMostThreads) : 0;
    slots_.resize(wanted > 0 ? kSlots : 1);
    try {
      while (threads_.size() < wanted) threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      // As many as could be had; with none, each volume is formatted when asked for.
    }
  }

  ~VolumeFormatter() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  // The text of volume `v`, asked for in order; `fields` gets its last
  // entry when it has one.
  std::string_view Text(int v, DirFileFields& fields) {
    Slot& slot = slots_[static_cast<std::size_t>(v) % slots_.size()];
    if (threads_.empty()) {
      Format(v, slot);
    } else {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&slot, v] { return slot.volume == v; });
    }
    if (slot.failure) std::rethrow_exception(slot.failure);
    if (volumes_[v].entryCount > 0) fields = slot.last;
    return slot.text.text();
  }

  // Volume `v` is written: its slot may take the next.
  void Written(int v) {
    if (threads_.empty()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      written_ = v + 1;
    }
    changed_.notify_all();
  }

 private:
  struct Slot {
    VolumeText text;
    DirFileFields last{};
    std::exception_ptr failure;
    int volume = -1;  // formatted into the slot
  };
  static constexpr std::size_t kThreadedEntries = 16384;
  static constexpr unsigned kMostThreads = 4;
  static constexpr std::size_t kSlots = 8;

  void Format(int v, Slot& slot) {
    slot.failure = nullptr;
    try {
      FormatVolume(tape_, volumes_[v], slot.text, slot.last);
    } catch (...) {
      slot.failure = std::current_exception();
    }
    slot.volume = v;
  }

  void Work() {
    for (;;) {
      int v = 0;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] {
          return stop_ || next_ >= tape_.volumeCount || next_ < written_ + static_cast<int>(slots_.size());
        });
        if (stop_ || next_ >= tape_.volumeCount) return;
        v = next_++;
      }
      Slot& slot = slots_[static_cast<std::size_t>(v) % slots_.size()];
      Slot done;
      done.text = std::move(slot.text);
      Format(v, done);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        slot = std::move(done);
      }
      changed_.notify_all();
    }
  }

  const TapeRecord& tape_;
  const VolumeRecord* volumes_;
  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int next_ = 0;     // the next volume a thread takes
  int written_ = 0;  // volumes written
  bool stop_ = false;
  std::vector<std::thread> threads_;  // last: they end before the rest goes
};

}  // namespace

void VolumeText::PutLine(std::string_view line) {
  char* p = Room(line.size() + 2);
  std::memcpy(p, line.data(), line.size());
  p[line.size()] = '\r';
  p[line.size() + 1] = '\n';
  used_ += line.size() + 2;
}

char* VolumeText::Room(std::size_t size) {
  // Grown by half again at least, and never shrunk: the buffer is reused.
  if (buffer_.size() - used_ < size) buffer_.resize(std::max(used_ + size, buffer_.size() + buffer_.size() / 2));
  return buffer_.data() + used_;
}

void WriteListLine(std::string_view line, VolumeText& text) { text.PutLine(line); }

std::string CreatedDateText(const char* createdDate) {
  const std::size_t n = TextOf(createdDate, listing::kCreatedDateKept).size();
  std::string text(createdDate, std::min<std::size_t>(n, listing::kCreatedKeptHead));
  const char* year = n > listing::kCreatedKeptHead ? createdDate + listing::kCreatedKeptHead : "";
  const bool digits = n >= listing::kCreatedDateKept && year[0] >= '0' && year[0] <= '9' &&
                      year[1] >= '0' && year[1] <= '9';
  const int century = digits ? listing::CreatedCentury((year[0] - '0') * 10 + (year[1] - '0')) : 1900;
  text += century == 1900 ? "19" : "20";
  text.append(year, n > listing::kCreatedKeptHead ? n - listing::kCreatedKeptHead : 0);
  return text;
}

int EntryLine(const DirFileFields& fields, char* line) {
  const int column = listing::kTreeStep * (fields.level & 31);
  // Blanks up to the name, also where a deep name starts past column 44 (a
  // fixed size first, which takes a few stores).
  std::memset(line, ' ', listing::kDateColumn);
  if (column > listing::kDateColumn) std::memset(line + listing::kDateColumn, ' ', column - listing::kDateColumn);
  std::memcpy(line + column, fields.name, listing::kNameWidth);
  int n = std::max(listing::kDateColumn, column + listing::kNameWidth);
  if (fields.month == 0) {
    if (fields.isDir) return n;
    // An undated file keeps its size, with blanks where the date and time
    // would stand, so that it reads back as a file.
    std::memset(line + n, ' ', listing::kDateFieldWidth);
  } else {
    // "MM-DD-YYYY  HH:MM AM"
    char* p = line + n;
    p = TwoDigits(p, fields.month);
    *p++ = '-';
    p = TwoDigits(p, fields.day);
    *p++ = '-';
    const unsigned year = 1900u + fields.year;
    p = TwoDigits(p, year / 100);
    p = TwoDigits(p, year % 100);
    *p++ = ' ';
    *p++ = ' ';
    p = TwoDigits(p, fields.hour);
    *p++ = ':';
    p = TwoDigits(p, fields.minute);
    *p++ = ' ';
    *p++ = fields.isAm ? 'A' : 'P';
    *p++ = 'M';
  }
  n += listing::kDateFieldWidth;
  if (fields.isDir) return n;

  // "%12s" of the size with its separators; the largest fills the 12.
  std::memset(line + n, ' ', listing::kZendrilSizeWidth);
  PutThousandsBefore(fields.size, line + n + listing::kZendrilSizeWidth);
  return n + listing::kZendrilSizeWidth;
}

int PutThousandsBefore(std::uint32_t value, char* end) {
  char* p = end;
  int digits = 0;
  do {
    if (digits == 3 || digits == 6) *--p = ',';
    *--p = static_cast<char>('0' + value % 10);
    value /= 10;
    ++digits;
  } while (value != 0);
  return static_cast<int>(end - p);
}

bool WriteListing(const TapeRecord& tape, std::ostream& out, Progress& progress) {
  progress.Line(kProgressTape, TextOf(tape.label, sizeof tape.label - 1));
  const VolumeRecord* volumes = tape.volumes;
  DirFileFields last{};
  bool unpacked = false;
  {
    VolumeFormatter formatter(tape);
    for (int v = 0; v < tape.volumeCount; ++v) {
      const std::string_view text = formatter.Text(v, last);
      unpacked |= volumes[v].entryCount > 0;
      progress.Line(kProgressVolume, TextOf(volumes[v].title, sizeof volumes[v].title - 1));
      progress.Line(kProgressCount, std::to_string(volumes[v].entryCount) + " Files and Directories loading");
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      formatter.Written(v);
    }
  }
  // The shared entryFields ends up with the last entry, as after any reader.
  if (unpacked) entryFields = last;
  out.flush();
  return static_cast<bool>(out);
}
