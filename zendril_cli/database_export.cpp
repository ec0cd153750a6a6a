// export from a catalogue database: one tape written as a tape listing for
// Zendril, through the listing writer, and a count of what the listing
// cannot hold (long names, dates outside 1950 to 2013, sizes of 4 GiB and
// more, more than 3,850 entries or 256 volumes, more than 31 levels).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/entry_packing.h"
#include "catalogue/tables.h"
#include "catalogue_database/catalogue_database.h"
#include "catalogue_formats/listing_reader.h"
#include "catalogue_formats/listing_writer.h"
#include "tape_program/code_page.h"
#include "tape_program/dos_names.h"
#include "tape_program/tape.h"
#include "zendril_cli/command_support.h"
#include "zendril_cli/database_commands.h"

namespace zendril_cli {
namespace {

namespace db = catalogue_database;

// What did not fit, for the message.
struct LeftOut {
  // Running totals over all volumes of the tape; a zero stays out of the message. `entries` takes
  // both what passes the limit within a volume and the whole content of volumes that are dropped.
  int64_t renamed = 0, undated = 0, clamped = 0, entries = 0, deep = 0, volumes = 0;
};

// A volume's entries as a tree, so that the listing has each directory
// before what it holds, made where the archive has no member of its own.
struct Node {
  // Holds the same names as `order`: the map finds and owns the child, while `order` decides the
  // sequence in the listing.
  std::map<std::string, std::unique_ptr<Node>> children;  // by name, in byte order
  std::vector<std::string> order;                         // names in the order they became known
  // Stays true for a directory that is known only from the paths below it; such a node has
  // `hasEntry` false and so gets no date.
  bool isDirectory = true;
  db::EntryRecord entry;
  bool hasEntry = false;
};

// Walks down from the root and makes the missing directories on the way. Empty parts, "." and ".."
// are dropped, so "a//./b/" lands at a, then b. A path that comes twice keeps its first place in
// `order`, but the later entry's data wins.
void Insert(Node& root, const db::EntryRecord& entry) {
  Node* at = &root;
  std::string_view path = entry.path;
  std::vector<std::string> parts;
  for (size_t start = 0; start <= path.size();) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    std::string part(path.substr(start, slash - start));
    if (!part.empty() && part != "." && part != "..") parts.push_back(part);
    start = slash + 1;
  }
  // A path such as "/" or "." names the root itself, which has no record in the listing.
  if (parts.empty()) return;
  for (size_t i = 0; i < parts.size(); ++i) {
    // The map makes a null slot for a new name, and only then is the name added to `order`; this
    // keeps each name there once.
    std::unique_ptr<Node>& child = at->children[parts[i]];
    if (!child) {
      child = std::make_unique<Node>();
      at->order.push_back(parts[i]);
    }
    at = child.get();
  }
  // Any kind other than a directory is listed as a file.
  at->isDirectory = entry.kind == db::EntryKind::kDirectory;
  at->entry = entry;
  at->hasEntry = true;
}

struct Civil {
  int year, month, day, hour, minute;
};

// UTC calendar fields from seconds since 1970, by arithmetic on 400-year eras of 146,097 days. For
// 0 the shifted day is 719,468: era 4, year 369 of it, day 306, which gives 1 January 1970.
Civil CivilOf(int64_t seconds) {
  // Rounds down for times before 1970, so that `rest` is never negative: -1 gives day -1 and
  // 86,399 seconds, 23:59 on 31 December 1969.
  int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  const int64_t rest = seconds - days * 86400;
  // Moves day 0 to 1 March of year 0. Years then end with February, so a leap day comes last and
  // the month lengths follow one formula.
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the year that began the March before, hence the added one.
  const int64_t y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
  return {static_cast<int>(y), static_cast<int>(m), static_cast<int>(d), static_cast<int>(rest / 3600),
          static_cast<int>(rest % 3600 / 60)};
}

// Flattens a volume's tree depth first. The records carry only a level and no parent, so a
// directory's content must follow it directly.
class TapeBuilder {
 public:
  explicit TapeBuilder(LeftOut& leftOut) : leftOut_(leftOut) {}

