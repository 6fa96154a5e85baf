#pragma once
// A real HTTP or HTTPS server on 127.0.0.1 for the web request tests, with the routes they use:
//   GET  /hello          "hello", header X-Test: yes
//   GET  /redirect       302 to /hello, header X-Hop: first
//   GET  /redirect?to=U  302 to the address U
//   GET  /status/<n>     status n, body "status n"
//   GET  /cut            announces 1000 bytes, sends 500, closes the connection
//   GET  /stall          announces 1000 bytes, sends 1, then nothing until the server stops
//   GET  /slow           262144 bytes in 16 pieces, 20 ms apart; counts responses under way
//   GET  /endless        1 KiB every 2 ms of a huge announced body; counts broken connections
//   GET  /bytes/<n>      n bytes of PatternByte
//   POST /echo           the request body; headers X-Got-Content-Type and X-Got-Custom echo the
//                        request's Content-Type and X-Custom
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <httplib.h>

namespace quill::testing {

char PatternByte(size_t index);

class TestServer {
 public:
  // Plain HTTP without a certificate; HTTPS with one.
  explicit TestServer(const std::filesystem::path& certificate = {},
                      const std::filesystem::path& privateKey = {});
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  std::string Url(const std::string& path) const;
  // Connections of /endless that broke while it was writing.
  int BrokenStreams() const { return broken_.load(); }
  // Most /slow responses that were under way at once.
  int PeakSlowStreams() const { return peakSlow_.load(); }

 private:
  void AddRoutes();

  std::unique_ptr<httplib::Server> server_;
  std::string scheme_;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> broken_{0};
  std::atomic<int> activeSlow_{0};
  std::atomic<int> peakSlow_{0};
};

}  // namespace quill::testing
