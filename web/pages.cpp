// The pages' HTML. Every text of a catalogue goes through Html(); the
// links are built from numbers; the charts are SVG drawn here.
#include "web/pages.h"

#include <algorithm>
#include <cstdio>

namespace web {
namespace {

// Turns catalogue records and search results into finished HTML pages, and a restore list also
// into CSV or plain text, each returned as one string. Fields are read from the JSON records by
// name with Text and Count, which give an empty string or 0 for a missing field, so one page can
// serve records of different shape. The page functions escape catalogue text with Html while they
// build the body, then hand the body to Page, which escapes the title itself and adds the frame.
// Nothing here keeps state between calls, so a page depends on its arguments alone.
std::string Text(const Record& record, const char* field) {
  const auto found = record.find(field);
  if (found == record.end() || found->is_null()) return {};
  if (found->is_string()) return found->get<std::string>();
  return found->dump();
}

// A field that is missing, null or not a number counts as 0, so a caller cannot tell an absent
// size from a size of zero. A number stored as a string also gives 0.
long long Count(const Record& record, const char* field) {
  const auto found = record.find(field);
  return found != record.end() && found->is_number() ? found->get<long long>() : 0;
}

std::string Number(long long value) { return std::to_string(value); }

// The fields that the two kinds of catalogue name differently.
std::string TitleOf(const Record& r) {
  // A record without a title falls back to the other two names joined together. That gives a plain
  // name as long as only one of them is present, since the absent one adds an empty string.
  const std::string title = Text(r, "title");
  return title.empty() ? Text(r, "volume_name") + Text(r, "name") : title;
}
// Joins two fields on the footing that a record carries only one of them. A record with both would
// show the two dates run together.
std::string DateOf(const Record& r) { return Text(r, "date") + Text(r, "modified"); }
// Either mark is enough: a true "directory" field or a "kind" of "directory". value() covers only
// a missing key, so a "directory" field that is present has to be a boolean, or the JSON library
// throws.
bool IsDirectory(const Record& r) { return r.value("directory", false) || Text(r, "kind") == "directory"; }

// "1994-03-12T21:14" as "1994-03-12 21:14".
std::string ShownDate(const std::string& iso) {
  // A date without a T, such as "1994-03-12", passes through unchanged, and so does an empty one.
  std::string shown = iso;
  std::replace(shown.begin(), shown.end(), 'T', ' ');
  return shown;
}

// The title is escaped here, in both places it appears, so callers pass it raw; escaping it
// beforehand would show "&amp;" to the reader. The body goes in as it is, so whoever builds it
// must already have escaped every text in it.
std::string Page(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<title>" + Html(title) + " - Tape catalogue</title>"
         "<link rel=\"stylesheet\" href=\"/assets/style.css\">"
         "<script src=\"/assets/app.js\" defer></script></head>\n<body>"
         "<header><nav><a href=\"/\">Tapes</a><a href=\"/search\">Search</a>"
         "<a href=\"/restore-list\">Restore list</a><a href=\"/statistics\">Statistics</a></nav></header>\n"
         "<main><h1>" + Html(title) + "</h1>\n" + body + "</main></body></html>\n";
}

std::string TapeLink(int tape) { return "/tapes/" + Number(tape); }
std::string VolumeLink(int tape, int volume) { return TapeLink(tape) + "/volumes/" + Number(volume); }
// The three link functions build on one another: tape 3, volume 2, entry 15 gives
// "/tapes/3/volumes/2/entries/15". They take integers only, so the result needs no escaping in an
// attribute.
std::string EntryLink(const Hit& hit) {
  return VolumeLink(hit.tape, hit.volume) + "/entries/" + Number(hit.entry);
}
// Names a hit by its three numbers, so tape 3, volume 2, entry 15 becomes "3.2.15". The tick boxes
// of the results and the restore link of an entry's page both send this form as "pick", so the two
// must stay alike.
std::string Pick(const Hit& hit) {
  return Number(hit.tape) + "." + Number(hit.volume) + "." + Number(hit.entry);
}

// Only the value is escaped; name, label and type go in raw and must be constants of the program.
// A longest of 0 leaves maxlength out. The browser alone applies that limit, so it does not bind
// what a request can send.
std::string Field(const char* name, const char* label, const std::string& value, const char* type = "text",
                  int longest = 0) {
  return std::string("<label>") + label + " <input type=\"" + type + "\" name=\"" + name + "\" value=\"" +
         Html(value) + "\"" + (longest > 0 ? " maxlength=\"" + Number(longest) + "\"" : "") + "></label>";
}

// The hits' rows of the results table (the same for the first page and
// those that "more" adds).
std::string HitRows(const std::vector<Hit>& hits) {
  std::string rows;
  for (const Hit& hit : hits) {
    const Record& r = hit.record;
    const bool dir = IsDirectory(r);
    // The box stands outside the form it belongs to: its form attribute ties it to the empty form
    // "picks" that SearchPage writes before the table. Renaming either one would leave the ticked
    // hits out of the request.
    rows += "<tr><td><input type=\"checkbox\" name=\"pick\" value=\"" + Pick(hit) + "\" form=\"picks\"></td>"
            "<td class=\"path\"><a href=\"" + EntryLink(hit) + "\">" + Html(Text(r, "path")) + "</a></td>"
            "<td class=\"size\" data-value=\"" + Number(Count(r, "size")) + "\">" +
            (dir ? std::string("&lt;DIR&gt;") : Bytes(Count(r, "size"))) + "</td>"
            "<td class=\"date\">" + Html(ShownDate(DateOf(r))) + "</td>"
            "<td data-value=\"" + Number(hit.tape) + "\"><a href=\"" + TapeLink(hit.tape) + "\">" + Number(hit.tape) +
            " " + Html(Text(r, "label")) + "</a></td>"
            "<td data-value=\"" + Number(hit.volume) + "\"><a href=\"" + VolumeLink(hit.tape, hit.volume) + "\">" +
            Number(hit.volume) + " " + Html(TitleOf(r)) + "</a></td></tr>\n";
  }
  return rows;
}

// A horizontal bar chart: one row per bar, its label and its value shown.
std::string BarChart(const std::string& title, const std::vector<std::pair<std::string, long long>>& bars,
                     bool bytes) {
  if (bars.empty()) return "<p>Nothing to draw.</p>";
  // Starting at 1 rather than 0 keeps the division below valid when every value is 0.
  long long most = 1;
  for (const auto& bar : bars) most = std::max(most, bar.second);
  // The width is made of the labels on the left, the longest possible bar, and 150 more for the
  // value written after the bar: 260 + 420 + 150 = 830.
  const int rowHeight = 22, labelWidth = 260, barWidth = 420, width = labelWidth + barWidth + 150;
  const int height = rowHeight * static_cast<int>(bars.size()) + 10;
  std::string svg = "<figure><figcaption>" + Html(title) + "</figcaption><svg class=\"chart\" role=\"img\" width=\"" +
                    Number(width) + "\" height=\"" + Number(height) + "\" viewBox=\"0 0 " + Number(width) + " " +
                    Number(height) + "\" xmlns=\"http://www.w3.org/2000/svg\"><title>" + Html(title) + "</title>";
  int y = 5;
  for (const auto& [label, value] : bars) {
    // Scales against the largest value: with a most of 1000, a value of 500 gives 500 * 420 / 1000
    // = 210. Integer division would make a small value vanish, so anything above zero gets at
    // least 1; 5 against 10,000,000 comes to 0 and is drawn as 1. A true zero stays without a bar.
    const long long length = std::max<long long>(value > 0 ? 1 : 0, value * barWidth / most);
    svg += "<text x=\"" + Number(labelWidth - 6) + "\" y=\"" + Number(y + 15) + "\" text-anchor=\"end\">" +
           Html(label) + "</text><rect x=\"" + Number(labelWidth) + "\" y=\"" + Number(y + 3) + "\" width=\"" +
           Number(length) + "\" height=\"" + Number(rowHeight - 6) + "\"></rect><text x=\"" +
           Number(labelWidth + length + 6) + "\" y=\"" + Number(y + 15) + "\">" +
           (bytes ? Bytes(value) : Number(value)) + "</text>";
    y += rowHeight;
  }
  return svg + "</svg></figure>\n";
}

// A column chart of counts by year.
std::string ColumnChart(const std::string& title, const std::vector<std::pair<std::string, long long>>& columns) {
  if (columns.empty()) return "<p>Nothing to draw.</p>";
  // As in BarChart, a floor of 1 avoids dividing by zero when all the counts are 0.
  long long most = 1;
  for (const auto& column : columns) most = std::max(most, column.second);
  const int columnWidth = 34, chartHeight = 200, top = 20, bottom = 40;
  const int width = columnWidth * static_cast<int>(columns.size()) + 20, height = top + chartHeight + bottom;
  std::string svg = "<figure><figcaption>" + Html(title) + "</figcaption><svg class=\"chart\" role=\"img\" width=\"" +
                    Number(width) + "\" height=\"" + Number(height) + "\" viewBox=\"0 0 " + Number(width) + " " +
                    Number(height) + "\" xmlns=\"http://www.w3.org/2000/svg\"><title>" + Html(title) + "</title>";
  int x = 10;
  for (const auto& [label, value] : columns) {
    const long long length = std::max<long long>(value > 0 ? 1 : 0, value * chartHeight / most);
    // SVG counts y downwards, so a column is placed by its top edge: a length of 50 gives 20 + 200
    // - 50 = 170, and its foot lands on 220 like every other column's. The tallest column starts
    // at 20, which leaves the strip above it for its count.
    const long long y = top + chartHeight - length;
    // The tooltip says "files" whatever is passed in, so this chart suits counts of files only.
    // The year stands 16 below the common foot, inside the bottom margin.
    svg += "<rect x=\"" + Number(x + 3) + "\" y=\"" + Number(y) + "\" width=\"" + Number(columnWidth - 6) +
           "\" height=\"" + Number(length) + "\"><title>" + Html(label) + ": " + Number(value) +
           " files</title></rect><text x=\"" + Number(x + columnWidth / 2) + "\" y=\"" + Number(y - 4) +
           "\" text-anchor=\"middle\" class=\"small\">" + Number(value) + "</text><text x=\"" +
           Number(x + columnWidth / 2) + "\" y=\"" + Number(top + chartHeight + 16) +
           "\" text-anchor=\"middle\" class=\"small\">" + Html(label) + "</text>";
    x += columnWidth;
  }
  return svg + "</svg></figure>\n";
}

}  // namespace

// Works character by character in one pass, so the ampersands it writes are not escaped again.
// Calling it twice on the same text does escape twice, so each text must go through exactly once.
// Both kinds of quote are replaced, which is what lets the result stand in an attribute; other
// bytes, UTF-8 included, pass unchanged.
std::string Html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string CsvField(std::string_view text) {
  std::string field(text);
  // This comes before the check for quoting, so that the apostrophe ends up inside the quotes, at
  // the start of the cell's content. A harmless name such as "-old" gets the apostrophe too, and a
  // program that reads the CSV will see it.
  if (!field.empty() && (field[0] == '=' || field[0] == '+' || field[0] == '-' || field[0] == '@'))
    field.insert(0, "'");
  if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
  std::string quoted = "\"";
  for (const char c : field) {
    // A quote inside a quoted field is written twice. For example a"b,c becomes "a""b,c".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::string Bytes(long long bytes) {
  std::string digits = std::to_string(bytes < 0 ? -bytes : bytes), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before a digit when the digits left, this one included, are a multiple of
    // three. For 1234567 that happens at i = 1 (6 left) and i = 4 (3 left), which gives 1,234,567;
    // the test on i keeps a comma from leading a number such as 123456.
    if (i && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return (bytes < 0 ? "-" : "") + out;
}

std::string TapesPage(const Record& tapes, const PageContext& context) {
  std::string body = "<table class=\"sortable\" id=\"tapes\"><thead><tr><th>Tape</th><th>Label</th>";
  if (context.hasPlaces) body += "<th>Barcode</th><th>Location</th>";
  body += "<th>Note</th><th>Volumes</th><th>Bytes total</th><th>Used</th><th>How full</th></tr></thead><tbody>\n";
  for (const Record& tape : tapes) {
    // The used bytes come under one of two field names, and the absent one adds 0. A record
    // holding both would have them summed.
    const long long number = Count(tape, "tape"), total = Count(tape, "bytes_total"),
                    used = Count(tape, "bytes_used") + Count(tape, "bytes");
    body += "<tr><td data-value=\"" + Number(number) + "\">" + Number(number) + "</td><td><a href=\"" +
            TapeLink(static_cast<int>(number)) + "\">" + Html(Text(tape, "label")) + "</a></td>";
    // The condition must match the one for the headings above, or the cells would shift against
    // their columns.
    if (context.hasPlaces) body += "<td>" + Html(Text(tape, "barcode")) + "</td><td>" + Html(Text(tape, "location")) + "</td>";
    // The last cell sorts by thousandths but shows whole percent: 995 used of 1000 gives a
    // data-value of 995 and the title "99% used". The meter's value is held to its maximum, while
    // the title is not, so 1200 used of 1000 draws a full meter that says "120% used". With no
    // known total the cell stays empty and its value is 0, which also avoids the division.
    body += "<td class=\"note\">" + Html(Text(tape, "note")) + "</td><td data-value=\"" + Number(Count(tape, "volumes")) +
            "\">" + Number(Count(tape, "volumes")) + "</td><td class=\"size\" data-value=\"" + Number(total) + "\">" +
            Bytes(total) + "</td><td class=\"size\" data-value=\"" + Number(used) + "\">" + Bytes(used) +
            "</td><td data-value=\"" + Number(total > 0 ? used * 1000 / total : 0) + "\">" +
            (total > 0 ? "<meter min=\"0\" max=\"" + Number(total) + "\" value=\"" + Number(std::min(used, total)) +
                             "\" title=\"" + Number(used * 100 / total) + "% used\"></meter>"
                       : std::string()) +
            "</td></tr>\n";
  }
  body += "</tbody></table>\n";
  if (tapes.empty()) body += "<p>The catalogue holds no tapes.</p>";
  return Page("Tapes", body);
}

std::string VolumesPage(const Record& tape, const Record& volumes, const PageContext& context) {
  const int number = static_cast<int>(Count(tape, "tape"));
  std::string body = "<dl class=\"fields\"><dt>Label</dt><dd>" + Html(Text(tape, "label")) + "</dd>";
  if (context.hasPlaces)
    body += "<dt>Barcode</dt><dd>" + Html(Text(tape, "barcode")) + "</dd><dt>Location</dt><dd>" +
            Html(Text(tape, "location")) + "</dd>";
  body += "<dt>Note</dt><dd class=\"note\">" + Html(Text(tape, "note")) + "</dd><dt>Catalogue</dt><dd>" +
          Html(Text(tape, "catalogue")) + "</dd></dl>\n";
  // The form appears only where editing is allowed, but leaving it out does not stop a request to
  // its address; that has to be decided where the post is handled.
  if (context.allowEdit) {
    // The hidden field returns the token from the page context with the post, so the handler can
    // compare it with its own.
    body += "<form method=\"post\" action=\"" + TapeLink(number) + "/edit\" class=\"edit\">"
            "<input type=\"hidden\" name=\"csrf\" value=\"" + Html(context.csrf) + "\">" +
            Field("note", "Note", Text(tape, "note"), "text", 80);
    // Without places the form sends neither barcode nor location, so the handler must cope with
    // both being absent from the post.
    if (context.hasPlaces)
      body += Field("barcode", "Barcode", Text(tape, "barcode")) + Field("location", "Location", Text(tape, "location"));
    body += "<button type=\"submit\">Save</button></form>\n";
  }
  body += "<p><a href=\"/search?tape=" + Number(number) + "&amp;glob=*\">All files of this tape</a></p>"
          "<table class=\"sortable\" id=\"volumes\"><thead><tr><th>Volume</th><th>Title</th><th>Created</th><th>Version</th>"
          "<th>Size</th><th>Entries</th></tr></thead><tbody>\n";
  for (const Record& volume : volumes) {
    const long long v = Count(volume, "volume");
    // The creation date comes either as separate date and time fields or as one "created" field,
    // and whichever is missing adds nothing. With only "created" a leading space remains, which
    // HTML does not show.
    body += "<tr><td data-value=\"" + Number(v) + "\">" + Number(v) + "</td><td><a href=\"" +
            VolumeLink(number, static_cast<int>(v)) + "\">" + Html(TitleOf(volume)) + "</a></td><td>" +
            Html(Text(volume, "created_date") + " " + Text(volume, "created_time") + ShownDate(Text(volume, "created"))) + "</td><td>" +
            Html(Text(volume, "version")) + "</td><td class=\"size\" data-value=\"" + Number(Count(volume, "size")) +
            "\">" + Bytes(Count(volume, "size")) + "</td><td data-value=\"" + Number(Count(volume, "entries")) +
            "\">" + Number(Count(volume, "entries")) + "</td></tr>\n";
  }
  body += "</tbody></table>\n";
  // The label goes in unescaped here because Page escapes the whole title.
  return Page("Tape " + Number(number) + ": " + Text(tape, "label"), body);
}

std::string TreePage(const Record& tape, const Record& volume, const Record& entries) {
  const int t = static_cast<int>(Count(tape, "tape")), v = static_cast<int>(Count(volume, "volume"));
  std::string body = "<p><a href=\"" + TapeLink(t) + "\">Tape " + Number(t) + " " + Html(Text(tape, "label")) +
                     "</a> &#8250; volume " + Number(v) + " " + Html(TitleOf(volume)) +
                     "</p>\n<p class=\"tree-commands\"><button type=\"button\" id=\"open-all\">Open all</button> "
                     "<button type=\"button\" id=\"close-all\">Close all</button></p>\n<ul class=\"tree\">\n";
  // Entries come depth first; a directory holds the deeper entries that follow it.
  std::vector<long long> open;  // the levels of the directories open around the next entry
  for (const Record& entry : entries) {
    const long long level = Count(entry, "level");
    // Closes each open directory that is not above this entry. With directories open at levels 0
    // and 1, a file at level 1 closes the second and stays in the first, while an entry at level 0
    // closes both. This relies on the order of the entries: one out of place would be shown under
    // the wrong directory.
    while (!open.empty() && open.back() >= level) {
      body += "</ul></details></li>\n";
      open.pop_back();
    }
    // Only the numbers matter for EntryLink, so the record stays empty. A negative entry number
    // marks a folder without a page; a missing number reads as 0 and would still get a link.
    const Hit place{Record(), t, v, static_cast<int>(Count(entry, "entry"))};
    // A folder that only its entries' paths name has no page of its own.
    const std::string name = place.entry < 0 ? Html(Text(entry, "name"))
                                             : "<a href=\"" + EntryLink(place) + "\">" + Html(Text(entry, "name")) + "</a>";
    const std::string date = "<span class=\"date\">" + Html(ShownDate(DateOf(entry))) + "</span>";
    if (entry.value("directory", false)) {
      // Only directories with nothing open around them start unfolded, so the page first shows the
      // top level and what lies directly in it. The list item is left unclosed on purpose: the
      // loop above or the one after the last entry closes it.
      body += std::string("<li class=\"dir\"><details") + (open.empty() ? " open" : "") + "><summary>" + name + " " +
              date + "</summary><ul>\n";
      open.push_back(level);
    } else {
      body += "<li class=\"file\">" + name + " <span class=\"size\">" + Bytes(Count(entry, "size")) + "</span> " +
              date + "</li>\n";
    }
  }
  // The directories still open after the last entry have no later entry to close them, so their
  // tags are closed here, once for each level left.
  for (std::size_t i = 0; i < open.size(); ++i) body += "</ul></details></li>\n";
  body += "</ul>\n";
  return Page("Volume " + Number(v) + " of tape " + Number(t), body);
}

std::string EntryPage(const Hit& hit) {
  const Record& r = hit.record;
  const bool dir = IsDirectory(r);
  std::string body =
      "<dl class=\"fields\"><dt>Path</dt><dd class=\"path\">" + Html(Text(r, "path")) + "</dd><dt>Size</dt><dd>" +
      (dir ? std::string("directory") : Bytes(Count(r, "size")) + " bytes") + "</dd><dt>Date</dt><dd>" +
      Html(ShownDate(DateOf(r))) + "</dd><dt>Tape</dt><dd><a href=\"" + TapeLink(hit.tape) + "\">" +
      Number(hit.tape) + " " + Html(Text(r, "label")) + "</a></dd><dt>Volume</dt><dd><a href=\"" +
      VolumeLink(hit.tape, hit.volume) + "\">" + Number(hit.volume) + " " + Html(TitleOf(r)) +
      "</a></dd><dt>Catalogue</dt><dd>" + Html(Text(r, "catalogue")) + "</dd></dl>\n<p><a href=\"/restore-list?pick=" +
      Pick(hit) + "\">Restore list of this " + (dir ? "directory" : "file") + "</a></p>\n";
  // The path is passed raw, since Page does the escaping for titles.
  return Page(Text(r, "path"), body);
}

// A null found means that no search was run, so the page shows the form alone, with the error if
// there is one. An empty result is different: it still gets its status line and table. The form is
// filled with the words as typed, so a mistaken one can be corrected in place.
std::string SearchPage(const SearchForm& form, const Found* found, const std::string& error) {
  std::string body =
      "<form method=\"get\" action=\"/search\" class=\"search\" id=\"search\">" +
      Field("q", "Text", form.q, "search") + Field("glob", "Wildcards", form.glob) +
      Field("min_size", "Size from", form.minSize) + Field("max_size", "to", form.maxSize) +
      Field("before", "Before", form.before, "date") + Field("on", "On", form.on, "date") +
      Field("after", "After", form.after, "date") + Field("tape", "Tape", form.tape, "number") +
      "<label><input type=\"checkbox\" name=\"dirs\" value=\"1\"" + (form.dirs ? " checked" : "") +
      "> Directories too</label> <button type=\"submit\">Search</button></form>\n";
  if (!error.empty()) body += "<p class=\"error\" role=\"alert\">" + Html(error) + "</p>\n";
  if (found != nullptr) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", found->seconds);
    // The count of hits up to the end of this page, which is also the offset of the next one. With
    // an offset of 50 and 25 hits, the status reads "Hits 51 to 75" and the link for more carries
    // offset=75.
    const long long last = found->offset + static_cast<long long>(found->hits.size());
    body += "<p class=\"status\" id=\"status\">";
    if (found->hits.empty())
      body += found->offset > 0 ? "No more hits." : "No hits.";
    else
      body += "Hits " + Number(found->offset + 1) + " to " + Number(last) + (found->more ? ", more follow." : ".");
    if (found->cutOff)
      body += " <strong class=\"cut-off\">The search stopped after " + std::string(seconds) +
              " s, its time limit: these are the hits it found by then.</strong>";
    // This form has no fields of its own; the tick boxes in the rows and the button below the
    // table join it through their form attributes. It must keep the id "picks".
    body += "</p>\n<form method=\"get\" action=\"/restore-list\" id=\"picks\"></form>\n"
            "<table class=\"sortable results\" id=\"results\"><thead><tr><th></th><th>Path</th><th>Size</th>"
            "<th>Date</th><th>Tape</th><th>Volume</th></tr></thead><tbody>\n" +
            HitRows(found->hits) + "</tbody></table>\n<p class=\"commands\">";
    if (found->more)
      body += "<a id=\"more\" href=\"/search?" + Html(form.queryString) + "&amp;offset=" + Number(last) +
              "\">More</a> ";
    body += "<button type=\"submit\" form=\"picks\">Restore list of the ticked hits</button> "
            "<a href=\"/restore-list?" + Html(form.queryString) + "\">Restore list of this search</a></p>\n";
  }
  return Page("Search", body);
}

std::string RestorePage(const RestoreList& list) {
  std::string body = "<p class=\"status\">" + Number(list.files) + (list.files == 1 ? " entry, " : " entries, ") +
                     Bytes(list.bytes) + " bytes, on " + Number(static_cast<long long>(list.tapes.size())) +
                     (list.tapes.size() == 1 ? " tape." : " tapes.");
  if (list.cutOff)
    body += " <strong class=\"cut-off\">The search stopped at its limit: the list holds the hits found by then.</strong>";
  body += "</p>\n<p><a href=\"/restore-list?" + Html(list.queryString) + "&amp;format=csv\" id=\"csv\">Download CSV</a> "
          "<a href=\"/restore-list?" + Html(list.queryString) + "&amp;format=text\" id=\"text\">Download text</a></p>\n"
          "<h2>Tapes to fetch, in order</h2><table id=\"tapes\"><thead><tr><th>Tape</th><th>Label</th><th>Barcode</th>"
          "<th>Location</th><th>Volumes</th><th>Entries</th><th>Bytes</th></tr></thead><tbody>\n";
  for (const RestoreTape& tape : list.tapes) {
    std::string volumes;
    // The titles are escaped while this text is put together, because it goes into the row as it
    // is. One tape may read "1 Title (12), 2 Other (3)", with the number of entries in brackets.
    for (const RestoreVolume& volume : tape.volumes)
      volumes += (volumes.empty() ? "" : ", ") + Number(volume.volume) + " " + Html(volume.title) + " (" +
                 Number(volume.files) + ")";
    body += "<tr><td><a href=\"" + TapeLink(tape.tape) + "\">" + Number(tape.tape) + "</a></td><td>" +
            Html(Text(tape.record, "label")) + "</td><td>" + Html(Text(tape.record, "barcode")) + "</td><td>" +
            Html(Text(tape.record, "location")) + "</td><td>" + volumes + "</td><td>" + Number(tape.files) +
            "</td><td class=\"size\">" + Bytes(tape.bytes) + "</td></tr>\n";
  }
  body += "</tbody></table>\n<h2>Entries</h2><table class=\"sortable\" id=\"entries\"><thead><tr><th>Path</th>"
          "<th>Size</th><th>Date</th><th>Tape</th><th>Volume</th></tr></thead><tbody>\n";
  for (const Hit& hit : list.hits) {
    const Record& r = hit.record;
    body += "<tr><td class=\"path\"><a href=\"" + EntryLink(hit) + "\">" + Html(Text(r, "path")) +
            "</a></td><td class=\"size\" data-value=\"" + Number(Count(r, "size")) + "\">" + Bytes(Count(r, "size")) +
            "</td><td class=\"date\">" + Html(ShownDate(DateOf(r))) + "</td><td data-value=\"" + Number(hit.tape) +
            "\">" + Number(hit.tape) + " " + Html(Text(r, "label")) + "</td><td data-value=\"" + Number(hit.volume) +
            "\">" + Number(hit.volume) + " " + Html(TitleOf(r)) + "</td></tr>\n";
  }
  body += "</tbody></table>\n";
  return Page("Restore list", body);
}

// Writes one line for each hit, in the order of the list. Sizes are plain digits and dates keep
// their stored form, unlike on the page, so that other programs can read them. The columns must
// stay in step with the heading line.
std::string RestoreCsv(const RestoreList& list) {
  std::string csv = "tape,label,barcode,location,volume,title,path,size,date,directory\n";
  for (const Hit& hit : list.hits) {
    const Record& r = hit.record;
    const RestoreTape* tape = nullptr;
    // The label comes from the hit, but barcode and location stand only in the tape's record, so
    // that is looked up by number. The search through the tapes runs again for each hit. A tape
    // that is not in the list leaves both columns empty, through the empty record below.
    for (const RestoreTape& t : list.tapes)
      if (t.tape == hit.tape) tape = &t;
    const Record none;
    const Record& tapeRecord = tape ? tape->record : none;
    csv += Number(hit.tape) + "," + CsvField(Text(r, "label")) + "," + CsvField(Text(tapeRecord, "barcode")) + "," +
           CsvField(Text(tapeRecord, "location")) + "," + Number(hit.volume) + "," + CsvField(TitleOf(r)) + "," +
           CsvField(Text(r, "path")) + "," + Number(Count(r, "size")) + "," + CsvField(DateOf(r)) + "," +
           (IsDirectory(r) ? "true" : "false") + "\n";
  }
  return csv;
}

// Nothing here is escaped, so the result is fit to be sent as plain text but not as HTML. Barcode
// and location are left out of a tape's line when they are empty.
std::string RestoreText(const RestoreList& list) {
  std::string text = "Restore list: " + Number(list.files) + " entries, " + Bytes(list.bytes) + " bytes, on " +
                     Number(static_cast<long long>(list.tapes.size())) + " tapes" +
                     (list.cutOff ? " (the search stopped at its limit: only the hits found by then)" : "") + "\n";
  for (const RestoreTape& tape : list.tapes) {
    text += "\nTape " + Number(tape.tape) + "  " + Text(tape.record, "label");
    if (!Text(tape.record, "barcode").empty()) text += "  barcode " + Text(tape.record, "barcode");
    if (!Text(tape.record, "location").empty()) text += "  at " + Text(tape.record, "location");
    text += "  (" + Number(tape.files) + " entries, " + Bytes(tape.bytes) + " bytes)\n";
    for (const RestoreVolume& volume : tape.volumes) {
      text += "  Volume " + Number(volume.volume) + "  " + volume.title + "  (" + Number(volume.files) + " entries, " +
              Bytes(volume.bytes) + " bytes)\n";
      // Goes through all the hits again for each volume, so the hits need not be grouped, at the
      // cost of volumes times hits. A hit whose tape or volume is missing from the list's tapes is
      // not printed, though it may be part of the totals above.
      for (const Hit& hit : list.hits)
        if (hit.tape == tape.tape && hit.volume == volume.volume)
          text += "    " + Text(hit.record, "path") + "  " + Bytes(Count(hit.record, "size")) + "  " +
                  ShownDate(DateOf(hit.record)) + "\n";
    }
  }
  return text;
}

std::string StatisticsPage(const Record& statistics, const Record& tapes) {
  std::string body = "<dl class=\"fields\">";
  // Bytes is used for the plain counts too, just for its thousands separators. A figure that the
  // statistics lack is shown as 0.
  for (const auto& [field, label] : {std::pair{"tapes", "Tapes"}, {"volumes", "Volumes"},
                                     {"directories", "Directories"}, {"files", "Files"}, {"bytes", "Bytes"}})
    body += std::string("<dt>") + label + "</dt><dd>" + Bytes(Count(statistics, field)) + "</dd>";
  body += "</dl>\n";
  std::vector<std::pair<std::string, long long>> perTape, years, largest;
  for (const Record& tape : tapes)
    perTape.emplace_back(Text(tape, "tape") + " " + Text(tape, "label"), Count(tape, "bytes_used") + Count(tape, "bytes"));
  // Both lists are optional; without them the chart is replaced by its "Nothing to draw." line.
  // The years are an object from year to count, and a count that is not a number makes the
  // conversion throw.
  if (const auto found = statistics.find("years"); found != statistics.end())
    for (const auto& [year, files] : found->items()) years.emplace_back(year, files.get<long long>());
  if (const auto found = statistics.find("largest"); found != statistics.end())
    for (const Record& hit : *found) {
      std::string path = Text(hit, "path");
      // Keeps the end of a long path, where the file's name stands: 3 dots and the last 37 make
      // 40, so a path of 50 loses its first 13. The label then has a better chance of fitting the
      // space BarChart leaves for it.
      if (path.size() > 40) path = "..." + path.substr(path.size() - 37);
      largest.emplace_back(path, Count(hit, "size"));
    }
  body += BarChart("Bytes used per tape", perTape, true) + ColumnChart("Files by year", years) +
          BarChart("Largest files", largest, true);
  return Page("Statistics", body);
}

// The token is sent in the body of a post, not in the address, and a refused one is not written
// back into the page.
std::string LoginPage(bool refused) {
  std::string body = refused ? "<p class=\"error\" role=\"alert\">That is not the token.</p>\n" : "";
  body += "<form method=\"post\" action=\"/login\"><label>Token <input type=\"password\" name=\"token\" "
          "autocomplete=\"current-password\" autofocus></label> <button type=\"submit\">Log in</button></form>\n";
  return Page("Log in", body);
}

// Both texts may be passed raw: the message is escaped here and the title in Page. A message
// therefore cannot carry markup or a link.
std::string MessagePage(const std::string& title, const std::string& message) {
  return Page(title, "<p class=\"message\">" + Html(message) + "</p>\n");
}

}  // namespace web
