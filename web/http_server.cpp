// One session per connection on its own strand: read a request within the
// limits, hand it to the workers, write their response on the strand, and
// read the next one while the connection is kept alive.
#include "web/http_server.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>

namespace web {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// An answer the server gives without the handler, so it sets its own headers. It always ends the
// connection: with keep-alive off, `OnWrite` closes after sending it.
Response Refusal(http::status status, const std::string& text) {
  Response response{status, 11};
  response.set(http::field::content_type, "text/plain; charset=utf-8");
  response.set("X-Content-Type-Options", "nosniff");
  response.set("Content-Security-Policy", "default-src 'none'; frame-ancestors 'none'");
  response.body() = text + "\n";
  response.keep_alive(false);
  response.prepare_payload();
  return response;
}

// Each pending operation holds a shared pointer to the session, so it lives until the last one
// ends without starting another. Reading, answering and writing follow one another and never
// overlap, which is why the members need no lock.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, const ServerLimits& limits, const Handler& handler, asio::thread_pool& workers)
      : stream_(std::move(socket)), limits_(limits), handler_(handler), workers_(workers) {}

  // Moves to the socket's strand before the first read. This cannot be done in the constructor, as
  // `shared_from_this` needs a shared pointer that already owns the session.
  void Start() {
    asio::dispatch(stream_.get_executor(), beast::bind_front_handler(&Session::Read, shared_from_this()));
  }

 private:
  void Read() {
    // A parser serves one message only, so each request gets a new one. `buffer_` is kept, because
    // it may already hold the start of the next request.
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(limits_.headerBytes));
    parser_->body_limit(limits_.bodyBytes);
    // The whole request, header and body, must arrive within the time.
    stream_.expires_after(limits_.requestTime);
    http::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&Session::OnRead, shared_from_this()));
  }

  void OnRead(beast::error_code ec, std::size_t) {
    // The client closed the connection between two requests, which is its normal end.
    if (ec == http::error::end_of_stream) return Close();
    if (ec == http::error::body_limit) return Write(Refusal(http::status::payload_too_large, "request too large"));
    if (ec == http::error::header_limit)
      return Write(Refusal(http::status::request_header_fields_too_large, "request header too large"));
    if (ec == beast::error::timeout) return Close();  // a slow client: cut off without a word
    // Beast's HTTP errors share one category, so any of them, here `bad_target`, serves to
    // recognise it. Errors of another category, such as a lost connection, are closed without an
    // answer.
    if (ec) {
      // A request Beast cannot parse is answered once, then the connection ends.
      if (ec.category() == beast::error_code(http::error::bad_target).category())
        return Write(Refusal(http::status::bad_request, "malformed request"));
      return Close();
    }
    // The time limit is for the client's sending; a long search must not count against it.
    stream_.expires_never();
    auto request = std::make_shared<Request>(parser_->release());
    // The handler may take seconds, so it runs on the workers and leaves the threads that serve
    // the sockets free. The request is moved out of the parser and shared with the task.
    asio::post(workers_, [self = shared_from_this(), request] {
      Response response = [&] {
        try {
          return self->handler_(*request);
        } catch (const std::exception& e) {
          return Refusal(http::status::internal_server_error, "internal error");
        }
      }();
      response.keep_alive(response.keep_alive() && request->keep_alive());
      // The stream may be touched only on its strand, so the response is posted back and not
      // written from the worker.
      asio::post(self->stream_.get_executor(),
                 [self, response = std::move(response)]() mutable { self->Write(std::move(response)); });
    });
  }

  void Write(Response response) {
    // `async_write` keeps only a reference to the message, so the session holds it until
    // `OnWrite`.
    response_ = std::make_shared<Response>(std::move(response));
    stream_.expires_after(limits_.requestTime * 3);
    http::async_write(stream_, *response_, beast::bind_front_handler(&Session::OnWrite, shared_from_this()));
  }

  void OnWrite(beast::error_code ec, std::size_t) {
    if (ec) return Close();
    // Read before the reset, which destroys the response.
    const bool again = response_->keep_alive();
    response_.reset();
    if (again) return Read();
    Close();
  }

  void Close() {
    beast::error_code ignored;
    // Tells the client that nothing more follows. An error is ignored, as the other side may be
    // gone already.
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.close();
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::shared_ptr<Response> response_;
  const ServerLimits& limits_;
  const Handler& handler_;
  asio::thread_pool& workers_;
};

