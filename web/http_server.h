// The HTTP side of `zendril-cli serve`: Boost.Beast on one pool of I/O
// threads, each request handed to a pool of worker threads (the searches
// run there), with Beast's own limits on the header, the body and the time
// a request may take to arrive.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include <boost/beast/http.hpp>

namespace web {

using Request = boost::beast::http::request<boost::beast::http::string_body>;
using Response = boost::beast::http::response<boost::beast::http::string_body>;
// Answers one request; runs on a worker thread, several at once.
using Handler = std::function<Response(const Request&)>;

struct ServerLimits {
  std::size_t headerBytes = 16 * 1024;
  std::size_t bodyBytes = 64 * 1024;  // forms only: a note and a token
  // For a request to arrive whole, and for a response to be taken.
  std::chrono::milliseconds requestTime{10000};
  int ioThreads = 2;
  int workerThreads = 0;  // 0: one per core
};

// Listens on `address`:`port` (0: any free port) and serves until SIGINT or
// SIGTERM. `listening` is called with the port once bound. False with
// `error` set when it cannot listen.
bool RunServer(const std::string& address, unsigned short port, const ServerLimits& limits,
               const Handler& handler, const std::function<void(unsigned short)>& listening,
               std::string& error);

// True for 127.0.0.0/8 and ::1; false for anything else or a bad address.
bool IsLoopback(const std::string& address);

}  // namespace web
