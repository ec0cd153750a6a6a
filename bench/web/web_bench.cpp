// zendril-cli serve timed from outside, as its users meet it, on the
// catalogue of 64 tapes x 64 volumes x 3,850 entries (15.8 million entries,
// about 270 MB), the server a process of its own on a loopback port:
//
//   first byte: a new connection asks for the search page of a rare text
//     (no name holds it, so every entry is tested), timed from the connect
//     to the first byte of the answer; beside it, in the same run, the same
//     search as a `zendril-cli search --format json` process, spawned and
//     waited for. Target: the page's first byte under 50 ms.
//   load: 64 clients, each on its own kept-alive connection, ask for
//     /api/search with a text of a few hundred hits, one after another, for
//     a minute (--load-seconds N to change it), once all the same search
//     and once each request a search of its own; searches per second, the
//     50th and 99th percentile of their latency, errors, and the server's
//     resident memory at the start and the end. Beside it the same searches
//     run as zendril-cli search processes one after another. Target: at
//     least 20 times the processes' searches per second, no error, memory flat.
//
// Every file is in the page cache (written just before, searched once before
// timing). The clients are Boost.Beast's synchronous client on threads.
//
// --write-catalogue PATH writes the same catalogue to PATH and ends, for
// render_bench.py, which times the search page in a real browser.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/generated_catalogue.h"
#include "bench/support/median_reporter.h"
#include "catalogue/tables.h"
#include "catalogue_formats/tape_data_file.h"

extern char** environ;

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr int kTapes = 64, kVolumes = 64, kEntries = kMaxEntries;
constexpr long kAllEntries = static_cast<long>(kTapes) * kVolumes * kEntries;
constexpr int kRepetitions = 9;
constexpr int kClients = 64;
constexpr const char* kRareText = "THESIS";
constexpr const char* kFewHitsText = "MEMO13.";

std::string cataloguePath;
unsigned short serverPort = 0;
pid_t serverPid = 0;
double loadSeconds = 60;

// Runs `words` with standard output to /dev/null; its exit status, -1 when it did not end normally.
int Run(std::vector<std::string> words) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  int status = 0;
  const bool ran = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0 &&
                   waitpid(child, &status, 0) == child && WIFEXITED(status);
  posix_spawn_file_actions_destroy(&actions);
  return ran ? WEXITSTATUS(status) : -1;
}

