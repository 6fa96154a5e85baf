// An error report travels through a real web request to a local HTTP server.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "endpoints/URLSetting.h"
#include "foundation/Logger.h"
#include "foundation/LoggerHelper.h"
#include "foundation/ReportClient.h"
#include "platform/Engine.h"
#include "support/LogCapture.h"

namespace quill {
namespace {

// Logs two errors while an engine and the logger helper are alive, steps frames until a local
// server on its own thread has received a report, and compares the body with the logger's own
// records. The server's handler fills `bodies` under a mutex that the polling code takes too. The
// web client, the cleared logger state and the report address are all in place before the first
// error is logged.
TEST(LoggerUploadTest, TheReportBodyArrivesByteForByte) {
  testing::LogCapture quiet;
  httplib::Server server;
  std::mutex mutex;
  std::vector<std::string> bodies;
  server.Post("/report", [&](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex);
    bodies.push_back(request.body);
    response.set_content("ok", "text/plain");
  });
  server.set_keep_alive_max_count(1);  // close after each request, so stop() need not wait
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });

  LoggerInspection::UseClient(MakeWebReportClient());
  LoggerInspection::Reset();
  URLSetting::REPORT_ERROR_URL = "http://127.0.0.1:" + std::to_string(port) + "/report";
  {
    platform::Engine engine;
    LoggerHelper::Instance();
    Logger::LogError("first {0}", "é");
    Logger::LogError("second\nline");
    // Copied before a frame runs, so the expected text cannot change while the upload proceeds.
    const std::string r0 = LoggerInspection::ErrorList().at(0);
    const std::string r1 = LoggerInspection::ErrorList().at(1);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto received = [&] {
      std::lock_guard lock(mutex);
      return !bodies.empty();
    };
    while (!received() && std::chrono::steady_clock::now() < deadline) {
      engine.RunFrame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(received());
    {
      std::lock_guard lock(mutex);
      // Both records travel in one body, in logging order, each followed by a space, a bar, a
      // space and a newline.
      EXPECT_EQ(bodies[0], r0 + " | \n" + r1 + " | \n");
    }
    // The completed upload lets the next report go.
    while (!LoggerInspection::CanTakeError() && std::chrono::steady_clock::now() < deadline) {
      engine.RunFrame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(LoggerInspection::CanTakeError());
  }
  URLSetting::ResetRuntimeAddresses();
  // stop() ends listen_after_bind() on the serving thread, which lets the join below return.
  server.stop();
  serving.join();
}

}  // namespace
}  // namespace quill
