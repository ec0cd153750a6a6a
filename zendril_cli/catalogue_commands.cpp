// tapes, volumes, ls, export, dump and note: one catalogue, a tape or a
// volume of it by number.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "catalogue/entry_packing.h"
#include "catalogue/tables.h"
#include "catalogue/thousands.h"
#include "catalogue_formats/listing_writer.h"
#include "catalogue_formats/tape_data_file.h"
#include "catalogue_formats/volume_dump.h"
#include "zendril_cli/command_support.h"
#include "zendril_cli/subcommands.h"
#include "zendril_cli/shown_text.h"

namespace zendril_cli {
namespace {

// The last byte of the field is kept for the terminating zero.
constexpr std::size_t kNoteLength = sizeof(TapeRecord::note) - 1;

// The note as the catalogue holds it: code page 437, as the window layer
// turns what the user types into the note field. A note is one line of the
// tape list (and of `tapes`, whose fields tabs part), so no control
// character may stand in it. Returns why it cannot be, or an empty text.
std::string NoteText(const std::string& typed, std::string& note) {
  static const std::map<std::string, char> codes = [] {
    std::map<std::string, char> table;
    for (int c = 0x80; c < 0x100; ++c)
      table[CatalogueText(std::string(1, static_cast<char>(c)))] = static_cast<char>(c);
    return table;
  }();
  note.clear();
  for (std::size_t i = 0; i < typed.size();) {
    const unsigned char lead = static_cast<unsigned char>(typed[i]);
    if (lead == '\n' || lead == '\r') return "the note holds a line end; a note is one line";
    if (lead == '\t') return "the note holds a tab; a note is one line";
    if (lead < 0x20 || lead == 0x7F) {
      char code[8];
      std::snprintf(code, sizeof code, "0x%02X", lead);
      return std::string("the note holds the control character ") + code;
    }
    if (lead < 0x80) {
      note += typed[i++];
      continue;
    }
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    const std::string character = typed.substr(i, length);
    const auto code = codes.find(character);
    if (code == codes.end()) {
      // The code point, for a character that is whole UTF-8.
      std::uint32_t point = length == 1 ? 0 : lead & (0x7F >> length);
      bool whole = length > 1 && character.size() == length;
      for (std::size_t k = 1; whole && k < length; ++k) {
        whole = (static_cast<unsigned char>(character[k]) & 0xC0) == 0x80;
        point = point << 6 | (static_cast<unsigned char>(character[k]) & 0x3F);
      }
      if (!whole) return "the note is not UTF-8 text";
      char named[16];
      std::snprintf(named, sizeof named, "U+%04X", static_cast<unsigned>(point));
      return "the note holds '" + character + "' (" + named + "), which is not in code page 437";
    }
    note += code->second;
    i += length;
  }
  return {};
}

}  // namespace

// ---- tapes, volumes, ls ----

int Tapes(const std::string& path, OutputFormat format) {
  const auto view = OpenView(path);
  if (view == nullptr) return kExitError;
  Output out(stdout);
  if (format == OutputFormat::kText) {
    for (int t = 0; t < view->tapeCount(); ++t) {
      const TapeRecord& tape = view->tape(t);
      out.Put(std::to_string(t + 1) + "\t" + ShownText(FieldText(tape.label)) + "\t" + ThousandsText(tape.bytesTotal) +
              " bytes total,  in " + std::to_string(tape.volumeCount) + " Vol\t" + ThousandsText(tape.bytesFree) +
              " Free\t" + ThousandsText(tape.bytesUsed) + " Used\t" + ShownText(FieldText(tape.note)) + "\n");
    }
  } else {
    RecordWriter records(out, format, TapeFieldNames());
    for (int t = 0; t < view->tapeCount(); ++t) records.Add(TapeFields(view->tape(t), t));
    records.Finish();
  }
  return Finish(out, kExitOk);
}

int Volumes(const std::string& path, int tapeNumber, OutputFormat format) {
  const auto view = OpenView(path);
  if (view == nullptr) return kExitError;
  const TapeRecord* tape = TapeNumbered(*view, tapeNumber);
  if (tape == nullptr) return kExitError;
  const VolumeRecord* volumes = tape->volumes;
  Output out(stdout);
  if (format == OutputFormat::kText) {
    for (int v = 0; v < tape->volumeCount; ++v) {
      const VolumeRecord& volume = volumes[v];
      out.Put(std::to_string(volume.number + 1) + "\t" + ShownText(FieldText(volume.title)) + "\t" +
              ShownText(CreatedDateText(volume.createdDate)) + ",  " + ShownText(FieldText(volume.createdTime)) +
              ",  " + ShownText(FieldText(volume.version)) + "\t" + ThousandsText(volume.size) + "\n");
    }
  } else {
    RecordWriter records(out, format, VolumeFieldNames());
    for (int v = 0; v < tape->volumeCount; ++v) records.Add(VolumeFields(volumes[v], v));
    records.Finish();
  }
  return Finish(out, kExitOk);
}

int List(const std::string& path, int tapeNumber, int volumeNumber) {
  const auto view = OpenView(path);
  if (view == nullptr) return kExitError;
  const VolumeRecord* volume = VolumeNumbered(*view, tapeNumber, volumeNumber);
  if (volume == nullptr) return kExitError;
  Output out(stdout);
  const DirFileRecord* entries = volume->entries;
  for (int i = 0; entries != nullptr && i < volume->entryCount; ++i) {
    UnpackEntry(entries[i], entryFields);
    out.Put(ShownText(VolumeDumpEntryLine(entryFields)) + "\n");
  }
  return Finish(out, kExitOk);
}

// ---- export, dump ----

int Export(const std::string& path, int tapeNumber, const std::string& listing) {
  const auto view = OpenView(path);
  if (view == nullptr) return kExitError;
  const TapeRecord* tape = TapeNumbered(*view, tapeNumber);
  if (tape == nullptr || IsTheCatalogue(listing, path)) return kExitError;
  return WriteFileOrStdout(listing, "listing", [tape](std::ostream& out) {
    NoProgress progress;
    return WriteListing(*tape, out, progress);
  });
}

int Dump(const std::string& path, int tapeNumber, int volumeNumber, const std::string& target) {
  const auto view = OpenView(path);
  if (view == nullptr) return kExitError;
  const VolumeRecord* volume = VolumeNumbered(*view, tapeNumber, volumeNumber);
  if (volume == nullptr || IsTheCatalogue(target, path)) return kExitError;
  return WriteFileOrStdout(target, "volume dump",
                           [volume](std::ostream& out) { return DumpVolume(out, *volume); });
}

// ---- note ----

int Note(const std::string& path, int tapeNumber, const std::string& typed, double lockWait) {
  std::string text;
  if (const std::string wrong = NoteText(typed, text); !wrong.empty()) return Fail(wrong);
  WriterLock lock;  // from the read to the replace
  if (!LockForWriting(path, lockWait, lock)) return kExitError;
  const std::unique_ptr<CatalogueView> view = OpenView(path);
  if (view == nullptr) return kExitError;
  const int tapes = view->tapeCount();
  if (tapeNumber < 1 || tapeNumber > tapes)
    return Fail(path + ": there is no tape " + std::to_string(tapeNumber) + " (the catalogue holds " +
                std::to_string(tapes) + ")");
  if (text.size() > kNoteLength) {
    Report("the note is cut to its first 80 characters");
    text.resize(kNoteLength);
  }
  // The whole field is written, as Save Note writes it, so that nothing of
  // a longer former note stays behind its end.
  TapeRecord tape = view->tape(tapeNumber - 1);
  std::memset(tape.note, 0, sizeof tape.note);
  std::memcpy(tape.note, text.data(), text.size());
  // The file as it was, its bytes copied through, with the tape's record
  // changed: what Save writes after Save Note, without holding the catalogue.
  const SaveResult result = WriteReplacing(path, ReplacingFile::Others::kReplaced, [&](ReplacingFile& file) {
    std::ostream& out = file.stream();
    return WriteTapeCount(out, tapes) && WriteViewTapes(out, *view, 0, tapeNumber - 1) &&
           WriteViewTapes(out, *view, tapeNumber - 1, tapes, &tape) && static_cast<bool>(out.flush());
  });
  if (result.failed()) Report(SaveFailureLine(path, result, "Tape Data File"));
  return result.saved() ? kExitOk : kExitError;
}

}  // namespace zendril_cli
