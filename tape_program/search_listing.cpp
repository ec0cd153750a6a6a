// Selecting a volume's entries and printing them in the columns keldorin reads.
#include "tape_program/search_listing.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "tape_program/dos_names.h"
#include "tape_program/tape.h"

namespace {

// The name starts in column 0, the size takes 15 to 25 and the date 28 to 48, so the path begins
// right behind the date.
constexpr size_t kPathColumn = 49;
constexpr size_t kDateWidth = 21;

// Local calendar fields of a moment, remembered for the last moment asked
// for: the members of an archive often share their time.
class LocalTime {
 public:
  bool Get(int64_t moment, std::tm* fields) {
    // `last_` counts only while `valid_` is set: a moment that failed to convert is tried again,
    // not answered from the stale fields.
    if (!valid_ || moment != last_) {
      std::time_t t = static_cast<std::time_t>(moment);
      valid_ = localtime_r(&t, &fields_) != nullptr;
      last_ = moment;
      if (!valid_) return false;
    }
    *fields = fields_;
    return true;
  }

 private:
  bool valid_ = false;
  int64_t last_ = 0;
  std::tm fields_{};
};

void PutTwo(char* at, int value) {
  at[0] = static_cast<char>('0' + value / 10 % 10);
  at[1] = static_cast<char>('0' + value % 10);
}

// "MM-DD-YYYY  HH:MM AM " into 21 places; blanks when the entry has no date
// or one a four-digit year cannot show. Years outside the catalogue's range
// are printed as they are; the import decides what to keep.
void PutDate(char* at, bool hasDate, int64_t moment, LocalTime* clock) {
  // Blanks go in first, so each early return leaves an empty field of full width, and the gaps
  // between the parts need no writing.
  std::memset(at, ' ', kDateWidth);
  std::tm t;
  if (!hasDate || !clock->Get(moment, &t)) return;
  int year = t.tm_year + 1900;
  if (year < 0 || year > 9999) return;
  PutTwo(at, t.tm_mon + 1);
  at[2] = '-';
  PutTwo(at + 3, t.tm_mday);
  at[5] = '-';
  PutTwo(at + 6, year / 100);
  PutTwo(at + 8, year % 100);
  int hour = t.tm_hour % 12;
  // The twelve-hour clock has no hour 0: 00:05 prints as 12:05 AM, 12:05 as 12:05 PM and 13:05 as
  // 01:05 PM.
  PutTwo(at + 12, hour == 0 ? 12 : hour);
  at[14] = ':';
  PutTwo(at + 15, t.tm_min);
  at[18] = t.tm_hour < 12 ? 'A' : 'P';
  at[19] = 'M';
}

// The size right-aligned in 11 places. A size too wide for its separators
// is shown without them; one too wide even so shows the largest 11 digits,
// since a wider field would push the date out of its columns.
void PutSize(char* at, uint64_t size) {
  std::string text = WithSeparators(size);
  // 123,456,789 just fits into 11 places; 1,234,567,890 would take 13 and is printed as
  // 1234567890.
  if (text.size() > 11) text = std::to_string(size);
  if (text.size() > 11) text = "99999999999";
  std::memset(at, ' ', 11);
  std::memcpy(at + 11 - text.size(), text.data(), text.size());
}

bool DatedOnOrAfter(const VolumeTree& tree, VolumeTree::Index entry, const Day& since, LocalTime* clock) {
  std::tm t;
  // An entry without a usable date fails the filter, so a search with /D leaves it out.
  if (!tree.HasDate(entry) || !clock->Get(tree.Modified(entry), &t)) return false;
  // Day compares year, month and day in that order. The entry's local date is used, so the time of
  // day plays no part.
  return Day{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday} >= since;
}

// Select must run before Write: it marks the entries to print and has the tree name the children
// of the directories it visits, and Write reads those marks and names. The tree and the command
// are held by reference and must outlive the object.
class Listing {
 public:
  using Index = VolumeTree::Index;

  Listing(const VolumeTree& tree, const SearchCommand& command) : tree_(tree), command_(command) {}

