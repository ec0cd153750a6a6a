// search: the catalogues searched for names and dates, as the search dump
// or as records.
#include <sys/stat.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/entry_packing.h"
#include "catalogue_formats/search_dump.h"
#include "catalogue_formats/volume_dump.h"
#include "zendril_cli/command_support.h"
#include "zendril_cli/subcommands.h"
#include "zendril_cli/parallel_search.h"
#include "zendril_cli/search_request.h"

namespace zendril_cli {
namespace {

// The search dump's lines for one hit, as DumpSearch writes each row.
std::string DumpLines(const SearchHit& hit) {
  std::string lines;
  for (int r = 0; r < hit.rowCount; ++r) {
    const SearchRow& row = hit.rows[r];
    if (row.level <= 1) lines += SearchDumpHeading(row) + "\r\n";
    if (row.entry == nullptr) {
      lines += std::string(4u * row.level + 3, ' ') + "?\r\n";
    } else {
      DirFileFields fields;
      UnpackEntry(*row.entry, fields);
      lines += SearchDumpEntryLine(fields) + "\r\n";
    }
  }
  return lines;
}

// Only a regular file is a catalogue: a folder of that name leaves the word the text.
bool IsFile(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

int Search(SearchCommand command) {
  SearchRequest request;
  std::vector<std::string> catalogues = command.words;
  request.text = command.text;
  // The last word is the text when more words come before it and it names
  // no file.
  if (command.text.empty() && catalogues.size() >= 2 && !IsFile(catalogues.back())) {
    request.text = catalogues.back();
    catalogues.pop_back();
  }
  if (!command.before.empty()) request.dateTest = DateTest::kBefore, request.date = command.before;
  if (!command.on.empty()) request.dateTest = DateTest::kOn, request.date = command.on;
  if (!command.after.empty()) request.dateTest = DateTest::kAfter, request.date = command.after;
  request.dirs = command.dirs;
  request.tape = command.tape;
  request.filter.glob = command.glob;
  if (!SizeOption(command.minSize, "--min-size", request.filter.minSize) ||
      !SizeOption(command.maxSize, "--max-size", request.filter.maxSize))
    return kExitError;
  SearchCriteria criteria;
  HitFilter filter;
  std::string error;
  if (!BuildSearch(request, criteria, filter, error)) return Fail(error);

  std::vector<std::unique_ptr<CatalogueView>> owned;
  std::vector<const CatalogueView*> views;
  if (!OpenViews(catalogues, owned, views, CatalogueView::Use::kEveryEntry)) return kExitError;
  if (command.tape > 0)
    for (const CatalogueView* view : views)
      if (TapeNumbered(*view, command.tape) == nullptr) return kExitError;
  if (InstalledTapes::TooMany(views)) return Fail("the catalogues hold more tapes than one search can number");
  // The dump's headings name each tape by its place among all the tapes.
  const InstalledTapes installed(views);

  const OutputFormat format = FormatNamed(command.format);
  Output out(stdout);
  std::unique_ptr<RecordWriter> records;
  if (format == OutputFormat::kText) {
    std::ostringstream banner;
    WriteDumpBanner(banner, "Search Dump");
    out.Put(banner.str());
  } else {
    records = std::make_unique<RecordWriter>(out, format, HitFieldNames());
  }
  long long written = 0;
  const ParallelSearchResult result =
      SearchViews(views, criteria, command.tape - 1, filter, [&](const SearchHit& hit) {
        if (records)
          records->Add(HitFields(hit, *views[static_cast<std::size_t>(hit.catalogue)]));
        else
          out.Put(DumpLines(hit));
        ++written;
        return out.error().empty() && (command.limit <= 0 || written < command.limit);
      });
  if (records) records->Finish();
  return Finish(out, result.hits > 0 ? kExitOk : kExitNothingFound);
}

}  // namespace zendril_cli
