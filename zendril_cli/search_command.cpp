// search: the catalogues searched for names and dates, as the search dump
// or as records.
#include <sys/stat.h>

#include <functional>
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
#include "zendril_cli/shown_text.h"

namespace zendril_cli {
namespace {

// A hit's lines of the search dump, to be shown (shown_text.h).
std::string SearchDumpText(const SearchHit& hit) {
  std::string lines;
  AppendSearchDumpLines(lines, hit.rows, hit.rowCount);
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

  const OutputFormat format = FormatNamed(command.format);
  Output out(stdout);
  std::unique_ptr<RecordWriter> records;
  // The banner or the records' heading, once the catalogues are known sound.
  const std::function<void()> startOutput = [&] {
    if (format == OutputFormat::kText) {
      std::ostringstream banner;
      WriteDumpBanner(banner, "Search Dump");
      out.Put(banner.str());
    } else {
      records = std::make_unique<RecordWriter>(out, format, HitFieldNames());
    }
  };
  std::vector<std::unique_ptr<CatalogueView>> owned;
  std::vector<const CatalogueView*> views;
  // Each hit is formatted on the search's threads; its output comes here a
  // volume's hits at a time.
  const HitFormatter formatter = [&](const SearchHit& hit, std::string& text) {
    const CatalogueView& view = *views[static_cast<std::size_t>(hit.catalogue)];
    if (format == OutputFormat::kCsv)
      AppendHitCsv(text, hit, view);
    else if (format == OutputFormat::kJson)
      AppendHitJson(text, hit, view);
    else if (ShownInUtf8() || ShownOnTerminal())
      text += ShownLines(SearchDumpText(hit));
    else
      AppendSearchDumpLines(text, hit.rows, hit.rowCount);
  };
  const TextSink sink = [&](std::span<const std::string_view> pieces, long long) {
    if (records)
      records->AddFormatted(pieces);
    else
      out.Put(pieces);
    return out.error().empty();
  };
  const auto finish = [&](const ParallelSearchResult& result) {
    if (records) records->Finish();
    return Finish(out, result.hits > 0 ? kExitOk : kExitNothingFound);
  };

  // One catalogue, all its tapes: the search starts while its records are
  // still being read.
  if (catalogues.size() == 1 && command.tape <= 0) {
    std::unique_ptr<CatalogueView> walking = CatalogueView::OpenUnwalked(catalogues.front(), error);
    if (walking == nullptr) return Fail(error);
    views.push_back(walking.get());
    // Into a regular file the hits go as they are found, and should the
    // file turn out damaged they are taken back; a pipe or a terminal gets
    // nothing before the file is known sound.
    const bool early = out.BeginRetractable();
    ParallelSearchResult result;
    {
      const InstalledTapes installed(*walking);
      result =
          SearchWalkingFormatted(*walking, criteria, -1, filter, formatter, command.limit, startOutput, sink, early);
    }
    if (!result.refused) return finish(result);
    out.Retract();
    records.reset();
    if (!walking->Settle(error)) return Fail(error);
    owned.push_back(std::move(walking));
  } else if (!OpenViews(catalogues, owned, views, CatalogueView::Use::kEveryEntry)) {
    return kExitError;
  }
  views.clear();
  for (const std::unique_ptr<CatalogueView>& view : owned) views.push_back(view.get());
  if (command.tape > 0)
    for (const CatalogueView* view : views)
      if (TapeNumbered(*view, command.tape) == nullptr) return kExitError;
  if (InstalledTapes::TooMany(views)) return Fail("the catalogues hold more tapes than one search can number");
  // The dump's headings name each tape by its place among all the tapes.
  const InstalledTapes installed(views);
  startOutput();
  return finish(
      SearchViewsFormatted(views, criteria, command.tape - 1, filter, formatter, command.limit, sink));
}

}  // namespace zendril_cli