  // Adds the entries under `node` at `level` (1 for the top).
  void Add(const Node& node, int level, std::vector<DirFileRecord>& records) {
    // One namer for each directory: names need to differ only from their siblings.
    ShortNamer namer;
    // DOS names are made in the code page, as tape.exe makes them.
    std::vector<std::string> longNames(node.order.size());
    for (size_t i = 0; i < node.order.size(); ++i) longNames[i] = Utf8ToCp437(node.order[i]);
    std::vector<std::string> names(node.order.size());
    // Names that fit keep them, whatever the order of the others.
    for (size_t i = 0; i < node.order.size(); ++i) names[i] = namer.Claim(longNames[i]);
    for (size_t i = 0; i < node.order.size(); ++i) {
      const Node& child = *node.children.at(node.order[i]);
      // An empty name marks one that could not be claimed. Made-up names come only after all the
      // claims, so they cannot take a name that fits. This runs before the limits below, so an
      // entry that is then left out can also count as renamed.
      if (names[i].empty()) {
        names[i] = namer.Name(longNames[i]);
        ++leftOut_.renamed;
      }
      // The whole subtree is counted here and not entered, so nothing in it is counted twice.
      if (level > kDeepestEntryLevel) {
        leftOut_.deep += Count(child);
        continue;
      }
      // `records` is shared by all levels of the recursion, so this limit is for the volume. Once
      // it is reached, everything that follows is counted instead of added.
      if (records.size() >= static_cast<size_t>(kMaxEntries)) {
        leftOut_.entries += Count(child);
        continue;
      }
      // The zeroed date fields stand for no date; month 0 is what EntryTime in the import reads as
      // undated.
      DirFileFields fields{};
      std::memset(fields.name, ' ', sizeof fields.name);
      std::memcpy(fields.name, names[i].data(), std::min(names[i].size(), sizeof fields.name));
      fields.level = static_cast<uint8_t>(level);
      fields.isDir = child.isDirectory ? 1 : 0;
      if (!child.isDirectory) {
        const int64_t size = child.entry.size;
        if (size > 0xFFFFFFFFLL) ++leftOut_.clamped;
        // 5 GiB becomes 4,294,967,295 and is counted above; a negative size becomes 0 and is not.
        fields.size = static_cast<uint32_t>(std::min<int64_t>(std::max<int64_t>(size, 0), 0xFFFFFFFFLL));
      }
      // An entry that had no date loses nothing and is not counted as undated.
      if (child.hasEntry && child.entry.modified) {
        const Civil c = CivilOf(*child.entry.modified);
        if (c.year >= 1950 && c.year <= 2013) {
          fields.year = static_cast<uint8_t>(c.year - 1900);
          fields.month = static_cast<uint8_t>(c.month);
          fields.day = static_cast<uint8_t>(c.day);
          // Twelve-hour clock with a flag: 0:30 is stored as 12 AM, 12:30 as 12 PM and 13:30 as 1
          // PM.
          fields.isAm = c.hour < 12 ? 1 : 0;
          fields.hour = static_cast<uint8_t>(c.hour % 12 == 0 ? 12 : c.hour % 12);
          fields.minute = static_cast<uint8_t>(c.minute);
        } else {
          ++leftOut_.undated;
        }
      }
      DirFileRecord record{};
      PackEntry(fields, record);
      records.push_back(record);
      if (child.isDirectory) Add(child, level + 1, records);
    }
  }

 private:
  // The node itself and all below it, directories made only from paths included.
  static int64_t Count(const Node& node) {
    int64_t count = 1;
    for (const auto& [name, child] : node.children) count += Count(*child);
    return count;
  }
  LeftOut& leftOut_;
};

template <size_t N>
void PutText(char (&field)[N], const std::string& text) {
  // Asks for one byte less than the field, so that the zero fill leaves a terminator at the end.
  const std::string fitting = ListingText(text, N - 1);
  std::memset(field, 0, N);
  std::memcpy(field, fitting.data(), fitting.size());
}

std::string Counted(int64_t count, const char* what) { return std::to_string(count) + " " + what; }

}  // namespace

