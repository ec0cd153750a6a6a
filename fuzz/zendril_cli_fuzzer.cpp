// zendril-cli's own paths on arbitrary bytes taken as a Tape Data File:
// - the view over the mapped file takes what the reader takes, with the
//   same records, entries read where they lie;
// - the search over the mapping finds the rows the search over the tables
//   finds, in the same order;
// - the CSV and JSON of every tape read back as the fields they were made of
//   (a CSV cell that a spreadsheet would take for a formula with its "'"),
//   the texts turned from code page 437 into UTF-8 whole;
// - shown on a terminal, no text holds a control character;
// - note changes the file to exactly what the reader and writer make of it
//   with that note, and a refused note leaves the file as it was.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "catalogue_formats/tape_data_file.h"
#include "fuzz/fuzz_support.h"
#include "zendril_cli/catalogue_view.h"
#include "zendril_cli/commands.h"
#include "zendril_cli/hit_records.h"
#include "zendril_cli/parallel_search.h"
#include "zendril_cli/shown_text.h"
#include "zendril_cli/subcommands.h"

namespace {

namespace fs = std::filesystem;

// A folder of this process for the files the harness writes, removed as
// the process ends.
const fs::path& Folder() {
  struct Owned {
    fs::path path = fs::temp_directory_path() / ("zendril_cli_fuzz." + std::to_string(::getpid()));
    Owned() { fs::create_directories(path); }
    ~Owned() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  };
  static const Owned folder;
  return folder.path;
}

std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string TablesBytes() {
  std::ostringstream out;
  NoProgress progress;
  WriteTapeData(out, progress);
  return out.str();
}

// A row as both searches give it: where it stands and its entry's index.
struct Row {
  int tape, volume, level;
  long entry;
  bool operator==(const Row&) const = default;
};

long EntryIndex(const TapeRecord* tapes, const SearchRow& row) {
  if (row.entry == nullptr) return -1;
  const VolumeRecord* volumes = tapes[row.tapeIndex].volumes;
  return static_cast<long>(row.entry - volumes[row.volumeIndex].entries);
}

// The criteria this input asks for: a text and flags chosen by its bytes.
SearchCriteria CriteriaOf(const std::string& bytes) {
  SearchCriteria criteria{};
  const unsigned char pick = bytes.empty() ? 0 : static_cast<unsigned char>(bytes.back());
  static const char* const kTexts[] = {"A", ".", "E", "  ", "~1", "TXT", "DOC", "0"};
  std::strcpy(criteria.text, kTexts[pick & 7]);
  criteria.flags = kNameSearch | kAllTapes | ((pick & 8) ? kIncludeDirs : 0);
  if (pick & 16) {
    criteria.flags |= kDateSearch | ((pick & 32) ? kDateBefore : kDateAfter);
    criteria.year = 1990;
    criteria.month = 6;
    criteria.day = 15;
  }
  return criteria;
}

// One CSV line split into its fields (quoted fields unquoted).
std::vector<std::string> CsvFields(const std::string& line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      fields.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

void CheckRecords(const CatalogueView& view) {
  for (const OutputFormat format : {OutputFormat::kCsv, OutputFormat::kJson}) {
    std::FILE* file = std::tmpfile();
    fuzz::Check(file != nullptr, "no scratch file");
    {
      Output out(file);
      RecordWriter records(out, format, TapeFieldNames());
      for (int t = 0; t < view.tapeCount(); ++t) records.Add(TapeFields(view.tape(t), t));
      records.Finish();
    }
    const std::string text = fuzz::Contents(file);
    std::fclose(file);
    if (format == OutputFormat::kJson) {
      const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
      fuzz::Check(!parsed.is_discarded() && parsed.is_array() &&
                      parsed.size() == static_cast<std::size_t>(view.tapeCount()),
                  "the JSON does not read back");
      for (int t = 0; t < view.tapeCount(); ++t) {
        fuzz::Check(parsed[t]["label"] == CatalogueText(FieldText(view.tape(t).label)) &&
                        parsed[t]["note"] == CatalogueText(FieldText(view.tape(t).note)),
                    "a JSON text differs from the catalogue's");
      }
      continue;
    }
    // CSV: the lines are the records, as long as no text holds a line end.
    std::vector<std::string> lines;
    std::string line;
    bool quoted = false;
    for (const char c : text) {
      if (c == '"') quoted = !quoted;
      if (c == '\n' && !quoted) {
        lines.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    fuzz::Check(line.empty() && lines.size() == static_cast<std::size_t>(view.tapeCount()) + 1,
                "the CSV has another number of lines");
    for (int t = 0; t < view.tapeCount(); ++t) {
      const std::vector<std::string> fields = CsvFields(lines[static_cast<std::size_t>(t) + 1]);
      fuzz::Check(fields.size() == TapeFieldNames().size(), "a CSV line has another number of fields");
      for (const auto& [at, raw] : {std::pair{1, FieldText(view.tape(t).label)}, {6, FieldText(view.tape(t).note)}}) {
        std::string want = CatalogueText(raw);
        if (!want.empty() && std::string_view("=+-@\t\r").find(want[0]) != std::string_view::npos) want = "'" + want;
        fuzz::Check(fields[static_cast<std::size_t>(at)] == want, "a CSV text differs from the catalogue's");
      }
    }
  }
}

void CheckShown(const CatalogueView& view) {
  ChooseShownText(TextEncoding::kAuto, true);
  for (int t = 0; t < view.tapeCount(); ++t) {
    for (const std::string& text : {ShownText(FieldText(view.tape(t).label)), ShownText(FieldText(view.tape(t).note))}) {
      for (const char c : text)
        fuzz::Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "a control character reaches the terminal");
      fuzz::Check(!nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict).empty(),
                  "a text shown is not UTF-8");
    }
  }
  ChooseShownText(TextEncoding::kAuto, false);
}

void CheckSearch(const CatalogueView& view, const std::string& bytes) {
  const SearchCriteria criteria = CriteriaOf(bytes);
  std::vector<Row> mapped;
  {
    const InstalledTapes installed({&view});
    SearchViews({&view}, criteria, 0, HitFilter{}, [&](const SearchHit& hit) {
      for (int r = 0; r < hit.rowCount; ++r) {
        const SearchRow& row = hit.rows[r];
        mapped.push_back({row.tapeIndex, row.volumeIndex, row.level, EntryIndex(view.tapes().data(), row)});
      }
      return true;
    }, SearchPool{2, 64});
  }
  std::vector<SearchRow> rows(static_cast<std::size_t>(kMaxEntries) * 32);
  NoProgress progress;
  std::vector<Row> tables;
  // The tables' search fills an array: searched a tape at a time, so that
  // no catalogue the format allows fills it.
  for (int t = 0; t < tapeCount; ++t) {
    SearchCriteria one = criteria;
    one.flags = static_cast<std::uint8_t>(one.flags & ~kAllTapes);
    const SearchOutcome outcome = SearchTables(one, t, rows.data(), static_cast<int>(rows.size()), progress);
    if (outcome.arrayFull) return;  // more rows than the array: nothing to compare
    for (int r = 0; r < outcome.rowCount; ++r)
      tables.push_back({rows[r].tapeIndex, rows[r].volumeIndex, rows[r].level, EntryIndex(tapeTable, rows[r])});
  }
  fuzz::Check(mapped == tables, "the search over the mapping differs from the search over the tables");
}

void CheckNote(const fs::path& path, const std::string& bytes) {
  // A note from the input's own bytes, kept to those a note may hold.
  std::string typedNote, held;
  for (std::size_t i = 0; i < bytes.size() && held.size() < 90; i += 7) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x20 || c == 0x7F) continue;
    held += static_cast<char>(c);
  }
  typedNote = CatalogueText(held);
  if (held.size() > 80) held.resize(80);
  const std::string before = FileBytes(path);
  const int code = zendril_cli::Note(path.string(), 1, typedNote, 0);
  const std::string after = FileBytes(path);
  DeleteAllTapes();
  if (code != kExitOk) {
    fuzz::Check(after == before, "a refused note changed the file");
    return;
  }
  // What Zendril's Open, Save Note and Save make of the file.
  std::istringstream in(before);
  NoProgress progress;
  fuzz::Check(ReadTapeData(in, progress).read() && tapeCount >= 1, "a note was set in a file the reader refuses");
  char field[sizeof(TapeRecord::note)] = {};
  std::memcpy(field, held.data(), held.size());
  std::memcpy(tapeTable[0].note, field, sizeof field);
  fuzz::Check(after == TablesBytes(), "the note's file is not the catalogue with that note");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const fs::path path = Folder() / "CAT.TP";
  Write(path, bytes);

