// The routes of the web interface. Each request takes the catalogues as
// they are on the disk at that moment (the source reopens a changed file)
// and keeps that one snapshot to its end.
#include "web/app.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <random>
#include <stdexcept>

#include <boost/url/encoding_opts.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include "web/pages.h"

namespace web {
namespace {

namespace http = boost::beast::http;
namespace urls = boost::urls;
using Clock = std::chrono::steady_clock;

constexpr const char* kCookie = "zendril_token";
// The page size when a request gives no `limit`. `kMostHits` is the largest one it may ask for.
constexpr long long kPageHits = 100;
constexpr long long kMostHits = 1000;          // one request of the API
constexpr long long kMostRestoreHits = 100000; // one restore list
// How many pages of hits `FoundPage` keeps, counting those whose search is still running.
constexpr std::size_t kCachedPages = 32;

// Used for reading parameters and for writing them back, so that a query string built here reads
// back as the same values.
const urls::encoding_opts kForm{true, false, false};  // "+" is a blank, as forms send it

// A request the routes refuse: its status and the reason, said to the user.
struct Refused : std::runtime_error {
  // Thrown from any depth of a route and turned into a response by the handler at the end of
  // `App::Handle`; the search page catches it earlier, to show the reason beside its form.
  Refused(http::status status, const std::string& message) : std::runtime_error(message), status(status) {}
  http::status status;
};

[[noreturn]] void BadRequest(const std::string& message) { throw Refused(http::status::bad_request, message); }
[[noreturn]] void NotFound(const std::string& message) { throw Refused(http::status::not_found, message); }

// The decoded parameters of a query string or a form. A key may come several times, as `pick` does
// in a restore list, hence the multimap. The strings are copies, so the object may outlive the URL
// it was read from.
class Params {
 public:
  explicit Params(urls::params_view view) {
    for (const auto& param : view) values_.emplace(param.key, param.value);
  }
  // A missing key and an empty value both give an empty string; where the difference counts, as
  // for the fields of an edit, `Has` is asked first.
  std::string Get(const std::string& key) const {
    const auto found = values_.find(key);
    return found == values_.end() ? std::string() : found->second;
  }
  bool Has(const std::string& key) const { return values_.count(key) != 0; }
  // The values of a repeated key, in the order they were given, as a multimap keeps equal keys in
  // insertion order.
  std::vector<std::string> All(const std::string& key) const {
    std::vector<std::string> all;
    const auto [begin, end] = values_.equal_range(key);
    for (auto it = begin; it != end; ++it) all.push_back(it->second);
    return all;
  }

