// The catalogue search over Tape Data Files where they lie, on all cores:
// each volume's dir/file table is searched by the catalogue search's own
// per-volume scan (SearchVolumeEntries), volumes are shared out among
// threads, and the hits are handed back in catalogue order (files, tapes,
// volumes, entries), as the search over the tables finds them.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue_search/catalogue_search.h"
#include "zendril_cli/catalogue_view.h"
#include "zendril_cli/search_request.h"

// One hit: its block of rows (its ancestors, then itself; see
// catalogue_search.h), in the volume `volume` (from 0) of tape `tape` (from
// 0) of catalogue `catalogue` (an index into the views searched). The rows'
// tapeIndex is the tape's place among all the views' tapes one after the
// other, as InstalledTapes numbers them.
struct SearchHit {
  int catalogue;
  int tape;
  int volume;
  const SearchRow* rows;
  int rowCount;
  const SearchRow& entryRow() const { return rows[rowCount - 1]; }
};

// Called for each hit in order; returning false ends the search.
using HitSink = std::function<bool(const SearchHit&)>;

struct ParallelSearchResult {
  long long hits = 0;
  bool stopped = false;  // the sink ended it
  bool refused = false;  // the walk refused the file (SearchWalkingFormatted)
};

// How the search shares its work: threads (0: one per processor allowed,
// less one for the caller's thread and one for a walk of the records that
// runs beside it), and the rows found (formatted: the bytes of output) but
// not yet handed to the sink past which the threads wait.
struct SearchPool {
  int threads = 0;
  std::size_t heldRows = std::size_t{1} << 20;
  std::size_t heldText = std::size_t{32} << 20;
};

// Searches `views` for `criteria` (all tapes with kAllTapes, else tape
// `tapeIndex` from 0 of each view) and `filter`.
ParallelSearchResult SearchViews(const std::vector<const CatalogueView*>& views, const SearchCriteria& criteria,
                                 int tapeIndex, const HitFilter& filter, const HitSink& sink,
                                 SearchPool pool = {});

// Appends one hit's output to `text`; called on the search's threads, each
// with its own `text`, so it may read the views and the installed tapes but
// change nothing shared.
using HitFormatter = std::function<void(const SearchHit& hit, std::string& text)>;
// Given the output of `hits` consecutive hits, in order, as the pieces of
// several volumes' worth (written one after the other, in one write where
// they can be); returning false ends the search.
using TextSink = std::function<bool(std::span<const std::string_view> pieces, long long hits)>;

// The same search with each hit formatted where it is found, so that many
// hits are formatted side by side and reach the caller in large pieces.
// At most `limit` hits are handed on (no limit when 0). The entries of the
// volumes searched are released (CatalogueView::Release) once their hits
// are formatted.
ParallelSearchResult SearchViewsFormatted(const std::vector<const CatalogueView*>& views,
                                          const SearchCriteria& criteria, int tapeIndex, const HitFilter& filter,
                                          const HitFormatter& format, long long limit, const TextSink& sink,
                                          SearchPool pool = {});

// The same over one view from CatalogueView::OpenUnwalked, its tapes lent
// (InstalledTapes of the view): the view's records are walked while the
// search's threads search the volumes walked, so that the search need not
// wait for the walk. `starting` is called once before anything reaches the
// sink. Nothing reaches it before the walk has found the whole file sound,
// unless `early`: then the hits reach it as they are searched, the walk on
// a thread of its own, and should the walk refuse the file, what the sink
// was given is the caller's to take back. When the walk refuses the file
// the search ends with `refused` set: the view is then to be settled
// (CatalogueView::Settle) before anything else reads it.
ParallelSearchResult SearchWalkingFormatted(CatalogueView& view, const SearchCriteria& criteria, int tapeIndex,
                                            const HitFilter& filter, const HitFormatter& format, long long limit,
                                            const std::function<void()>& starting, const TextSink& sink,
                                            bool early = false, SearchPool pool = {});