  fuzz::EmptyCatalogue();
  std::istringstream in(bytes);
  NoProgress progress;
  const bool read = ReadTapeData(in, progress).read();
  std::string error;
  const auto view = CatalogueView::Open(path.string(), error);
  fuzz::Check(read == (view != nullptr), "the view and the reader disagree on whether the file reads");
  if (view != nullptr) {
    fuzz::Check(view->tapeCount() == tapeCount, "the view holds another number of tapes");
    for (int t = 0; t < tapeCount; ++t) {
      const TapeRecord &a = view->tape(t), &b = tapeTable[t];
      fuzz::Check(std::memcmp(a.label, b.label, sizeof a.label) == 0 && std::memcmp(a.note, b.note, sizeof a.note) == 0 &&
                      a.volumeCount == b.volumeCount,
                  "a tape of the view differs from the reader's");
      for (int v = 0; v < a.volumeCount; ++v) {
        const VolumeRecord &x = a.volumes[v], &y = b.volumes[v];
        fuzz::Check(std::memcmp(x.title, y.title, sizeof x.title) == 0 && x.entryCount == y.entryCount &&
                        x.size == y.size &&
                        (x.entryCount == 0 ||
                         std::memcmp(x.entries, y.entries, sizeof(DirFileRecord) * x.entryCount) == 0),
                    "a volume of the view differs from the reader's");
      }
    }
    CheckSearch(*view, bytes);
    CheckRecords(*view);
    CheckShown(*view);
  }
  DeleteAllTapes();
  CheckNote(path, bytes);
  DeleteAllTapes();
  return 0;
}
