/*
 * Runs an httplib server on a loopback port that the system picks, with routes that answer, stall,
 * break off or stream on purpose. The constructor chooses plain or TLS, registers the routes and
 * binds, then hands the accept loop to a thread of its own, while handlers run on pool threads.
 * Handlers and the test's thread share atomics: a stop flag that cuts the waits short, and
 * counters of slow and broken responses. The destructor raises the flag before it stops the server
 * and joins the thread.
 */
#include "platform_web/TestServer.h"

#include <chrono>
#include <csignal>
#include <stdexcept>
#include <vector>

namespace quill::testing {

namespace {

using std::chrono::milliseconds;

// Waits in short steps so that the server can stop while a handler is holding a connection.
void Pause(const std::atomic<bool>& stopping, milliseconds total) {
  const auto until = std::chrono::steady_clock::now() + total;
  // A stop is noticed after about one 2 ms step, so even the five-minute wait of /stall does not
  // hold up the destructor.
  while (!stopping && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(milliseconds(2));
  }
}

std::string Pattern(size_t offset, size_t size) {
  std::string out(size, '\0');
  for (size_t i = 0; i < size; ++i) out[i] = PatternByte(offset + i);
  return out;
}

}  // namespace

// The division term keeps the pattern from repeating every 256 bytes: index 0 gives 0, while index
// 256 gives 33536 + 1, whose low byte is 1. Data displaced by 256 bytes therefore does not pass
// for the right data.
char PatternByte(size_t index) { return static_cast<char>((index * 131 + index / 251) & 0xff); }

TestServer::TestServer(const std::filesystem::path& certificate,
                       const std::filesystem::path& privateKey) {
  // The server writes to connections the client under test may have dropped.
  std::signal(SIGPIPE, SIG_IGN);
  if (certificate.empty()) {
    server_ = std::make_unique<httplib::Server>();
    scheme_ = "http";
  } else {
    server_ = std::make_unique<httplib::SSLServer>(certificate.c_str(), privateKey.c_str());
    scheme_ = "https";
  }
  if (!server_->is_valid()) throw std::runtime_error("test server could not be set up");
  // Idle kept-alive connections hold a server thread each; leave plenty for concurrent tests.
  server_->new_task_queue = [] { return new httplib::ThreadPool(64); };
  AddRoutes();
  // The port has to be known before the thread starts, since Url() reads it without a lock. A
  // throw here or above leaves no thread behind, because thread_ is still empty.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("test server could not bind");
  // Connections wait in the listen backlog until the accept loop runs, so no start-up race.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
}

TestServer::~TestServer() {
  // This comes first because join() also waits for handlers at work, and one paused in /stall
  // returns early only when it sees the flag.
  stopping_ = true;
  server_->stop();
  thread_.join();
}

std::string TestServer::Url(const std::string& path) const {
  return scheme_ + "://127.0.0.1:" + std::to_string(port_) + path;
}

void TestServer::AddRoutes() {
  auto& s = *server_;
  s.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("X-Test", "yes");
    res.set_content("hello", "text/plain");
  });
  s.Get("/redirect", [](const httplib::Request& req, httplib::Response& res) {
    res.set_header("X-Hop", "first");
    res.set_redirect(req.has_param("to") ? req.get_param_value("to") : "/hello");
  });
  s.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    res.status = std::stoi(req.matches[1]);
    res.set_content("status " + std::string(req.matches[1]), "text/plain");
  });
  s.Get("/cut", [](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(1000, "application/octet-stream",
                             [](size_t offset, size_t, httplib::DataSink& sink) {
                               // The first call sends 500 bytes. The next one comes with offset
                               // 500, and returning false there drops the connection with half of
                               // the announced body missing.
                               if (offset > 0) return false;
                               const std::string half(500, 'x');
                               return sink.write(half.data(), half.size());
                             });
  });
  s.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(1000, "application/octet-stream",
                             [this](size_t, size_t, httplib::DataSink& sink) {
                               sink.write("0", 1);
                               Pause(stopping_, std::chrono::minutes(5));
                               return false;
                             });
  });
  s.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
    constexpr size_t kPiece = 16384;
    const int active = ++activeSlow_;
    int peak = peakSlow_.load();
    // A failed exchange reloads peak, so the loop goes on only while this count is still the
    // higher one. With active 3 and peak 2 it stores 3; if another response has stored 4
    // meanwhile, it ends.
    while (active > peak && !peakSlow_.compare_exchange_weak(peak, active)) {
    }
    // The last lambda runs when httplib releases the provider, whether the body was finished or
    // broken off, so activeSlow_ drops in both cases.
    res.set_content_provider(
        16 * kPiece, "application/octet-stream",
        [this](size_t offset, size_t, httplib::DataSink& sink) {
          if (offset > 0) Pause(stopping_, milliseconds(20));
          const std::string piece = Pattern(offset, kPiece);
          return sink.write(piece.data(), piece.size());
        },
        [this](bool) { --activeSlow_; });
  });
  s.Get("/endless", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(size_t{1} << 40, "application/octet-stream",
                             [this](size_t offset, size_t, httplib::DataSink& sink) {
                               Pause(stopping_, milliseconds(2));
                               const std::string piece = Pattern(offset, 1024);
                               // Tested between the pause and the write, so that a stop raised
                               // during the pause does not count as a connection broken by the
                               // client.
                               if (stopping_) return false;
                               if (!sink.write(piece.data(), piece.size())) {
                                 ++broken_;
                                 return false;
                               }
                               return true;
                             });
  });
  s.Get(R"(/bytes/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(Pattern(0, std::stoul(req.matches[1])), "application/octet-stream");
  });
  s.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
    res.set_header("X-Got-Content-Type", req.get_header_value("Content-Type"));
    res.set_header("X-Got-Custom", req.get_header_value("X-Custom"));
    res.set_content(req.body, "application/octet-stream");
  });
}

}  // namespace quill::testing
