// Error records, capture from the engine log, the hand-off from other threads, and the reporting
// rule (with a recording report client).
#include <gtest/gtest.h>

#include <thread>

#include "endpoints/URLSetting.h"
#include "foundation/Logger.h"
#include "foundation/LoggerHelper.h"
#include "foundation/ReportClient.h"
#include "platform/Device.h"
#include "platform/Engine.h"
#include "support/LogCapture.h"

namespace quill {
namespace {

// Stands in for the real upload: it keeps what was posted and completes only when a test allows
// it. The logger takes ownership of the client, so the state lives in a shared block that the
// fixture can still reach.
struct RecordingClient : ReportClient {
  struct Shared {
    std::vector<std::pair<std::string, std::string>> posts;
    std::function<void()> onComplete;
    bool inFlight = false;
    bool completeOnPoll = false;
  };
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();
  void SetCompletionHandler(std::function<void()> handler) override {
    shared->onComplete = std::move(handler);
  }
  void PostAsync(const std::string& url, const std::string& body) override {
    shared->posts.emplace_back(url, body);
    shared->inFlight = true;
  }
  // Completion is delivered from here, never from PostAsync. The flag is cleared before the
  // handler runs, so a handler that posts again at once keeps its new upload marked as in flight.
  void Poll() override {
    if (shared->inFlight && shared->completeOnPoll) {
      shared->inFlight = false;
      shared->onComplete();
    }
  }
};

class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto client = std::make_unique<RecordingClient>();
    // Taken before the move, which leaves `client` null.
    uploads = client->shared;
    LoggerInspection::UseClient(std::move(client));
    LoggerInspection::Reset();
    URLSetting::ResetRuntimeAddresses();
    platform::Device() = {"Pixel 7", "id42"};
    Logger::clientVerstion = "1.0.3";
  }
  void TearDown() override { LoggerInspection::Reset(); }

  // The message part of record i.
  static std::string Message(size_t i) {
    // The search skips the header and the two characters "\n ", and the length leaves out the
    // closing blank. For "h \n a b " the match is at 2, start is 4, and 8 - 4 - 1 = 3 characters
    // give "a b". An index past the end throws.
    const std::string& record = LoggerInspection::ErrorList().at(i);
    const size_t start = record.find("\n ") + 2;
    return record.substr(start, record.size() - start - 1);
  }

  testing::LogCapture quiet;
  platform::Engine engine;
  std::shared_ptr<RecordingClient::Shared> uploads;
};

TEST_F(LoggerTest, ErrorRecordsCarryTheClientHeader) {
  // With no arguments the placeholder stays as written; with one it is filled in.
  Logger::LogError("a {0}");
  Logger::LogError("a {0}", "b");
  Logger::Assert(true, "never");
  Logger::Assert(false, "x");
  // Three records from four calls: an assertion that holds leaves none.
  ASSERT_EQ(LoggerInspection::ErrorList().size(), 3u);
  EXPECT_EQ(LoggerInspection::ErrorList()[0],
            "clientversion:1.0.3 uid:  device:Pixel 7/id42 ip: platname: platChannel:outnet "
            "scenename:Launch debug_build_ver:" QUILL_DEBUG_BUILD_VER " \n a {0} ");
  EXPECT_EQ(Message(1), "a b");
  EXPECT_EQ(Message(2), "Assert failed! Message:\nx");
}

TEST_F(LoggerTest, CapturesOnlyErrorLevelEngineMessages) {
  LoggerHelper::Instance();
  platform::Log("info line");
  platform::LogWarning("warning line");
  Logger::Log("console {0}", 1);
  EXPECT_TRUE(LoggerInspection::ErrorList().empty());
  platform::LogException("boom");
  platform::LogError("bad");
  platform::LogAssert("assert");
  ASSERT_EQ(LoggerInspection::ErrorList().size(), 3u);
  // A captured record has the stack trace after the message, so only its start is compared.
  EXPECT_TRUE(Message(0).starts_with("boom \n"));
  EXPECT_NE(Message(0).find("LoggerTest.cpp"), std::string::npos);  // the stack trace text
  EXPECT_TRUE(Message(1).starts_with("bad \n"));
  EXPECT_TRUE(Message(2).starts_with("assert \n"));
}

TEST_F(LoggerTest, InEditorModeNothingIsCapturedOrReported) {
  engine.SetEditorMode(true);
  LoggerHelper::Instance();
  URLSetting::REPORT_ERROR_URL = "http://127.0.0.1:1/report";
  Logger::LogError("direct");
  platform::LogError("from the engine");
  engine.RunFor(3);
  // The one record is the direct call; the engine's error was not captured. Even the direct one is
  // not sent, though an address is set and three seconds pass.
  EXPECT_EQ(LoggerInspection::ErrorList().size(), 1u);
  EXPECT_TRUE(uploads->posts.empty());
}

TEST_F(LoggerTest, ADrainOfNothingChangesNothing) {
  LoggerInspection::Drain();
  EXPECT_TRUE(uploads->posts.empty());
  // An empty drain starts no upload, so the logger is still free to take errors.
  EXPECT_TRUE(LoggerInspection::CanTakeError());
}