 private:
  std::multimap<std::string, std::string> values_;
};

// Reads a form body by making it the query of a made-up URL, so that forms and query strings are
// decoded by the same parser: `note=old+tape` gives `note` the value "old tape". A body that is no
// valid query is refused with 400.
Params FormParams(const std::string& body) {
  const std::string target = "/?" + body;  // the view below points into it
  const auto parsed = urls::parse_origin_form(target);
  if (!parsed) BadRequest("malformed form");
  return Params(parsed->params(kForm));
}

// A whole number from `low` to `high`, as typed in parameter `name`.
long long Number(const std::string& text, const char* name, long long low, long long high) {
  long long value = 0;
  // `from_chars` takes no leading blank or plus sign and stops at the first character that is no
  // digit. The test on `end` therefore refuses "12x", where it stops at the "x", and a number too
  // large for `long long` is refused through `ec`.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
    BadRequest(std::string(name) + " must be a number from " + std::to_string(low) + " to " + std::to_string(high));
  return value;
}

// A path segment as a number from 1; nothing when it is none.
std::optional<int> SegmentNumber(const std::string& text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Zero passes, because the entries of a volume count from 0; `tapeOf` and `volumeOf` refuse it
  // themselves for tapes and volumes.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

// A date as the search takes it (MM/DD/YYYY), from that form or from the
// YYYY-MM-DD of a date field.
std::string SearchDate(const std::string& text) {
  // "2024-03-09" becomes "03" + "/" + "09" + "/" + "2024". Text of another shape goes on
  // unchanged, for the search to judge.
  if (text.size() == 10 && text[4] == '-' && text[7] == '-')
    return text.substr(5, 2) + "/" + text.substr(8, 2) + "/" + text.substr(0, 4);
  return text;
}

// Takes the search fields as typed, without checking them; that is left to `QueryOf` and the
// search, so that a refused form can be shown again with what the user wrote.
SearchForm FormOf(const Params& params) {
  SearchForm form;
  form.q = params.Get("q");
  form.glob = params.Get("glob");
  form.minSize = params.Get("min_size");
  form.maxSize = params.Get("max_size");
  form.before = params.Get("before");
  form.on = params.Get("on");
  form.after = params.Get("after");
  form.tape = params.Get("tape");
  const std::string dirs = params.Get("dirs");
  // A checkbox or flag counts as set with any value but an empty one, "0" or "false", so `dirs=on`
  // and `dirs=1` mean the same.
  form.dirs = !dirs.empty() && dirs != "0" && dirs != "false";
  // The query string is built anew, not copied from the request: fixed order, empty fields left
  // out, `dirs` written as "1". Thus `?tape=2&q=a&glob=` and `?q=a&tape=2` both give `q=a&tape=2`,
  // and `FoundPage` finds the same cached page for both. A new field of the form must be added
  // here too, or searches that differ only in it would share a page.
  urls::url query("/");
  auto add = [&](const char* key, const std::string& value) {
    if (!value.empty()) query.params(kForm).append({key, value});
  };
  add("q", form.q);
  add("glob", form.glob);
  add("min_size", form.minSize);
  add("max_size", form.maxSize);
  add("before", form.before);
  add("on", form.on);
  add("after", form.after);
  add("tape", form.tape);
  if (form.dirs) add("dirs", "1");
  form.queryString = std::string(query.encoded_query());
  return form;
}

// Turns the typed form into the query of the catalogue interface. Only the number of dates and the
// tape number are checked here; sizes, glob and date text are passed on for the search to accept
// or refuse.
SearchQuery QueryOf(const SearchForm& form) {
  SearchQuery query;
  query.text = form.q;
  query.glob = form.glob;
  query.minSize = form.minSize;
  query.maxSize = form.maxSize;
  int dates = 0;
  // The three date fields share one slot in the query. A later one would overwrite an earlier one,
  // so they are counted and more than one is refused after the loop.
  for (const auto& [test, date] : {std::pair{"before", &form.before}, {"on", &form.on}, {"after", &form.after}}) {
    if (date->empty()) continue;
    ++dates;
    query.dateTest = test;
    query.date = SearchDate(*date);
  }
  if (dates > 1) BadRequest("only one of before, on and after may be given");
  query.dirs = form.dirs;
  // The upper bound, 1073741824, fits an `int`, so the cast loses nothing. An empty field leaves
  // the tape at 0, which means all tapes.
  if (!form.tape.empty()) query.tape = static_cast<int>(Number(form.tape, "tape", 1, 1 << 30));
  return query;
}

// Hits `offset` to `offset + limit` of the search, or fewer when its time ran out.
Found Search(const Catalogue& catalogue, const SearchQuery& query, long long offset, long long limit,
             std::chrono::milliseconds time) {
  Found found;
  found.offset = offset;
  const auto start = Clock::now();
  const auto deadline = start + time;
  long long seen = 0;
  std::string error;
  const bool ok = catalogue.Search(
      query,
      [&](Hit&& hit) {
        // The clock is read only at each 64th hit, to keep the cost per hit low. The count
        // includes the hits skipped before `offset`, so a far page is subject to the time limit as
        // well.
        if ((++seen & 63) == 0 && Clock::now() > deadline) {
          found.cutOff = true;
          return false;
        }
        if (seen <= offset) return true;
        // The page is full and yet another hit has come, so `more` is certain and not guessed.
        // With offset 100 and limit 100, hits 101 to 200 are kept and hit 201 sets `more` and ends
        // the search; with exactly 200 hits `more` stays false.
        if (static_cast<long long>(found.hits.size()) == limit) {
          found.more = true;
          return false;
        }
        found.hits.push_back(std::move(hit));
        return true;
      },
      error);
  // A false return means that the query cannot be searched as typed, so it is the user's error and
  // a 400. Ending the search from the sink is a normal end.
  if (!ok) BadRequest(error);
  found.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return found;
}

// Sorts the hits by tape, volume and entry, drops repeated ones and then groups them in a single
// pass. The grouping compares each hit only with the last tape and volume of the list, so it
// depends on the sort: unsorted hits would open the same tape twice.
RestoreList Restore(const Catalogue& catalogue, std::vector<Hit> hits, bool cutOff) {
  std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
    return std::tie(a.tape, a.volume, a.entry) < std::tie(b.tape, b.volume, b.entry);
  });
  // `unique` drops only neighbours, which equal hits are after the sort. A file picked twice, as
  // 2.1.5 and again 2.1.5, is thus counted once in the files and bytes.
  hits.erase(std::unique(hits.begin(), hits.end(),
                         [](const Hit& a, const Hit& b) {
                           return a.tape == b.tape && a.volume == b.volume && a.entry == b.entry;
                         }),
             hits.end());
  RestoreList list;
  list.cutOff = cutOff;
  const Record tapes = catalogue.Tapes();
  for (const Hit& hit : hits) {
    // A record without a size counts as 0 bytes but still as one file.
    const long long size = hit.record.value("size", 0LL);
    if (list.tapes.empty() || list.tapes.back().tape != hit.tape) {
      RestoreTape tape;
      tape.tape = hit.tape;
      // Tapes count from 1 and the array from 0. A number outside the array leaves the tape's
      // record empty; the tape is still listed.
      if (hit.tape >= 1 && hit.tape <= static_cast<int>(tapes.size()))
        tape.record = tapes[static_cast<std::size_t>(hit.tape - 1)];
      list.tapes.push_back(std::move(tape));
    }
    RestoreTape& tape = list.tapes.back();
    if (tape.volumes.empty() || tape.volumes.back().volume != hit.volume)
      tape.volumes.push_back(
          {hit.volume, hit.record.value("title", std::string()) + hit.record.value("volume_name", std::string()), 0, 0});
    ++tape.volumes.back().files;
    tape.volumes.back().bytes += size;
    ++tape.files;
    tape.bytes += size;
    ++list.files;
    list.bytes += size;
  }
  list.hits = std::move(hits);
  return list;
}

Record ErrorRecord(const std::string& message) { return Record{{"error", message}}; }

// One line of JSON. Names that are not valid UTF-8 get replacement characters; with the default
// handler `dump` would throw on them and the whole answer would be lost.
std::string Json(const Record& record) {
  return record.dump(-1, ' ', false, Record::error_handler_t::replace) + "\n";
}

Record FoundRecord(const Found& found) {
  Record hits = Record::array();
  for (const Hit& hit : found.hits) hits.push_back(hit.record);
  // `count` is the number of hits on this page, not of all hits of the search; `more` and
  // `cut_off` tell whether there may be others.
  return Record{{"offset", found.offset}, {"count", found.hits.size()}, {"more", found.more},
                {"cut_off", found.cutOff}, {"hits", std::move(hits)}};
}

Record RestoreRecord(const RestoreList& list) {
  Record tapes = Record::array();
  for (const RestoreTape& tape : list.tapes) {
    Record volumes = Record::array();
    for (const RestoreVolume& volume : tape.volumes)
      volumes.push_back({{"volume", volume.volume}, {"title", volume.title}, {"files", volume.files},
                         {"bytes", volume.bytes}});
    Record entry = {{"tape", tape.tape}};
    // Only the fields the record has are copied, so a catalogue without barcodes gives no empty
    // ones, and a tape without a record shows just its number and sums.
    for (const char* field : {"label", "barcode", "location", "catalogue"})
      if (tape.record.contains(field)) entry[field] = tape.record[field];
    entry["files"] = tape.files;
    entry["bytes"] = tape.bytes;
    entry["volumes"] = std::move(volumes);
    tapes.push_back(std::move(entry));
  }
  Record hits = Record::array();
  for (const Hit& hit : list.hits) hits.push_back(hit.record);
  return Record{{"files", list.files}, {"bytes", list.bytes}, {"cut_off", list.cutOff},
                {"tapes", std::move(tapes)}, {"hits", std::move(hits)}};
}

bool SameText(std::string_view a, std::string_view b) {
  // The time taken does not tell how much of a token was right.
  unsigned char differ = a.size() == b.size() ? 0 : 1;
  for (std::size_t i = 0; i < a.size(); ++i) differ |= static_cast<unsigned char>(a[i] ^ b[i % (b.size() ? b.size() : 1)]);
  return differ == 0;
}

// The value of the first cookie called `name` in a Cookie header such as `a=1; b=2`. A missing
// cookie and an empty one both give an empty string, so a caller must not compare the result with
// an empty secret.
std::string CookieValue(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    const std::size_t end = header.find(';');
    std::string_view pair = header.substr(0, end);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    // The character after the name must be "=", so that a cookie whose name merely begins with
    // `name` is passed over. The size test comes first, as it keeps that index within the pair.
    if (pair.size() > name.size() && pair.substr(0, name.size()) == name && pair[name.size()] == '=')
      return std::string(pair.substr(name.size() + 1));
    if (end == std::string_view::npos) break;
    header.remove_prefix(end + 1);
  }
  return {};
}

