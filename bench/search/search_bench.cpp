// The catalogue search over 64 tapes x 64 volumes x 3,850 entries (15.8
// million entries of generated 8.3 names in directory trees), against
// `rg -j1 -c TEXT` over the same catalogue exported as tape listings, in
// the same run.
//
// Ratio printed at the end (target): the search of a rare text (no name holds
// it, so the whole catalogue is walked) / rg over the listings <= 1/3.
// The search runs in this process on the catalogue in memory; rg runs as a
// whole process (spawned and waited for) on the listing files, which are in
// the page cache (written just before, and read once before timing). Each is
// timed in repetitions and judged by its median.
// Also measured, for information: a text with a few hundred hits and a
// search by date alone.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/generated_catalogue.h"
#include "bench/support/median_reporter.h"
#include "catalogue/tables.h"
#include "catalogue_formats/listing_writer.h"
#include "catalogue_search/catalogue_search.h"
#include "testing/process.h"

extern char** environ;

namespace {

constexpr int kTapes = 64;
constexpr int kVolumes = 64;
constexpr int kEntries = kMaxEntries;
constexpr long kAllEntries = static_cast<long>(kTapes) * kVolumes * kEntries;

// No name holds it, and it stands nowhere in the listings.
constexpr const char* kRareText = "THESIS";
constexpr const char* kFewHitsText = "MEMO13.";

const char* const kStems[] = {
    "LETTER", "REPORT", "BUDGET", "INVOICE", "MEMO", "NOTES", "SALES", "CLIENT", "ACCOUNT", "PROJECT",
    "SETUP", "INSTALL", "README", "CONFIG", "AUTOEXEC", "COMMAND", "SYSTEM", "WIN", "USER", "PROGMAN",
    "DRIVER", "FONT", "MOUSE", "PRINTER", "BACKUP", "DATA", "INDEX", "CHAPTER", "DRAFT", "FINAL",
    "PLAN", "SCHEDULE", "PAYMENT", "ORDER", "STOCK", "MAIL", "GAME", "SOUND", "IMAGE", "LOGO",
    "LEDGER", "MINUTES", "AGENDA", "QUOTE", "CONTRACT", "PAYROLL", "TAXES", "SURVEY", "MANUAL", "DESIGN"};
const char* const kExtensions[] = {"TXT", "DOC", "EXE", "COM", "SYS", "DAT", "BAK", "INI", "DLL",
                                   "BAT", "WK1", "DBF", "XLS", "BMP", "HLP", "C",   "H",   "OBJ",
                                   "LIB", "PCX", "WRI", "CFG", "DRV", "FON", "TMP", "$$$"};
const char* const kDirectories[] = {"DOS",      "WINDOWS", "SYSTEM", "DATA",    "PROJECTS", "REPORTS", "LETTERS",
                                    "BUDGET",   "GAMES",   "UTILS",  "TEMP",    "BACKUP",   "ACCOUNTS", "CLIENTS",
                                    "SOURCE",   "DRIVERS", "FONTS",  "HELP",    "MAIL",     "INVOICES", "ARCHIVE",
                                    "OLD",      "NEW",     "WORK",   "DOCS",    "BIN",      "LIB",      "INCLUDE"};

// Volumes numbered from 1; one directory name in four ends in two digits.
void BuildCatalogue() {
  generated_catalogue::BuildWeeklyBackups({kTapes, kVolumes, kEntries}, {kStems, kExtensions, kDirectories, true}, 1);
}

std::filesystem::path benchDir;
std::vector<std::string> listingPaths;
std::uintmax_t listingBytes = 0;

void ExportListings() {
  for (int t = 0; t < kTapes; ++t) {
    char name[16];
    std::snprintf(name, sizeof name, "TAPE%02d.LST", t + 1);
    listingPaths.push_back((benchDir / name).string());
    std::ofstream out(listingPaths.back(), std::ios::binary);
    NoProgress progress;
    if (!WriteListing(tapeTable[t], out, progress)) {
      std::fprintf(stderr, "cannot write %s\n", listingPaths.back().c_str());
      std::exit(1);
    }
    listingBytes += std::filesystem::file_size(listingPaths.back());
  }
}

std::unique_ptr<SearchRow[]> rows(new SearchRow[kSearchArrayRows]());
std::map<std::string, SearchOutcome> outcomes;

SearchCriteria Criteria(const char* text, std::uint8_t flags) {
  SearchCriteria criteria{};
  std::snprintf(criteria.text, sizeof criteria.text, "%s", text);
  FoldSearchText(criteria.text);
  criteria.flags = static_cast<std::uint8_t>(flags | kAllTapes | (text[0] ? kNameSearch : 0));
  criteria.year = 1994;
  criteria.month = 6;
  criteria.day = 15;
  return criteria;
}

void BM_Search(benchmark::State& state, const char* name, SearchCriteria criteria) {
  SearchOutcome outcome{};
  for (auto _ : state) {
    NoProgress progress;
    outcome = SearchTables(criteria, 0, rows.get(), kSearchArrayRows, progress);
    benchmark::DoNotOptimize(outcome);
  }
  if (outcome.arrayFull) state.SkipWithError("the array filled up: the catalogue was not walked to its end");
  outcomes[name] = outcome;
  state.counters["hits"] = outcome.hitCount;
  state.counters["entries/s"] = benchmark::Counter(static_cast<double>(kAllEntries), benchmark::Counter::kIsIterationInvariantRate);
}

// rg's exit status: 0 found, 1 found nothing.
int RunRipgrep(const char* text) {
  std::vector<std::string> words = {"rg", "-j1", "-c", text};
  words.insert(words.end(), listingPaths.begin(), listingPaths.end());
  test_support::ProcessOptions quiet;
  quiet.discardOutput = true;
  return test_support::RunProgram(words, quiet).status;
}

void BM_Ripgrep(benchmark::State& state, const char* text) {
  for (auto _ : state)
    if (RunRipgrep(text) != 1) state.SkipWithError("rg failed, or found the rare text");
  state.counters["entries/s"] = benchmark::Counter(static_cast<double>(kAllEntries), benchmark::Counter::kIsIterationInvariantRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * listingBytes));
}