  void Select() {
    Index scope = VolumeTree::kRoot;
    for (const std::string& level : command_.directory) {
      // A level that does not exist ends the selection with nothing marked; the listing then has
      // its header and zero counts, not an error.
      if (!FindDirectory(scope, level, &scope)) return;
    }
    std::string name = command_.name;
    // A plain name that is a directory stands for its contents: "\DOS\UTIL" lists what is in UTIL.
    // If there is no such directory, the name stays the pattern within DOS.
    if (name.find_first_of("*?") == std::string::npos && FindDirectory(scope, name, &scope)) name = "*.*";
    DosPattern pattern(name);
    // The order in which directories are visited here does not show in the listing, since Write
    // walks the tree again by itself.
    std::vector<Index> pending{scope};
    while (!pending.empty()) {
      Index directory = pending.back();
      pending.pop_back();
      tree_.NameChildren(directory);
      tree_.ForEachChild(directory, [&](Index child) {
        // A subdirectory is searched whether or not its own name matches; otherwise "*.COM" would
        // miss the files below a directory called DOS.
        if (tree_.IsDirectory(child) && command_.subdirs) pending.push_back(child);
        if (!pattern.Matches(tree_.DosName(child).view())) return;
        if (command_.since && !DatedOnOrAfter(tree_, child, *command_.since, &clock_)) return;
        MarkListed(child, directory);
      });
    }
  }

  void Write(ListingOutput* out, uint64_t* files, uint64_t* directories, uint64_t* bytes) {
    // Depth first over the listed directories: a directory's run, then each
    // listed subdirectory in turn with everything below it.
    struct Place {
      Index directory;
      VolumeTree::ChildCursor next;  // the next child to look at for subdirectories
      size_t pathLength;             // of `path` for this directory
    };
    std::string path = "\\";
    std::vector<Place> stack{{VolumeTree::kRoot, tree_.FirstChild(VolumeTree::kRoot), path.size()}};
    WriteRun(VolumeTree::kRoot, path, out, files, directories, bytes);
    while (!stack.empty()) {
      Place& place = stack.back();
      while (!place.next.AtEnd()) {
        Index child = place.next.entry;
        // An unlisted directory can be skipped with everything below it, because MarkListed also
        // marks the directories above an entry.
        if (tree_.IsDirectory(child) && Listed(child)) break;
        tree_.Advance(&place.next);
      }
      if (place.next.AtEnd()) {
        stack.pop_back();
        continue;
      }
      Index child = place.next.entry;
      // The cursor must advance and `place` be read before the push below, which can move the
      // stack's elements and leave the reference dangling.
      tree_.Advance(&place.next);
      // Cuts off what the previous subdirectory appended: after "\DOS\UTIL\" the root's length of
      // 1 brings back "\", ready for the next name.
      path.resize(place.pathLength);
      path += tree_.DosName(child).view();
      path += '\\';
      stack.push_back({child, tree_.FirstChild(child), path.size()});
      WriteRun(child, path, out, files, directories, bytes);
    }
  }

 private:
  bool FindDirectory(Index parent, const std::string& dosName, Index* found) {
    tree_.NameChildren(parent);
    bool seen = false;
    tree_.ForEachChild(parent, [&](Index child) {
      // The first match wins; the walk still goes through the remaining children, but `seen` keeps
      // them from replacing it.
      if (!seen && tree_.IsDirectory(child) && tree_.DosName(child).view() == dosName) {
        *found = child;
        seen = true;
      }
    });
    return seen;
  }

  // Before the first mark the vector is empty, so the bounds test makes each entry count as
  // unlisted.
  bool Listed(Index entry) const { return entry < listed_.size() && listed_[entry]; }

  // Lists `entry` of `directory`, and every directory on the way to it.
  void MarkListed(Index entry, Index directory) {
    if (listed_.size() < tree_.IndexLimit()) listed_.resize(tree_.IndexLimit());
    if (Listed(entry)) return;
    listed_[entry] = true;
    // Can stop at a directory already marked, as those above it were marked along with it. For
    // "\DOS\UTIL\*.COM" a match marks UTIL and DOS too, so both get a line and count as
    // directories.
    for (Index at = directory; at != VolumeTree::kRoot && !listed_[at]; at = tree_.ParentDirectory(at)) {
      listed_[at] = true;
    }
  }