// Two digits for each byte, the high half first: 0xAF gives "af". The 32 bytes of the edit token
// thus make 64 characters.
std::string RandomHex(std::size_t bytes) {
  std::random_device device;
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < bytes; ++i) {
    const unsigned value = device() & 0xFF;
    text += digits[value >> 4];
    text += digits[value & 15];
  }
  return text;
}

std::string Lower(std::string text) {
  // `tolower` is undefined for negative values, which a plain `char` above 127 may have, hence the
  // cast to unsigned.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// The first request for a page puts a future for it into the cache and runs the search itself;
// later ones take that future and wait on it. The lock covers the list only, never a search or a
// wait, so other pages can be asked for meanwhile.
std::shared_ptr<const Found> App::FoundPage(const std::shared_ptr<const Catalogue>& catalogue, const SearchForm& form,
                                            const SearchQuery& query, long long offset, long long limit) {
  // The form's values are percent-encoded in `queryString`, so an "&offset=" typed by a user
  // cannot pass for the one added here.
  const std::string key = form.queryString + "&offset=" + std::to_string(offset) + "&limit=" + std::to_string(limit);
  std::promise<std::shared_ptr<const Found>> promise;
  std::shared_future<std::shared_ptr<const Found>> found;
  {
    std::lock_guard<std::mutex> lock(cacheMutex_);
    // Pages of a catalogue no longer served are dropped, and its mapping with them.
    cache_.remove_if([&](const CachedPage& page) { return page.catalogue != catalogue; });
    const auto cached =
        std::find_if(cache_.begin(), cache_.end(), [&](const CachedPage& page) { return page.key == key; });
    if (cached != cache_.end()) {
      // Moves the page to the front without copying it. `splice` keeps the iterator valid, so
      // `cached` can still be read in the next line.
      cache_.splice(cache_.begin(), cache_, cached);
      found = cached->found;
    } else {
      // Entered before the search starts, in the same locked section as the lookup; otherwise two
      // equal requests could both find nothing and both search.
      cache_.push_front({catalogue, key, promise.get_future().share()});
      // The page asked for longest ago goes, even if its search still runs. Requests already
      // waiting for it hold their own copy of the future and get their result all the same.
      if (cache_.size() > kCachedPages) cache_.pop_back();
    }
  }
  // Valid only when the page came from the cache. The wait is outside the lock, because the thread
  // that runs the search may need the lock before it returns.
  if (found.valid()) return found.get();  // rethrows a refusal
  try {
    auto page = std::make_shared<const Found>(Search(*catalogue, query, offset, limit, options_.searchTime));
    // Wakes the waiting requests, also with a page that was cut off; only requests that come after
    // its removal search again.
    promise.set_value(page);
    if (page->cutOff) {  // another try may have the time to finish
      std::lock_guard<std::mutex> lock(cacheMutex_);
      cache_.remove_if([&](const CachedPage& cached) { return cached.key == key; });
    }
    return page;
  } catch (...) {
    // Those who wait must get the exception too. The entry stays in the cache, so the same refused
    // search is refused again without being run.
    promise.set_exception(std::current_exception());
    throw;
  }
}

App::App(CatalogueSource& source, AppOptions options)
    : source_(source), options_(std::move(options)), csrf_(RandomHex(32)) {
  // Lowered once here; `Handle` lowers the Host of each request, which makes the comparison ignore
  // case.
  for (std::string& host : options_.hosts) host = Lower(host);
}

// Answers one request. The order of the checks matters: the Host and the method first, then the
// assets and the login, then the token, and only after it the catalogue, so that a request without
// the token learns nothing of the tapes. Refusals are thrown as `Refused` and answered at the end,
// as JSON or as a page; other exceptions pass to the caller. It may run on several threads at
// once; the page cache, which changes, has its own lock.
Response App::Handle(const Request& request) {
  Response response{http::status::ok, request.version()};
  response.keep_alive(request.keep_alive());
  response.set("Content-Security-Policy",
               "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
               "connect-src 'self'; form-action 'self'; base-uri 'none'; frame-ancestors 'none'");
  response.set("X-Content-Type-Options", "nosniff");
  response.set("X-Frame-Options", "DENY");
  response.set("Referrer-Policy", "no-referrer");
  response.set(http::field::cache_control, "no-store");

  // Declared outside the `try` because the handler at its end reads it. A target that cannot be
  // parsed is refused before it is set, and so gets a page even under /api/.
  bool api = false;
  // Completes the one `response` and returns a copy, so the headers set before the call, such as
  // Location or Cache-Control, go out with it. `prepare_payload` comes after the body, as it
  // derives the Content-Length from it.
  auto send = [&](http::status status, const std::string& type, std::string body) {
    response.result(status);
    response.set(http::field::content_type, type);
    response.body() = std::move(body);
    response.prepare_payload();
    return response;
  };
  auto html = [&](std::string body, http::status status = http::status::ok) {
    return send(status, "text/html; charset=utf-8", std::move(body));
  };
  auto json = [&](const Record& record, http::status status = http::status::ok) {
    return send(status, "application/json", Json(record));
  };

  try {
    const auto parsed = urls::parse_origin_form(request.target());
    if (!parsed) BadRequest("malformed request target");
    std::vector<std::string> path;
    for (const auto segment : parsed->segments()) path.emplace_back(segment);
    // A slash at the end makes an empty last segment. It is dropped, so /tapes/ and /tapes are the
    // same page.
    if (!path.empty() && path.back().empty()) path.pop_back();
    api = !path.empty() && path[0] == "api";
    const Params params(parsed->params(kForm));

    if (!options_.hosts.empty()) {
      // The header is compared whole, with its port if it has one: "localhost:8080" needs an entry
      // "localhost:8080", and "localhost" alone does not match it.
      const std::string host = Lower(std::string(request[http::field::host]));
      if (std::find(options_.hosts.begin(), options_.hosts.end(), host) == options_.hosts.end())
        throw Refused(http::status::forbidden, "this server answers only to its own address");
    }
    const bool get = request.method() == http::verb::get;
    const bool post = request.method() == http::verb::post;
    if (!get && !post) throw Refused(http::status::method_not_allowed, "only GET and POST are answered");

    // Assets and the login need no token.
    if (path.size() == 2 && path[0] == "assets" && get) {
      const std::string* asset = Asset(path[1]);
      if (asset == nullptr) NotFound("no such file");
      // Replaces the `no-store` set above, as the assets hold nothing of the catalogues.
      response.set(http::field::cache_control, "max-age=3600");
      return send(http::status::ok,
                  path[1].ends_with(".js") ? "text/javascript; charset=utf-8" : "text/css; charset=utf-8", *asset);
    }
    if (path.size() == 1 && path[0] == "login") {
      // With no token set there is nothing to log in to, so the request is sent on to the first
      // page.
      if (options_.token.empty()) {
        response.set(http::field::location, "/");
        return send(http::status::see_other, "text/plain", "");
      }
      if (get) return html(LoginPage(false));
      const Params form = FormParams(request.body());
      if (!SameText(form.Get("token"), options_.token)) return html(LoginPage(true), http::status::unauthorized);
      // The cookie carries the token itself, which the check below compares again at each request;
      // the server keeps no sessions. `HttpOnly` hides it from scripts, and `SameSite=Strict`
      // keeps browsers from sending it with requests that come from other sites.
      response.set(http::field::set_cookie,
                   std::string(kCookie) + "=" + options_.token + "; Path=/; HttpOnly; SameSite=Strict");
      response.set(http::field::location, "/");
      return send(http::status::see_other, "text/plain", "");
    }
    if (!options_.token.empty()) {
      const std::string authorization(request[http::field::authorization]);
      const bool bearer = authorization.starts_with("Bearer ") && SameText(authorization.substr(7), options_.token);
      // A request without the cookie compares an empty string here. It cannot match, because this
      // block runs only when the token is not empty.
      const bool cookie = SameText(CookieValue(request[http::field::cookie], kCookie), options_.token);
      if (!bearer && !cookie) {
        response.set(http::field::www_authenticate, "Bearer");
        if (api) return json(ErrorRecord("a token is needed"), http::status::unauthorized);
        return html(LoginPage(false), http::status::unauthorized);
      }
    }

    std::string error;
    const std::shared_ptr<const Catalogue> catalogue = source_.Current(error);
    // No catalogue could be opened so far: the answer is 503 with the source's reason, as a later
    // request may succeed.
    if (catalogue == nullptr) throw Refused(http::status::service_unavailable, error);
    const PageContext context{options_.allowEdit, source_.HasPlaces(), csrf_};
    // From here on /api/tapes/3 and /tapes/3 have the same path, so the helpers and the edit route
    // serve both; `api` still tells them apart.
    if (api) path.erase(path.begin());

    // /tapes, /tapes/N, /tapes/N/volumes, /tapes/N/volumes/M, .../entries, .../entries/E
    auto tapeOf = [&](const std::string& segment) {
      const auto number = SegmentNumber(segment);
      const Record tapes = catalogue->Tapes();
      if (!number || *number < 1 || *number > static_cast<int>(tapes.size())) NotFound("no tape " + segment);
      return std::pair{*number, tapes[static_cast<std::size_t>(*number - 1)]};
    };
    // Expects a tape that `tapeOf` has checked, and gives the number and record of the volume in
    // the same way.
    auto volumeOf = [&](int tape, const std::string& segment) {
      const auto number = SegmentNumber(segment);
      const auto volumes = catalogue->Volumes(tape);
      if (!number || !volumes || *number < 1 || *number > static_cast<int>(volumes->size()))
        NotFound("no volume " + segment + " on tape " + std::to_string(tape));
      return std::pair{*number, (*volumes)[static_cast<std::size_t>(*number - 1)]};
    };
    auto hitOf = [&](const std::string& tape, const std::string& volume, const std::string& entry) {
      const auto [t, tapeRecord] = tapeOf(tape);
      const auto [v, volumeRecord] = volumeOf(t, volume);
      const auto e = SegmentNumber(entry);
      // The range of entries is left to the catalogue, which returns nothing for one that does not
      // exist.
      std::optional<Hit> hit = e ? catalogue->Entry(t, v, *e) : std::nullopt;
      if (!hit) NotFound("no entry " + entry + " in volume " + volume + " of tape " + tape);
      return std::move(*hit);
    };
    auto searchFound = [&](const SearchForm& form, long long defaultLimit) {
      // A parameter that is present but empty is refused; only a missing one takes the default.
      const long long offset = params.Has("offset") ? Number(params.Get("offset"), "offset", 0, 1LL << 40) : 0;
      const long long limit = params.Has("limit") ? Number(params.Get("limit"), "limit", 1, kMostHits) : defaultLimit;
      // `QueryOf` runs before `FoundPage` is entered, so a form that it refuses leaves no entry in
      // the cache.
      return FoundPage(catalogue, form, QueryOf(form), offset, limit);
    };
    // A restore list from picked hits or, without any, from a search. When both are given the
    // picks win and the search fields are ignored.
    auto restoreList = [&] {
      const std::vector<std::string> picks = params.All("pick");
      if (!picks.empty()) {
        std::vector<Hit> hits;
        for (const std::string& pick : picks) {
          const std::size_t first = pick.find('.'), second = pick.find('.', first + 1);
          if (first == std::string::npos || second == std::string::npos)
            BadRequest("pick must be TAPE.VOLUME.ENTRY: " + pick);
          hits.push_back(hitOf(pick.substr(0, first), pick.substr(first + 1, second - first - 1),
                               pick.substr(second + 1)));
        }
        RestoreList list = Restore(*catalogue, std::move(hits), false);
        urls::url query("/");
        for (const std::string& pick : picks) query.params(kForm).append({"pick", pick});
        list.queryString = std::string(query.encoded_query());
        return list;
      }
      const SearchForm form = FormOf(params);
      if (!form.asked()) BadRequest("a restore list needs a search or picked hits");
      // Goes past the page cache, as one list may hold up to 100000 hits.
      Found found = Search(*catalogue, QueryOf(form), 0, kMostRestoreHits, options_.searchTime);
      // The list is incomplete for either reason, time or number of hits, and both are reported as
      // cut off.
      RestoreList list = Restore(*catalogue, std::move(found.hits), found.cutOff || found.more);
      list.queryString = form.queryString;
      return list;
    };

    if (post) {
      if (!options_.allowEdit) throw Refused(http::status::forbidden, "this server does not allow edits");
      if (path.size() == 3 && path[0] == "tapes" && path[2] == "edit") {
        const Params form = FormParams(request.body());
        // Asked for even when the cookie or the bearer token was right. As the value is new in
        // each run, a form loaded before a restart is refused and must be loaded again.
        if (!SameText(form.Get("csrf"), csrf_))
          throw Refused(http::status::forbidden, "the form is out of date: load the page again");
        const auto [tape, record] = tapeOf(path[1]);
        TapeEdit edit;
        // A field that was not sent stays unset, while one sent empty is passed on as an empty
        // text; `TapeEdit` keeps the two apart.
        if (form.Has("note")) edit.note = form.Get("note");
        if (source_.HasPlaces()) {
          if (form.Has("barcode")) edit.barcode = form.Get("barcode");
          if (form.Has("location")) edit.location = form.Get("location");
        }
        if (!source_.EditTape(tape, edit, error)) BadRequest(error);
        if (api) return json(Record{{"saved", true}});
        // A 303 makes the browser fetch the tape's page with GET, so loading that page again does
        // not repeat the edit.
        response.set(http::field::location, "/tapes/" + std::to_string(tape));
        return send(http::status::see_other, "text/plain", "");
      }
      // Ends each POST that is no edit, so the routes below see GET only.
      NotFound("no such page");
    }

    if (api) {
      if (path.size() == 1 && path[0] == "tapes") return json(catalogue->Tapes());
      if (path.size() == 3 && path[0] == "tapes" && path[2] == "volumes") {
        const auto [tape, record] = tapeOf(path[1]);
        // `tapeOf` has found the tape in the same snapshot, so the optional has a value; the same
        // holds for `Volumes` and `Entries` after these checks in the routes below.
        return json(*catalogue->Volumes(tape));
      }
      if (path.size() == 5 && path[0] == "tapes" && path[2] == "volumes" && path[4] == "entries") {
        const auto [tape, record] = tapeOf(path[1]);
        const auto [volume, volumeRecord] = volumeOf(tape, path[3]);
        return json(*catalogue->Entries(tape, volume));
      }
      if (path.size() == 6 && path[0] == "tapes" && path[2] == "volumes" && path[4] == "entries")
        return json(hitOf(path[1], path[3], path[5]).record);
      if (path.size() == 1 && path[0] == "search") return json(FoundRecord(*searchFound(FormOf(params), kPageHits)));
      if (path.size() == 1 && path[0] == "restore-list") return json(RestoreRecord(restoreList()));
      if (path.size() == 1 && path[0] == "statistics") return json(catalogue->Statistics());
      NotFound("no such route");
    }

    if (path.empty() || (path.size() == 1 && path[0] == "tapes")) return html(TapesPage(catalogue->Tapes(), context));
    if (path[0] == "tapes" && path.size() == 2) {
      const auto [tape, record] = tapeOf(path[1]);
      return html(VolumesPage(record, *catalogue->Volumes(tape), context));
    }
    if (path[0] == "tapes" && path.size() == 4 && path[2] == "volumes") {
      const auto [tape, record] = tapeOf(path[1]);
      const auto [volume, volumeRecord] = volumeOf(tape, path[3]);
      return html(TreePage(record, volumeRecord, *catalogue->Entries(tape, volume)));
    }
    if (path[0] == "tapes" && path.size() == 6 && path[2] == "volumes" && path[4] == "entries")
      return html(EntryPage(hitOf(path[1], path[3], path[5])));
    if (path.size() == 1 && path[0] == "search") {
      const SearchForm form = FormOf(params);
      // Without a search the page shows the empty form, and no query is run.
      if (!form.asked()) return html(SearchPage(form, nullptr, ""));
      try {
        const auto found = searchFound(form, kPageHits);
        return html(SearchPage(form, found.get(), ""));
      } catch (const Refused& refused) {
        // The reason is shown on the search page with the fields as typed, instead of the bare
        // message page, and the status stays that of the refusal.
        return html(SearchPage(form, nullptr, refused.what()), refused.status);
      }
    }
    if (path.size() == 1 && path[0] == "restore-list") {
      const std::string format = params.Get("format");
      // A plain visit gets a hint. With a format given it goes on to `restoreList`, which refuses
      // with 400, as a file cannot carry the hint.
      if (format.empty() && !params.Has("pick") && !FormOf(params).asked())
        return html(MessagePage("Restore list",
                                "Search for files, or tick hits of a search, to see which tapes hold them."));
      const RestoreList list = restoreList();
      if (format == "csv") {
        response.set(http::field::content_disposition, "attachment; filename=\"restore-list.csv\"");
        return send(http::status::ok, "text/csv; charset=utf-8", RestoreCsv(list));
      }
      if (format == "text") {
        response.set(http::field::content_disposition, "attachment; filename=\"restore-list.txt\"");
        return send(http::status::ok, "text/plain; charset=utf-8", RestoreText(list));
      }
      if (!format.empty()) BadRequest("format must be csv or text");
      return html(RestorePage(list));
    }
    if (path.size() == 1 && path[0] == "statistics")
      return html(StatisticsPage(catalogue->Statistics(), catalogue->Tapes()));
    NotFound("no such page");
  } catch (const Refused& refused) {
    if (api) return json(ErrorRecord(refused.what()), refused.status);
    const bool missing = refused.status == http::status::not_found;
    return html(MessagePage(missing ? "Not found" : "Refused", refused.what()), refused.status);
  }
}

}  // namespace web
