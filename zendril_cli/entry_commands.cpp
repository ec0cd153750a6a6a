// stats and duplicates: every entry of the catalogues one by one, with
// where it stands and its path.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/entry_packing.h"
#include "catalogue/thousands.h"
#include "zendril_cli/command_support.h"
#include "zendril_cli/duplicate_files.h"
#include "zendril_cli/processors.h"
#include "zendril_cli/subcommands.h"
#include "zendril_cli/shown_text.h"

namespace zendril_cli {
namespace {

// The path of entry `k` of a volume: the nearest entry before it of each
// lower level, as a search hit's block finds them.
std::string EntryPath(const DirFileRecord* entries, int k) {
  // Slot n-1 of names holds the name at level n, so an entry at level 3 gets three slots. A slot
  // that no earlier entry fills stays "?", and an entry at level 0 still gets one slot for its own
  // name.
  DirFileFields fields;
  UnpackEntry(entries[k], fields);
  const int level = fields.level;
  std::vector<std::string> names(static_cast<std::size_t>(std::max(level, 1)), "?");
  names.back() = ShownName(fields);
  int wanted = level;
  // Walks back towards the root. From an entry at level 3, preceded (nearest first) by levels 3,
  // 2, 2 and 1, it skips the 3, takes the first 2 as parent, skips the second 2, takes the 1 and
  // stops. If the levels jump from 3 straight to 1, the middle slot keeps its "?".
  for (int d = k - 1; d >= 0 && wanted > 1; --d) {
    UnpackEntry(entries[d], fields);
    // This test has to come before the next one: level 0 would otherwise count as lower and index
    // names at -1.
    if (fields.level == 0) break;
    if (fields.level < wanted) {
      wanted = fields.level;
      names[static_cast<std::size_t>(wanted - 1)] = ShownName(fields);
    }
  }
  std::string path;
  for (const std::string& name : names) path += "\\" + name;
  return path;
}

// An entry with where it stands.
struct Place {
  // All four count from 0, and catalogue is an index into the list of views. The 1 is added only
  // where a number is shown or written to a record.
  int catalogue, tape, volume, entry;
};

// The dir/file table of the volume where `p` stands.
const DirFileRecord* VolumeEntriesAt(const std::vector<const CatalogueView*>& views, const Place& p) {
  const VolumeRecord* volumes = views[static_cast<std::size_t>(p.catalogue)]->tape(p.tape).volumes;
  const DirFileRecord* entries = volumes[p.volume].entries;
  return entries;
}

// Calls `each(place, record)` for every entry of every view, in catalogue order.
template <typename Each>
void ForEachEntry(const std::vector<const CatalogueView*>& views, Each each) {
  for (std::size_t c = 0; c < views.size(); ++c) {
    for (int t = 0; t < views[c]->tapeCount(); ++t) {
      const TapeRecord& tape = views[c]->tape(t);
      const VolumeRecord* volumes = tape.volumes;
      for (int v = 0; v < tape.volumeCount; ++v) {
        const DirFileRecord* entries = volumes[v].entries;
        // A volume whose table pointer is null adds nothing, whatever its entryCount says.
        for (int k = 0; entries != nullptr && k < volumes[v].entryCount; ++k)
          each(Place{static_cast<int>(c), t, v, k}, entries[k]);
      }
    }
  }
}

// "tape 2 WEEKLY, volume 3 Backup set 3"
std::string PlaceText(const CatalogueView& view, const Place& p) {
  const TapeRecord& tape = view.tape(p.tape);
  const VolumeRecord* volumes = tape.volumes;
  return "tape " + std::to_string(p.tape + 1) + " " + FieldText(tape.label) + ", volume " +
         std::to_string(p.volume + 1) + " " + FieldText(volumes[p.volume].title);
}

}  // namespace

int Stats(const std::string& path, OutputFormat format) {
  const auto view = OpenView(path);
  if (view == nullptr) return kExitError;
  // A list of one view, so that the helpers written for several catalogues serve here too; each
  // Place then has catalogue 0.
  const std::vector<const CatalogueView*> views = {view.get()};
  constexpr std::size_t kLargest = 10;
  long long volumes = 0, dirs = 0, files = 0;
  unsigned long long bytes = 0;
  std::uint32_t oldest = 0, newest = 0;  // year, month, day as one key; 0: none yet
  std::string oldestText, newestText;
  std::vector<std::pair<std::uint32_t, Place>> largest;  // largest first, catalogue order among equals
  for (int t = 0; t < view->tapeCount(); ++t) volumes += view->tape(t).volumeCount;
  ForEachEntry(views, [&](const Place& place, const DirFileRecord& record) {
    DirFileFields f;
    UnpackEntry(record, f);
    if (f.isDir)
      ++dirs;
    else
      ++files, bytes += f.size;
    // Directories count towards the oldest and newest dates as well, since they are left out only
    // further down. Entries without a valid date are still counted in the totals.
    if (HasDate(f)) {
      // With the year in the highest bits, comparing keys compares dates: 1994-03-12 gives
      // 0x07CA030C, one less than the key of the day after. The time of day plays no part.
      const std::uint32_t key = (1900u + f.year) << 16 | f.month << 8 | f.day;
      // Without the test for 0 no key could be smaller than the starting value; newest needs no
      // such test, as a dated entry's key is above 0.
      if (oldest == 0 || key < oldest) oldest = key, oldestText = IsoDate(f);
      if (key > newest) newest = key, newestText = IsoDate(f);
    }
    if (f.isDir) return;
    const std::uint32_t size = record.size;
    // With the list full, a file only as large as the smallest one kept is passed over, so the
    // earlier of two equals stays.
    if (largest.size() == kLargest && size <= largest.back().first) return;
    // Finds the first item smaller than this file, past those of equal size: 500 put into 900,
    // 500, 500, 200 lands just before the 200. That keeps the list in falling order with equals as
    // they were met.
    auto at = std::upper_bound(largest.begin(), largest.end(), size,
                               [](std::uint32_t s, const auto& item) { return s > item.first; });
    largest.insert(at, {size, place});
    if (largest.size() > kLargest) largest.pop_back();
  });
  Output out(stdout);
  // Paths are worked out only for the few files kept, because each one means walking back through
  // its volume's table.
  auto largestPath = [&](const Place& p) { return EntryPath(VolumeEntriesAt(views, p), p.entry); };
  if (format == OutputFormat::kJson) {
    // The object is left open after "largest". The RecordWriter writes its "[" on construction, so
    // this text must go out first. With no dated entry, both dates are empty strings.
    out.Put("{\n  \"tapes\": " + std::to_string(view->tapeCount()) +
            ",\n  \"volumes\": " + std::to_string(volumes) + ",\n  \"directories\": " + std::to_string(dirs) +
            ",\n  \"files\": " + std::to_string(files) + ",\n  \"bytes\": " + std::to_string(bytes) +
            ",\n  \"oldest\": \"" + oldestText + "\",\n  \"newest\": \"" + newestText + "\",\n  \"largest\": ");
    RecordWriter records(out, OutputFormat::kJson, {"size", "tape", "label", "volume", "title", "path"});
    for (const auto& [size, p] : largest) {
      const TapeRecord& tape = view->tape(p.tape);
      const VolumeRecord* vols = tape.volumes;
      records.Add({static_cast<long long>(size), static_cast<long long>(p.tape + 1),
                   CatalogueText(FieldText(tape.label)), static_cast<long long>(p.volume + 1),
                   CatalogueText(FieldText(vols[p.volume].title)), CatalogueText(largestPath(p))});
    }
    // Closes the array, so it must come before the brace that closes the object.
    records.Finish();
    out.Put("}\n");
    return Finish(out, kExitOk);
  }
  out.Put("Tapes:         " + std::to_string(view->tapeCount()) + "\nVolumes:       " + std::to_string(volumes) +
          "\nDirectories:   " + std::to_string(dirs) + "\nFiles:         " + std::to_string(files) +
          "\nBytes:         " + std::to_string(bytes) + "\nOldest date:   " + oldestText +
          "\nNewest date:   " + newestText + "\nLargest files:\n");
  for (const auto& [size, p] : largest) {
    char column[32];
    std::snprintf(column, sizeof column, "%14s", ThousandsText(size).c_str());
    out.Put(std::string(column) + "  " + ShownText(largestPath(p)) + "  (" + ShownText(PlaceText(*view, p)) + ")\n");
  }
  return Finish(out, kExitOk);
}

int Duplicates(const std::vector<std::string>& paths, const std::string& minSizeText, OutputFormat format) {
  std::uint64_t minSize = 0;
  if (!SizeOption(minSizeText, "--min-size", minSize)) return kExitError;
  // owned keeps the catalogues alive; views holds plain pointers, and the entry tables used below
  // are reached through them.
  std::vector<std::unique_ptr<CatalogueView>> owned;
  std::vector<const CatalogueView*> views;
  if (!OpenViews(paths, owned, views, CatalogueView::Use::kEveryEntry)) return kExitError;
  // Filled in step, so one index serves both lists: the volume number in a Copy counts volumes
  // across all catalogues, and volumePlaces turns it back into a catalogue, tape and volume.
  std::vector<Place> volumePlaces;
  std::vector<VolumeEntries> volumes;
  for (std::size_t c = 0; c < views.size(); ++c) {
    for (int t = 0; t < views[c]->tapeCount(); ++t) {
      const TapeRecord& tape = views[c]->tape(t);
      const VolumeRecord* records = tape.volumes;
      for (int v = 0; v < tape.volumeCount; ++v) {
        // The entry is a placeholder, replaced on a copy of the Place when a group is written out.
        volumePlaces.push_back(Place{static_cast<int>(c), t, v, 0});
        volumes.push_back({records[v].entries, records[v].entryCount});
      }
    }
  }
  std::vector<Copy> copies = CopyCandidates(volumes, minSize, AllowedProcessors());
  // Groups of copies in more than one volume, largest first, then by name as shown.
  struct Group {
    // A run in copies, which must therefore keep its order once groups are made.
    std::size_t first, count;
    std::string name;
  };
  std::vector<Group> groups;
  // Takes one run of neighbouring equal files at a time, relying on equal files standing together
  // in copies. A run in volumes 4, 4, 7 becomes a group of 3; a run in 4, 4 or a single file is
  // dropped. Comparing each volume with the first one's is enough to tell whether they differ.
  for (std::size_t i = 0; i < copies.size();) {
    std::size_t end = i + 1;
    bool places = false;
    while (end < copies.size() && SameFile(copies[i], copies[end])) {
      places = places || copies[end].volume != copies[i].volume;
      ++end;
    }
    if (places) {
      // A Copy holds only the packed name, so it is put into a zeroed record to be unpacked. Only
      // the name in the resulting fields means anything.
      DirFileRecord record{};
      std::memcpy(record.packedName, copies[i].name, sizeof record.packedName);
      DirFileFields fields;
      UnpackEntry(record, fields);
      groups.push_back({i, end - i, ShownName(fields)});
    }
    i = end;
  }
  // std::sort keeps no order among equals, so the later tests settle ties by content and keep the
  // listing the same from run to run.
  std::sort(groups.begin(), groups.end(), [&](const Group& a, const Group& b) {
    const Copy &x = copies[a.first], &y = copies[b.first];
    if (x.size != y.size) return x.size > y.size;
    if (a.name != b.name) return a.name < b.name;
    if (x.when != y.when) return x.when < y.when;
    return std::memcmp(x.name, y.name, sizeof x.name) < 0;  // names shown alike
  });

  // The paths of the copies in groups, a volume at a time.
  std::vector<std::string> copyPaths(copies.size());
  {
    // Indexes into copies are sorted here, not the copies themselves, so the runs that the groups
    // point to stay intact.
    std::vector<std::size_t> grouped;
    for (const Group& group : groups)
      for (std::size_t i = group.first; i < group.first + group.count; ++i) grouped.push_back(i);
    std::sort(grouped.begin(), grouped.end(), [&](std::size_t a, std::size_t b) {
      return copies[a].volume != copies[b].volume ? copies[a].volume < copies[b].volume
                                                  : copies[a].entry < copies[b].entry;
    });
    for (std::size_t i = 0; i < grouped.size();) {
      const std::uint32_t volume = copies[grouped[i]].volume;
      std::size_t end = i;
      std::vector<int> wanted;
      for (; end < grouped.size() && copies[grouped[end]].volume == volume; ++end)
        wanted.push_back(copies[grouped[end]].entry);
      // One call for each volume, with its wanted entries in ascending order. The paths come back
      // in the order of wanted: for i = 5 and end = 8, found[0] to found[2] belong to grouped[5]
      // to grouped[7].
      const std::vector<std::string> found = EntryPaths(volumes[volume].entries, volumes[volume].count, wanted);
      for (std::size_t n = i; n < end; ++n) copyPaths[grouped[n]] = found[n - i];
      i = end;
    }
  }

  Output out(stdout);
  // Stays null for text output, and the code below tests it to choose between lines of text and
  // records.
  std::unique_ptr<RecordWriter> records;
  if (format != OutputFormat::kText)
    records = std::make_unique<RecordWriter>(out, format,
                                             std::vector<std::string>{"group", "name", "size", "date", "catalogue",
                                                                      "tape", "label", "volume", "title", "path"});
  long long number = 0;
  for (const Group& group : groups) {
    ++number;
    const Copy& first = copies[group.first];
    const Place& where = volumePlaces[first.volume];
    DirFileFields fields;
    // The date comes from the group's first copy and stands for the whole group. An entry without
    // one shows as "undated" in text but leaves an empty field in a record.
    UnpackEntry(VolumeEntriesAt(views, where)[first.entry], fields);
    const std::string date = IsoDateTime(fields);
    if (!records)
      out.Put(ShownText(group.name) + "  " + ThousandsText(first.size) + " bytes  " + (date.empty() ? "undated" : date) +
              "  " + std::to_string(group.count) + " copies\n");
    for (std::size_t i = group.first; i < group.first + group.count; ++i) {
      Place p = volumePlaces[copies[i].volume];
      p.entry = copies[i].entry;
      const CatalogueView& view = *views[static_cast<std::size_t>(p.catalogue)];
      const std::string& path = copyPaths[i];
      if (!records) {
        out.Put("    " + (views.size() > 1 ? view.path() + ": " : std::string()) +
                ShownText(PlaceText(view, p)) + ": " + ShownText(path) + "\n");
        continue;
      }
      const TapeRecord& tape = view.tape(p.tape);
      // Hides the outer list of the same name: this is the tape's own table, indexed by the
      // volume's number within that tape.
      const VolumeRecord* volumes = tape.volumes;
      // The group number, counted from 1, is repeated on each of its records and ties them
      // together.
      records->Add({number, CatalogueText(group.name), static_cast<long long>(first.size), date,
                    FileNameField(view.path()),
                    static_cast<long long>(p.tape + 1), CatalogueText(FieldText(tape.label)),
                    static_cast<long long>(p.volume + 1), CatalogueText(FieldText(volumes[p.volume].title)),
                    CatalogueText(path)});
    }
  }
  // Needed even without groups, when JSON output still has to end as a complete empty array. The
  // exit status then tells that nothing was found.
  if (records) records->Finish();
  return Finish(out, groups.empty() ? kExitNothingFound : kExitOk);
}

[[noreturn]] void FatalExit(int id) {
  const char* text = FatalMessageText(id);
  Report(OneLine(text ? text : "out of memory"));
  std::_Exit(kExitError);
}

}  // namespace zendril_cli
