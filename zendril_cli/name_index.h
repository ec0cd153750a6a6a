// An index of the names of an opened Tape Data File, for a server that keeps
// the file open and is asked many different searches: for each trigram (three
// consecutive characters of the 12 of name and extension, padding included,
// as the search compares them) the sorted list of the entries that hold it,
// each entry named by its place in the file's scan order (tape, volume,
// entry). A search for a text of three or more characters then tests only
// the entries that hold all the text's trigrams, with the catalogue search's
// own test, and builds their rows as the scan does: the same hits, in the
// same order, with the same rows.
//
// Memory: 4 bytes per distinct trigram of each name (at most 10 a name),
// less the trigrams that most names hold, which are not listed, plus 2 MB of
// list starts. What it costs is said by bytes().
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "catalogue_search/catalogue_search.h"
#include "zendril_cli/catalogue_view.h"
#include "zendril_cli/parallel_search.h"
#include "zendril_cli/search_request.h"

class NameIndex {
 public:
  // Indexes the names of `view` on `threads` threads (0: one per core).
  // Null when `cancel` was set meanwhile, or when the file holds more
  // entries than 32-bit places can name.
  static std::unique_ptr<NameIndex> Build(const CatalogueView& view, int threads = 0,
                                          const std::atomic<bool>* cancel = nullptr);

  std::size_t bytes() const;

  // The places of the entries of tape `tapeIndex` (every tape with
  // kAllTapes) that may hold the text of `criteria`, in scan order, in
  // `places`. False when the index cannot narrow the search: no text of
  // three characters or more, or one whose every trigram is too common to
  // be listed, or whose candidates are too many to be worth testing one by one.
  bool Candidates(const SearchCriteria& criteria, int tapeIndex, std::vector<std::uint32_t>& places) const;

  // The tape, volume and entry of place `place`.
  struct Place {
    int tape, volume, entry;
  };
  Place PlaceOf(std::uint32_t place) const;

 private:
  NameIndex() = default;

  // The volumes one after the other in scan order: the place of each one's
  // first entry (and, last, the number of entries), its tape and volume.
  std::vector<std::uint32_t> volumeFirst_;
  std::vector<std::int32_t> volumeTape_, volumeNumber_;
  std::vector<std::uint32_t> tapeFirstVolume_;  // per tape, and the count last
  // The trigram t's list is postings_[listStart_[t]] to postings_[listStart_[t + 1]];
  // a trigram marked in unlisted_ has no list.
  std::vector<std::uint64_t> listStart_;
  std::vector<bool> unlisted_;
  std::unique_ptr<std::uint32_t[]> postings_;
  std::size_t postingCount_ = 0;
};

// Searches `views` as SearchViews does (same hits, same order, same rows,
// handed to `sink` on the caller's thread), testing only the candidates of
// their indexes (indexes[i] for views[i]). False, without calling the sink,
// when an index cannot narrow the search: the caller then scans.
bool SearchIndexed(const std::vector<const CatalogueView*>& views, const std::vector<const NameIndex*>& indexes,
                   const SearchCriteria& criteria, int tapeIndex, const HitFilter& filter, const HitSink& sink,
                   ParallelSearchResult* result = nullptr);