class Listener : public std::enable_shared_from_this<Listener> {
 public:
  Listener(asio::io_context& io, tcp::acceptor acceptor, const ServerLimits& limits, const Handler& handler,
           asio::thread_pool& workers)
      : io_(io), acceptor_(std::move(acceptor)), limits_(limits), handler_(handler), workers_(workers) {}

  void Accept() {
    // Gives each new socket a strand of its own: sessions run side by side, but the handlers of
    // one session never do.
    acceptor_.async_accept(asio::make_strand(io_), beast::bind_front_handler(&Listener::OnAccept, shared_from_this()));
  }

  void Stop() {
    beast::error_code ignored;
    acceptor_.close(ignored);
  }

 private:
  void OnAccept(beast::error_code ec, tcp::socket socket) {
    // `Stop` closes the acceptor, and the pending accept then ends with this error; not accepting
    // again lets the listener go. After other errors that one connection is lost and accepting
    // goes on.
    if (ec == asio::error::operation_aborted) return;
    if (!ec) std::make_shared<Session>(std::move(socket), limits_, handler_, workers_)->Start();
    Accept();
  }

  asio::io_context& io_;
  tcp::acceptor acceptor_;
  const ServerLimits& limits_;
  const Handler& handler_;
  asio::thread_pool& workers_;
};

}  // namespace

bool IsLoopback(const std::string& address) {
  beast::error_code ec;
  const asio::ip::address parsed = asio::ip::make_address(address, ec);
  return !ec && parsed.is_loopback();
}

// Blocks until SIGINT or SIGTERM and then returns true; false with `error` set means that it never
// listened. Sessions keep references to `limits` and `handler`, so both must last for the whole
// call.
bool RunServer(const std::string& address, unsigned short port, const ServerLimits& limits,
               const Handler& handler, const std::function<void(unsigned short)>& listening,
               std::string& error) {
  beast::error_code ec;
  const asio::ip::address ip = asio::ip::make_address(address, ec);
  if (ec) {
    error = "not an IP address: " + address;
    return false;
  }
  const int ioThreads = std::max(1, limits.ioThreads);
  // Declared before the workers and the listener and so destroyed after them, since both use it.
  asio::io_context io(ioThreads);
  tcp::acceptor acceptor(io);
  const tcp::endpoint endpoint(ip, port);
  // The chain stops at the first step that fails, and `ec` then holds its reason.
  if (acceptor.open(endpoint.protocol(), ec) || acceptor.set_option(asio::socket_base::reuse_address(true), ec) ||
      acceptor.bind(endpoint, ec) || acceptor.listen(asio::socket_base::max_listen_connections, ec)) {
    error = "cannot listen on " + address + ":" + std::to_string(port) + ": " + ec.message();
    return false;
  }
  // Asked from the socket, because for port 0 the system chooses one; `listening` is told the real
  // number.
  const unsigned short bound = acceptor.local_endpoint().port();
  // `hardware_concurrency` may return 0 when it does not know, hence at least 2.
  const int workerThreads =
      limits.workerThreads > 0 ? limits.workerThreads : static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
  asio::thread_pool workers(static_cast<std::size_t>(workerThreads));
  auto listener = std::make_shared<Listener>(io, std::move(acceptor), limits, handler, workers);
  listener->Accept();

  asio::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([&](beast::error_code, int) {
    listener->Stop();
    io.stop();
  });
  listening(bound);

  std::vector<std::thread> threads;
  // Starts at 1 because the calling thread runs `io` too: 4 threads mean 3 new ones.
  for (int n = 1; n < ioThreads; ++n) threads.emplace_back([&io] { io.run(); });
  io.run();
  for (std::thread& thread : threads) thread.join();
  // Waits for the requests still being worked on. Their responses are no longer sent, as `io` has
  // stopped.
  workers.join();
  return true;
}

}  // namespace web
