// What the web interface serves: the catalogues as records (the fields of
// zendril-cli's JSON output), the search over them, and the edits. The
// server knows catalogues only through this interface; zendril-cli gives
// it one over the files named on its command line, so that the pages and
// the API show exactly what its subcommands show.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace web {

using Record = nlohmann::ordered_json;

// A search as the form and the API ask for it, the words as typed.
struct SearchQuery {
  std::string text;      // up to 11 characters, within the names
  std::string glob;      // shell wildcards, case ignored
  std::string minSize;   // bytes, or K, M, G
  std::string maxSize;
  std::string dateTest;  // "", "before", "on" or "after"
  std::string date;      // MM/DD/YYYY
  bool dirs = false;
  int tape = 0;          // from 1; 0: all tapes
};

// One hit: its record (the fields of `search --format json`) and where it
// lies: tape (from 1, counted over all the catalogues served), volume
// (from 1), entry (its place in the volume's table, from 0).
struct Hit {
  Record record;
  int tape = 0;
  int volume = 0;
  int entry = 0;
};

// Called for each hit in catalogue order; returning false ends the search.
using HitSink = std::function<bool(Hit&&)>;

// The catalogues at one moment. Safe to use from several threads at once;
// it lives as long as someone holds it, whatever the files do meanwhile.
class Catalogue {
 public:
  virtual ~Catalogue() = default;
  // An array of the tapes' records ("tape" from 1, "label", "note", "barcode",
  // "location", "volumes", "bytes_total", "bytes_free", "bytes_used", "catalogue").
  virtual Record Tapes() const = 0;
  // The volumes of tape `tape`; nothing when there is no such tape.
  virtual std::optional<Record> Volumes(int tape) const = 0;
  // The entries of a volume in their order ("entry", "level", "name",
  // "directory", "size", "date"); nothing when there is no such volume.
  virtual std::optional<Record> Entries(int tape, int volume) const = 0;
  // One entry as a search hit's record, with its tape and volume.
  virtual std::optional<Hit> Entry(int tape, int volume, int entry) const = 0;
  // Runs `query`; false with `error` set when it cannot be searched as typed.
  virtual bool Search(const SearchQuery& query, const HitSink& sink, std::string& error) const = 0;
  // "tapes", "volumes", "directories", "files", "bytes", "years" (an object of
  // year: files) and "largest" (hit records, largest first).
  virtual Record Statistics() const = 0;
};

// The edits that --allow-edit offers, one tape at a time.
struct TapeEdit {
  std::optional<std::string> note, barcode, location;
};

class CatalogueSource {
 public:
  virtual ~CatalogueSource() = default;
  // The catalogues as they are on the disk now: opened again when a file has
  // changed since the last call, else the same object. Null with `error`
  // set when they have never opened.
  virtual std::shared_ptr<const Catalogue> Current(std::string& error) = 0;
  // Whether tapes carry barcode and location (the catalogue database does).
  virtual bool HasPlaces() const = 0;
  // Changes tape `tape` and saves its catalogue under the catalogue's lock;
  // false with `error` set when it could not.
  virtual bool EditTape(int tape, const TapeEdit& edit, std::string& error) = 0;
};

}  // namespace web