// Everything is read and built before the output is opened, so a database error returns without
// touching the listing.
int DatabaseExport(const std::string& path, int tapeNumber, const std::string& listing) {
  std::string error;
  std::unique_ptr<db::Database> database = db::Database::Open(path, db::Database::Mode::kSnapshot, error);
  if (!database) return Fail(error);
  db::TapeInfo info;
  std::vector<db::VolumeInfo> volumes;
  if (!database->Tape(tapeNumber, info, error) || !database->Volumes(tapeNumber, volumes, error)) return Fail(error);

  LeftOut leftOut;
  if (volumes.size() > static_cast<size_t>(kMaxVolumes)) {
    // Must run before the resize, which discards the entry counts of the dropped volumes.
    for (size_t v = kMaxVolumes; v < volumes.size(); ++v) leftOut.entries += volumes[v].entries;
    leftOut.volumes = static_cast<int64_t>(volumes.size()) - kMaxVolumes;
    volumes.resize(kMaxVolumes);
  }
  TapeRecord tape{};
  PutText(tape.label, info.label);
  PutText(tape.note, info.note);
  // Both tables get their full size here and must not grow later: the records keep raw pointers
  // into them until the listing is written.
  std::vector<VolumeRecord> volumeRecords(volumes.size());
  std::vector<std::vector<DirFileRecord>> entryTables(volumes.size());
  uint64_t used = 0;
  for (size_t v = 0; v < volumes.size(); ++v) {
    Node root;
    if (!database->Entries(tapeNumber, static_cast<int>(v + 1),
                           [&root](const db::EntryRecord& entry) { return Insert(root, entry), true; }, error))
      return Fail(error);
    TapeBuilder(leftOut).Add(root, 1, entryTables[v]);
    VolumeRecord& record = volumeRecords[v];
    record = VolumeRecord{};
    // The record counts volumes from 0, while the database call above counts them from 1.
    record.number = static_cast<int16_t>(v);
    PutText(record.title, volumes[v].name);
    PutText(record.version, volumes[v].format);
    if (volumes[v].created) {
      const Civil c = CivilOf(*volumes[v].created);
      char date[16], time[16];
      // 9 March 2004 at 14:05 becomes "03-09-04" and "14:05"; CreatedTime in the import reads this
      // form, with no AM or PM letter needed.
      std::snprintf(date, sizeof date, "%02d-%02d-%02d", c.month, c.day, c.year % 100);
      std::snprintf(time, sizeof time, "%02d:%02d", c.hour, c.minute);
      PutText(record.createdDate, date);
      PutText(record.createdTime, time);
    }
    record.size = static_cast<uint32_t>(std::min<int64_t>(volumes[v].size, 0xFFFFFFFFLL));
    // Summed in 64 bits from the unclamped sizes and clamped once at the end: three volumes of 2
    // GiB give 4,294,967,295.
    used += static_cast<uint64_t>(volumes[v].size);
    record.entryCount = static_cast<uint16_t>(entryTables[v].size());
    record.entries = entryTables[v].empty() ? nullptr : entryTables[v].data();
  }
  tape.volumeCount = static_cast<uint16_t>(volumeRecords.size());
  tape.volumes = volumeRecords.empty() ? nullptr : volumeRecords.data();
  tape.bytesUsed = static_cast<uint32_t>(std::min<uint64_t>(used, 0xFFFFFFFFULL));
  tape.bytesTotal = tape.bytesUsed;

  // The losses reported below do not change this code: a shortened listing that was written still
  // returns the result of the write.
  const int code = WriteFileOrStdout(listing, "tape listing", [&tape](std::ostream& out) {
    NoProgress quiet;
    return WriteListing(tape, out, quiet);
  });
  std::vector<std::string> lost;
  if (leftOut.renamed) lost.push_back(Counted(leftOut.renamed, "names became DOS names"));
  if (leftOut.undated) lost.push_back(Counted(leftOut.undated, "dates outside 1950 to 2013 were left out"));
  if (leftOut.clamped) lost.push_back(Counted(leftOut.clamped, "sizes of 4 GiB or more became 4,294,967,295"));
  if (leftOut.entries) lost.push_back(Counted(leftOut.entries, "entries past 3,850 in a volume were left out"));
  if (leftOut.deep) lost.push_back(Counted(leftOut.deep, "entries deeper than 31 levels were left out"));
  if (leftOut.volumes) lost.push_back(Counted(leftOut.volumes, "volumes past 256 were left out"));
  if (!lost.empty()) {
    std::string text = "the listing cannot hold all of tape " + std::to_string(tapeNumber) + ": ";
    for (size_t i = 0; i < lost.size(); ++i) text += (i ? "; " : "") + lost[i];
    Report(path + ": " + text);
  }
  return code;
}

}  // namespace zendril_cli
