// The web interface's pages: server-rendered HTML, every text of a
// catalogue escaped for where it stands, the script and the style sheet
// served from /assets/ (no inline script or style, so the strict
// Content-Security-Policy holds).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "web/catalogue_source.h"

namespace web {

// A text for HTML, inside an element or a quoted attribute alike.
std::string Html(std::string_view text);
// A field for CSV: quoted when it needs it, and a leading = + - @ kept from
// being taken for a formula by a spreadsheet.
std::string CsvField(std::string_view text);
// A byte count with thousands separators.
std::string Bytes(long long bytes);

// A search asked for, with the words of the form as typed and the query
// that gives it again.
struct SearchForm {
  std::string q, glob, minSize, maxSize, before, on, after, tape;
  bool dirs = false;
  std::string queryString;  // "q=...&glob=..." without offset, limit or format
  bool asked() const {
    return !q.empty() || !glob.empty() || !minSize.empty() || !maxSize.empty() || !before.empty() || !on.empty() ||
           !after.empty();
  }
};

// A page of hits.
struct Found {
  std::vector<Hit> hits;
  long long offset = 0;
  bool more = false;    // hits follow these
  bool cutOff = false;  // the time limit stopped the search
  double seconds = 0;
};

// The tapes to fetch for a set of hits, in tape order.
struct RestoreVolume {
  int volume = 0;
  std::string title;
  long long files = 0, bytes = 0;
};
struct RestoreTape {
  int tape = 0;
  Record record;  // the tape's record
  long long files = 0, bytes = 0;
  std::vector<RestoreVolume> volumes;
};
struct RestoreList {
  std::vector<RestoreTape> tapes;
  std::vector<Hit> hits;  // in tape order
  long long files = 0, bytes = 0;
  bool cutOff = false;
  std::string queryString;  // what asked for it, for the downloads
};

struct PageContext {
  bool allowEdit = false;
  bool hasPlaces = false;
  std::string csrf;
};

std::string TapesPage(const Record& tapes, const PageContext& context);
std::string VolumesPage(const Record& tape, const Record& volumes, const PageContext& context);
std::string TreePage(const Record& tape, const Record& volume, const Record& entries);
std::string EntryPage(const Hit& hit);
std::string SearchPage(const SearchForm& form, const Found* found, const std::string& error);
std::string RestorePage(const RestoreList& list);
std::string RestoreCsv(const RestoreList& list);
std::string RestoreText(const RestoreList& list);
std::string StatisticsPage(const Record& statistics, const Record& tapes);
std::string LoginPage(bool refused);
std::string MessagePage(const std::string& title, const std::string& message);

// The assets, by name ("app.js", "style.css"); null for another name.
const std::string* Asset(std::string_view name);

}  // namespace web