// Starts the server on a free port and reads the port from its first line.
bool StartServer() {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::vector<std::string> words = {ZENDRIL_CLI_PROGRAM, "serve", cataloguePath, "--listen", "127.0.0.1:0"};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const bool spawned = posix_spawn(&serverPid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (!spawned) return false;
  std::string line;
  char c;
  while (line.find('\n') == std::string::npos && ::read(pipeFds[0], &c, 1) == 1) line += c;
  ::close(pipeFds[0]);
  const std::size_t colon = line.rfind(':');
  if (colon == std::string::npos) return false;
  serverPort = static_cast<unsigned short>(std::atoi(line.c_str() + colon + 1));
  return serverPort != 0;
}

void StopServer() {
  if (serverPid > 0) {
    ::kill(serverPid, SIGTERM);
    int status = 0;
    ::waitpid(serverPid, &status, 0);
  }
}

long ServerRssKb() {
  std::ifstream status("/proc/" + std::to_string(serverPid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

http::request<http::empty_body> Get(const std::string& target) {
  http::request<http::empty_body> request{http::verb::get, target, 11};
  request.set(http::field::host, "127.0.0.1:" + std::to_string(serverPort));
  return request;
}

// A new connection, the page asked for, timed to the first byte of the answer; the rest read after.
void BM_PageFirstByte(benchmark::State& state) {
  static int asked = 0;
  for (auto _ : state) {
    // A text not asked before, so that no kept page answers it.
    const std::string target = std::string("/search?q=") + kRareText + std::to_string(++asked);
    asio::io_context io;
    tcp::socket socket(io);
    const auto start = Clock::now();
    socket.connect({asio::ip::make_address("127.0.0.1"), serverPort});
    http::write(socket, Get(target));
    char first;
    if (asio::read(socket, asio::buffer(&first, 1)) != 1) state.SkipWithError("no answer");
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    beast::error_code ec;
    beast::flat_buffer buffer;
    buffer.commit(asio::buffer_copy(buffer.prepare(1), asio::buffer(&first, 1)));
    http::response<http::string_body> response;
    http::read(socket, buffer, response, ec);
    if (ec || response.result() != http::status::ok || response.body().find("No hits.") == std::string::npos)
      state.SkipWithError("the page did not come whole, or found something");
  }
}

void BM_CliSearch(benchmark::State& state, const char* text, int expected) {
  for (auto _ : state) {
    const auto start = Clock::now();
    if (Run({ZENDRIL_CLI_PROGRAM, "search", cataloguePath, text, "--format", "json"}) != expected)
      state.SkipWithError("zendril-cli search failed");
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}

struct LoadFigures {
  double perSecond = 0, p50 = 0, p99 = 0;
  long requests = 0, errors = 0, rssStart = 0, rssEnd = 0;
};
LoadFigures sameLoad, distinctLoad;
double processesPerSecond = 0;

// `distinct`: every request a search not asked before (an upper size bound of
// its own, above every 32-bit size), so that each is searched; else all the same
// search, which the server finds once and then keeps.
void BM_Load(benchmark::State& state, bool distinct) {
  LoadFigures& load = distinct ? distinctLoad : sameLoad;
  const std::string same = std::string("/api/search?q=") + kFewHitsText + "&limit=1000";
  std::atomic<long> serial{0};
  for (auto _ : state) {
    std::atomic<long> errors{0};
    std::mutex mutex;
    std::vector<double> latencies;
    load.rssStart = ServerRssKb();
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(loadSeconds));
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
      clients.emplace_back([&] {
        std::vector<double> mine;
        asio::io_context io;
        tcp::socket socket(io);
        beast::error_code ec;
        socket.connect({asio::ip::make_address("127.0.0.1"), serverPort}, ec);
        beast::flat_buffer buffer;
        while (!ec && Clock::now() < end) {
          const std::string target = distinct ? same + "&max_size=" + std::to_string(4294967295LL + ++serial) : same;
          const auto asked = Clock::now();
          http::write(socket, Get(target), ec);
          http::response<http::string_body> response;
          if (!ec) http::read(socket, buffer, response, ec);
          if (ec || response.result() != http::status::ok || response.body().find("\"cut_off\":false") == std::string::npos) {
            ++errors;
            if (!ec) continue;
            socket = tcp::socket(io);
            ec = {};
            socket.connect({asio::ip::make_address("127.0.0.1"), serverPort}, ec);
            continue;
          }
          mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
        }
        if (ec) ++errors;
        std::lock_guard<std::mutex> lock(mutex);
        latencies.insert(latencies.end(), mine.begin(), mine.end());
      });
    }
    for (std::thread& client : clients) client.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    load.rssEnd = ServerRssKb();
    std::sort(latencies.begin(), latencies.end());
    load.requests = static_cast<long>(latencies.size());
    load.errors = errors;
    load.perSecond = latencies.size() / seconds;
    if (!latencies.empty()) {
      load.p50 = latencies[latencies.size() / 2];
      load.p99 = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    }
    state.SetIterationTime(seconds);
  }
  state.counters["searches/s"] = load.perSecond;
  state.counters["p50_ms"] = load.p50;
  state.counters["p99_ms"] = load.p99;
  state.counters["errors"] = static_cast<double>(load.errors);
}

// The same searches as processes one after another, for a tenth of the load's time (at least 10).
void BM_Processes(benchmark::State& state) {
  for (auto _ : state) {
    const auto start = Clock::now();
    long runs = 0;
    while (runs < 10 || std::chrono::duration<double>(Clock::now() - start).count() < loadSeconds / 10) {
      if (Run({ZENDRIL_CLI_PROGRAM, "search", cataloguePath, kFewHitsText, "--format", "json", "--limit", "1000"}) !=
          0)
        state.SkipWithError("zendril-cli search failed");
      ++runs;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    processesPerSecond = runs / seconds;
    state.SetIterationTime(seconds);
  }
  state.counters["searches/s"] = processesPerSecond;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args;
  std::string writeOnly;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--write-catalogue") == 0 && i + 1 < argc) {
      writeOnly = argv[++i];
      continue;
    }
    if (std::strcmp(argv[i], "--load-seconds") == 0 && i + 1 < argc) {
      loadSeconds = std::max(1.0, std::min(600.0, std::atof(argv[++i])));
      continue;
    }
    args.push_back(argv[i]);
  }
  const auto dir = std::filesystem::temp_directory_path() / ("web_bench." + std::to_string(getpid()));
  if (writeOnly.empty()) std::filesystem::create_directories(dir);
  cataloguePath = writeOnly.empty() ? (dir / "CAT.TP").string() : writeOnly;
  generated_catalogue::BuildWeeklyBackups({kTapes, kVolumes, kEntries}, generated_catalogue::kCommandLineNames, 0);
  {
    std::ofstream out(cataloguePath, std::ios::binary);
    NoProgress progress;
    if (!WriteTapeData(out, progress) || !out.flush()) return 1;
  }
  DeleteAllTapes();
  if (!writeOnly.empty()) return 0;
  const auto catalogueBytes = std::filesystem::file_size(cataloguePath);
  if (Run({ZENDRIL_CLI_PROGRAM, "search", cataloguePath, kRareText}) != 1 || !StartServer()) {
    std::fprintf(stderr, "zendril-cli failed, the rare text %s was found, or the server did not start\n", kRareText);
    StopServer();
    return 1;
  }

  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  auto timed = [](benchmark::internal::Benchmark* b, int repetitions) {
    b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(repetitions);
    if (repetitions > 1) b->DisplayAggregatesOnly(true);
  };
  timed(benchmark::RegisterBenchmark("page_first_byte_rare_text", BM_PageFirstByte), kRepetitions);
  timed(benchmark::RegisterBenchmark("cli_search_rare_text", BM_CliSearch, kRareText, 1), kRepetitions);
  timed(benchmark::RegisterBenchmark("load_64_clients_same_search", BM_Load, false), 1);
  timed(benchmark::RegisterBenchmark("load_64_clients_distinct_searches", BM_Load, true), 1);
  timed(benchmark::RegisterBenchmark("cli_search_processes", BM_Processes), 1);
  bench_support::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  StopServer();

  std::printf("catalogue: %d tapes x %d volumes x %d entries = %ld entries, %ju bytes; %u hardware threads\n",
              kTapes, kVolumes, kEntries, kAllEntries, static_cast<std::uintmax_t>(catalogueBytes),
              std::thread::hardware_concurrency());
  std::printf(
      "measured: the server a process of its own on 127.0.0.1, already serving; first byte from connect to the "
      "first byte of the answer, median of %d (target < 50 ms), beside zendril-cli search as whole processes; "
      "load: %d clients on kept-alive connections for %.0f s each asking /api/search?q=%s (the same search, or each "
      "request with an upper size bound of its own above every size), beside the same search as processes one after another\n",
      kRepetitions, kClients, loadSeconds, kFewHitsText);
  const double firstByte = reporter.medians["page_first_byte_rare_text"], cli = reporter.medians["cli_search_rare_text"];
  std::printf("first byte of the rare text's page: %.1f ms (target < 50); zendril-cli search: %.1f ms; ratio %.3f\n",
              firstByte, cli, cli > 0 ? firstByte / cli : 0.0);
  for (const auto& [name, load] : {std::pair{"same search", &sameLoad}, {"distinct searches", &distinctLoad}}) {
    std::printf(
        "load, %s: %ld searches, %.1f/s, p50 %.1f ms, p99 %.1f ms, %ld errors; server memory %ld kB at the start, "
        "%ld kB at the end\n",
        name, load->requests, load->perSecond, load->p50, load->p99, load->errors, load->rssStart, load->rssEnd);
    std::printf("ratio server / processes, searches per second, %s: %.1f (%.1f / %.1f; target >= 20)\n", name,
                processesPerSecond > 0 ? load->perSecond / processesPerSecond : 0.0, load->perSecond,
                processesPerSecond);
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return 0;
}
