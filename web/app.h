// The web interface's requests: the pages, the JSON API under /api/, the
// assets, the login and the edits, each answered from the catalogue
// source, with the safety headers on every response.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "web/catalogue_source.h"
#include "web/http_server.h"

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
  CatalogueSource& source_;
  AppOptions options_;
  std::string csrf_;  // the edit forms' token, new in each run
};

}  // namespace web