  void WriteRun(Index directory, const std::string& path, ListingOutput* out, uint64_t* files,
                uint64_t* directories, uint64_t* bytes) {
    line_.assign(kPathColumn, ' ');
    // The path is the same for the whole run, so it is set once; each entry then overwrites just
    // the columns before it.
    line_ += path;
    tree_.ForEachChild(directory, [&](Index child) {
      if (!Listed(child)) return;
      char* at = line_.data();
      std::memset(at, ' ', kPathColumn);
      const VolumeTree::DosText name = tree_.DosName(child);
      std::memcpy(at, name.text, name.length);
      if (tree_.IsDirectory(child)) {
        std::memcpy(at + 19, "<DIR>", 5);
        ++*directories;
      } else {
        const int64_t size = tree_.Size(child);
        // A negative size is shown and summed as 0; the bare cast would turn it into a huge
        // number.
        PutSize(at + 15, static_cast<uint64_t>(size < 0 ? 0 : size));
        ++*files;
        *bytes += static_cast<uint64_t>(size < 0 ? 0 : size);
      }
      PutDate(at + 28, tree_.HasDate(child), tree_.Modified(child), &clock_);
      out->Line(line_);
    });
  }

  const VolumeTree& tree_;
  const SearchCommand& command_;
  std::vector<bool> listed_;  // by entry
  LocalTime clock_;
  std::string line_;
};

std::string CreatedLine(std::time_t created, const std::string& version) {
  std::tm t{};
  // These blank forms stay when the time cannot be converted or its year does not fit four digits,
  // so the line keeps its shape.
  char date[32] = "  -  -    ", time[32] = "  :  :  ";
  if (localtime_r(&created, &t) != nullptr && t.tm_year + 1900 >= 0 && t.tm_year + 1900 <= 9999) {
    std::snprintf(date, sizeof date, "%02d-%02d-%04d", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
  }
  return std::string("Created on ") + date + " at " + time + "   Ver: " + ListingText(version, 12);
}

}  // namespace

std::string WithSeparators(uint64_t value) {
  std::string digits = std::to_string(value);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: in 1234567 before the 2 (six
    // left) and the 5 (three left), giving 1,234,567.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

void ListingOutput::Line(std::string_view text) {
  buffer_.append(text);
  buffer_.append("\r\n");
  // Lines gather until the buffer holds 1 MiB, which keeps calls to the sink few. What remains
  // after the last line waits for a call of Flush.
  if (buffer_.size() >= (1u << 20)) Flush();
}

void ListingOutput::Flush() {
  if (buffer_.empty()) return;
  sink_(buffer_);
  buffer_.clear();
}

void WriteSearchListing(const VolumeHeader& header, const VolumeTree& tree, const SearchCommand& command,
                        const TapeTotals& totals, ListingOutput* out) {
  char volumeLine[128];
  std::snprintf(volumeLine, sizeof volumeLine, "Volume #%3u    Volume label: %-18sVolume size: %s", header.number,
                ListingText(header.label, 18).c_str(), WithSeparators(header.size).c_str());
  out->Line(volumeLine);
  out->Line(CreatedLine(header.created, header.version));
  out->Line("Volume title: " + ListingText(header.title, 47));

  uint64_t files = 0, directories = 0, bytes = 0;
  Listing listing(tree, command);
  listing.Select();
  // The counts are gathered while the lines are written, so the summary lines have to come after
  // this call.
  listing.Write(out, &files, &directories, &bytes);

  char count[96];
  std::snprintf(count, sizeof count, "%9llu file(s) %16s bytes", static_cast<unsigned long long>(files),
                WithSeparators(bytes).c_str());
  out->Line(count);
  std::snprintf(count, sizeof count, "%9llu dir(s)", static_cast<unsigned long long>(directories));
  out->Line(count);
  out->Line("Bytes available: " + WithSeparators(totals.bytesAvailable));
  out->Line("Bytes used: " + WithSeparators(totals.bytesUsed));
}
