// The web interface's requests: the pages, the JSON API under /api/, the
// assets, the login and the edits, each answered from the catalogue
// source, with the safety headers on every response.
#pragma once

#include <chrono>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "web/catalogue_source.h"
#include "web/http_server.h"
#include "web/pages.h"

namespace web {

struct AppOptions {
  std::string token;                     // empty: no token asked for
  bool allowEdit = false;
  // The Host names a request may give; empty: any. Without a token a
  // loopback server answers only to its own names, so that a page of
  // another site cannot reach it through a name of its own.
  std::vector<std::string> hosts;
  std::chrono::milliseconds searchTime{10000};  // a search stops after it, with what it found
};

class App {
 public:
  App(CatalogueSource& source, AppOptions options);
  Response Handle(const Request& request);

 private:
  // A page of hits of `query`: searched, or taken from the recent pages of
  // the same catalogue; a search asked for again while it runs is waited
  // for, not run twice.
  std::shared_ptr<const Found> FoundPage(const std::shared_ptr<const Catalogue>& catalogue, const SearchForm& form,
                                         const SearchQuery& query, long long offset, long long limit);

  CatalogueSource& source_;
  AppOptions options_;
  std::string csrf_;  // the edit forms' token, new in each run

  // A catalogue never changes: its pages of hits stay true as long as it
  // is the one served.
  struct CachedPage {
    std::shared_ptr<const Catalogue> catalogue;
    std::string key;
    std::shared_future<std::shared_ptr<const Found>> found;
  };
  std::mutex cacheMutex_;
  std::list<CachedPage> cache_;  // the most recently asked first
};

}  // namespace web