constexpr int kRepetitions = 9;

}  // namespace

int main(int argc, char** argv) {
  benchDir = std::filesystem::temp_directory_path() / ("search_bench." + std::to_string(getpid()));
  std::filesystem::create_directories(benchDir);
  BuildCatalogue();
  ExportListings();
  // Warm: the listings into the page cache, the tables into whatever cache holds them.
  RunRipgrep(kRareText);
  {
    NoProgress progress;
    if (SearchTables(Criteria(kRareText, 0), 0, rows.get(), kSearchArrayRows, progress).hitCount != 0) {
      std::fprintf(stderr, "a name holds the rare text %s\n", kRareText);
      return 1;
    }
  }

  benchmark::Initialize(&argc, argv);
  auto timed = [](benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(kRepetitions)->DisplayAggregatesOnly(true);
  };
  timed(benchmark::RegisterBenchmark("ripgrep_rare_text", BM_Ripgrep, kRareText));
  timed(benchmark::RegisterBenchmark("search_rare_text", BM_Search, "search_rare_text", Criteria(kRareText, 0)));
  timed(benchmark::RegisterBenchmark("search_few_hundred_hits", BM_Search, "search_few_hundred_hits", Criteria(kFewHitsText, 0)));
  timed(benchmark::RegisterBenchmark("search_date_only", BM_Search, "search_date_only", Criteria("", kDateSearch | kDateOn)));
  bench_support::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("catalogue: %d tapes x %d volumes x %d entries = %ld entries; listings: %llu bytes in %d files\n",
              kTapes, kVolumes, kEntries, kAllEntries, static_cast<unsigned long long>(listingBytes), kTapes);
  for (const auto& [name, outcome] : outcomes)
    std::printf("%-40s hits %d, rows %d\n", name.c_str(), outcome.hitCount, outcome.rowCount);
  for (const char* name : {"search_rare_text", "search_few_hundred_hits", "search_date_only", "ripgrep_rare_text"}) {
    const double ms = reporter.medians[name];
    if (ms > 0) std::printf("%-24s %8.2f ms  %6.1f million entries/s\n", name, ms, kAllEntries / ms / 1000.0);
  }
  const double ours = reporter.medians["search_rare_text"], theirs = reporter.medians["ripgrep_rare_text"];
  std::printf("ratio search/rg (rare text \"%s\"): %.3f (target <= 0.333; the search in process on the tables, "
              "single-threaded; `rg -j1 -c` as a whole process on the listings, page cache warm; median of %d "
              "repetitions each)\n",
              kRareText, theirs > 0 ? ours / theirs : 0.0, kRepetitions);

  DeleteAllTapes();
  std::error_code ignored;
  std::filesystem::remove_all(benchDir, ignored);
  return 0;
}