TEST_F(LoggerTest, ReportsOnceASecondOneUploadAtATime) {
  LoggerHelper::Instance();
  Logger::LogError("first");
  Logger::LogError("second");
  engine.RunFor(1.5);
  // The records are kept while there is no address, and both go out in the first post below.
  EXPECT_TRUE(uploads->posts.empty());  // no address to report to yet

  URLSetting::REPORT_ERROR_URL = "http://reports.example/err";
  engine.RunFor(1.0);
  ASSERT_EQ(uploads->posts.size(), 1u);
  const auto& [url, body] = uploads->posts[0];
  EXPECT_EQ(url, "http://reports.example/err");
  // The header is cut at the line break and keeps the blank before it. Each record ends in a blank
  // and " | \n" follows it, hence the two spaces after "first".
  const auto& header = body.substr(0, body.find("\n"));
  EXPECT_EQ(body, header + "\n first  | \n" + header + "\n second  | \n");
  EXPECT_FALSE(LoggerInspection::CanTakeError());

  Logger::LogError("third");
  engine.RunFor(2.0);
  // The new record waits, because `completeOnPoll` is still false and the upload stays in flight.
  EXPECT_EQ(uploads->posts.size(), 1u);  // the first upload has not completed
  uploads->completeOnPoll = true;
  engine.RunFor(2.0);
  ASSERT_EQ(uploads->posts.size(), 2u);
  EXPECT_NE(uploads->posts[1].second.find("third"), std::string::npos);
}

TEST_F(LoggerTest, TheErrorListKeepsTheNewestRecordsAndSaysHowManyWentMissing) {
  for (int i = 0; i < 1005; ++i) Logger::LogError("e{0}", i);
  EXPECT_EQ(LoggerInspection::ErrorList().size(), 1000u);
  // The limit is 1000, so 1005 errors push out e0 to e4. The oldest one left is e5, and the upload
  // opens by reporting the 5 lost.
  EXPECT_EQ(Message(0), "e5");
  URLSetting::REPORT_ERROR_URL = "http://reports.example/err";
  LoggerInspection::Drain();
  ASSERT_EQ(uploads->posts.size(), 1u);
  EXPECT_TRUE(uploads->posts[0].second.starts_with("5 earlier error records were dropped | \n"));
}

TEST_F(LoggerTest, HandOffFromManyThreadsKeepsEveryErrorInOrder) {
  LoggerHelper::Instance();
  engine.RunFrame();
  constexpr int kThreads = 8, kEach = 100;
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t) {
    producers.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) {
        Logger::LogErrorToMainThread("t{0} n{1}", t, i);
        Logger::LogToMainThread("info {0}", i);  // passed over
      }
    });
  }
  while (LoggerInspection::ErrorList().size() < kThreads * kEach) engine.RunFrame();
  for (auto& p : producers) p.join();
  // Two further frames give any surplus record the chance to appear, so the exact count also rules
  // out duplicates.
  engine.RunFrames(2);
  ASSERT_EQ(LoggerInspection::ErrorList().size(), static_cast<size_t>(kThreads * kEach));
  // Threads may interleave, so order is checked per thread: `next[t]` is the number expected next
  // from thread t, and a gap, a repeat or a swap fails the comparison.
  std::vector<int> next(kThreads, 0);
  for (size_t i = 0; i < LoggerInspection::ErrorList().size(); ++i) {
    int t = -1, n = -1;
    ASSERT_EQ(std::sscanf(Message(i).c_str(), "t%d n%d", &t, &n), 2);
    EXPECT_EQ(n, next[t]++);
  }
}

TEST_F(LoggerTest, DisposeEmptiesTheHandOff) {
  LoggerHelper& helper = LoggerHelper::Instance();
  engine.RunFrame();
  helper.LogToMainThread(LoggerHelper::LOG_TYPE::LOG_ERR, "dropped");
  // Disposed before a frame has run, while the message is still waiting in the hand-off.
  helper.Dispose();
  engine.RunFrame();
  EXPECT_TRUE(LoggerInspection::ErrorList().empty());
}

TEST_F(LoggerTest, TheHandOffHoldsABoundedNumberAndTheDrainSaysHowManyWereDropped) {
  LoggerHelper& helper = LoggerHelper::Instance();
  engine.RunFrame();
  std::thread producer([] {
    for (size_t i = 0; i < LoggerHelper::kMaxPending + 7; ++i) Logger::LogToMainThread("info {0}", i);
  });
  // Joined before the next frame, so nothing is drained while the producer fills the hand-off and
  // the count stops exactly at the limit.
  producer.join();
  EXPECT_EQ(LoggerHelper::PendingCount(), LoggerHelper::kMaxPending);
  engine.RunFrame();
  EXPECT_EQ(LoggerHelper::PendingCount(), 0u);
  ASSERT_EQ(LoggerInspection::ErrorList().size(), 1u);
  // Info messages leave no error record but still take up places, so the 7 beyond the limit are
  // counted and this notice is the only record.
  EXPECT_EQ(Message(0), "7 messages handed to the main thread were dropped");
  helper.LogToMainThread(LoggerHelper::LOG_TYPE::LOG_ERR, "after");
  engine.RunFrame();
  // The next record is the message itself: the hand-off accepts messages again, and the drop is
  // not reported a second time.
  EXPECT_EQ(Message(1), "after");
}

}  // namespace
}  // namespace quill
