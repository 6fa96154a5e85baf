// The main-thread queue and the log stream fed from other threads.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/Engine.h"
#include "support/LogCapture.h"

namespace quill::platform {
namespace {

// The posted calls run inside RunFrame on the main thread, so the received vectors need no lock
// even though eight threads post at once.
TEST(MainThreadTest, ManyProducersLoseNothingAndKeepTheirOrder) {
  Engine engine;
  constexpr int kThreads = 8;
  constexpr int kPerThread = 2000;
  std::vector<std::vector<int>> received(kThreads);
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t) {
    producers.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        // t and i are captured by value because the call runs later, when the loop has moved on.
        engine.PostCall([&received, t, i] { received[t].push_back(i); });
      }
    });
  }
  // Frames run while the producers are still posting.
  while (engine.Queue().PendingCount() == 0) std::this_thread::yield();
  // The wait above makes sure a call is already queued, so these frames start delivering while
  // producers may still be busy.
  for (int frame = 0; frame < 5; ++frame) engine.RunFrame();
  for (auto& p : producers) p.join();
  // After the joins nothing more is posted, so this one frame has to deliver everything still
  // queued.
  engine.RunFrame();

  for (int t = 0; t < kThreads; ++t) {
    // The size is asserted first so that the index loop below cannot run past the end.
    ASSERT_EQ(received[t].size(), static_cast<size_t>(kPerThread)) << "thread " << t;
    for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(received[t][i], i) << "thread " << t;
  }
}

// A call posted from a running call waits for the next frame, so one that keeps posting itself
// cannot hold a frame up forever. Here the outer call sees frame 1 and the inner one frame 2.
TEST(MainThreadTest, CallsPostedDuringDeliveryRunOnTheNextFrame) {
  Engine engine;
  std::vector<uint64_t> frames;
  engine.PostCall([&] {
    frames.push_back(engine.GetTime().frameCount);
    engine.PostCall([&] { frames.push_back(engine.GetTime().frameCount); });
  });
  engine.RunFrames(2);
  EXPECT_EQ(frames, (std::vector<uint64_t>{1, 2}));
}

// The handler is registered in OnCreate, which runs while the component is added, so it is in
// place before the thread posts.
struct Listener : Component {
  std::vector<std::string> heard;
  void OnCreate() override {
    SetMessageHandler("OnLogin", [this](const std::string& arg) { heard.push_back(arg); });
  }
};

TEST(MainThreadTest, MessagesReachTheNamedObjectInOrder) {
  testing::LogCapture log;
  Engine engine;
  auto* listener = engine.GetScene().CreateObject("AndroidSDKListener")->AddComponent<Listener>();
  std::thread native([&] {
    engine.PostMessage("AndroidSDKListener", "OnLogin", "first");
    engine.PostMessage("AndroidSDKListener", "OnLogin", "{\"uid\":2}");
    engine.PostMessage("AndroidSDKListener", "OnUnknown", "x");
    engine.PostMessage("Nobody", "OnLogin", "y");
  });
  // Joining first makes the empty check meaningful: all four messages are queued by then, and
  // still none has arrived.
  native.join();
  EXPECT_TRUE(listener->heard.empty());  // nothing before the next frame
  engine.RunFrame();
  EXPECT_EQ(listener->heard, (std::vector<std::string>{"first", "{\"uid\":2}"}));
  // A message without a receiver costs one warning and does not disturb the others.
  EXPECT_EQ(log.Count(LogType::Warning, "OnUnknown for 'AndroidSDKListener' has no receiver"), 1u);
  EXPECT_EQ(log.Count(LogType::Warning, "'Nobody': no such active object"), 1u);
}

TEST(MainThreadTest, LogLinesFromOtherThreadsReachSubscribersOnTheMainThread) {
  testing::LogCapture quiet;
  Engine engine;
  std::vector<std::thread::id> deliveredOn;
  std::vector<std::string> texts;
  auto id = LogStream::Instance().Subscribe([&](const LogEntry& e) {
    deliveredOn.push_back(std::this_thread::get_id());
    texts.push_back(e.condition);
  });
  LogError("from main");
  std::thread worker([] { LogWarning("from worker"); });
  worker.join();
  // A line from the main thread arrives during the LogError call itself; the worker's line waits
  // for a frame.
  EXPECT_EQ(texts, std::vector<std::string>{"from main"});
  engine.RunFrame();
  // The callback refers to local vectors, so it has to be removed before they go out of scope.
  LogStream::Instance().Unsubscribe(id);
  EXPECT_EQ(texts, (std::vector<std::string>{"from main", "from worker"}));
  for (auto thread : deliveredOn) EXPECT_EQ(thread, std::this_thread::get_id());
}

// The subscriber logs while a line is being delivered. The nested line is held back, so listeners
// get outer before inner.
TEST(MainThreadTest, ALineWrittenByASubscriberIsDeliveredAfterTheCurrentOne) {
  testing::LogCapture log;
  auto id = LogStream::Instance().Subscribe([](const LogEntry& e) {
    if (e.condition == "outer") LogError("inner");
  });
  LogError("outer");
  LogStream::Instance().Unsubscribe(id);
  ASSERT_EQ(log.entries.size(), 2u);
  EXPECT_EQ(log.entries[0].condition, "outer");
  EXPECT_EQ(log.entries[1].condition, "inner");
  // The stack trace names the source file that logged the line.
  EXPECT_NE(log.entries[0].stackTrace.find("MainThreadTest.cpp"), std::string::npos);
}

}  // namespace
}  // namespace quill::platform
