// Lanes: how many of a lane's requests run, when the next one starts, what a withdrawal takes
// back, and the hold on bodies nobody has taken. Against a real loopback server whose responses
// wait until the test lets them go, so nothing here depends on how fast the machine is.
#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/web/TransferLane.h"
#include "platform/web/WebRequest.h"
#include "platform_web/WaitDone.h"

namespace quill::platform {
namespace {

using testing::WaitDone;
using testing::WaitFor;

// GET /gate/<n> is answered with n bytes, but only once the test has let one more response go.
class GateServer {
 public:
  GateServer() {
    server_.new_task_queue = [] { return new httplib::ThreadPool(32); };
    server_.Get(R"(/gate/(\d+))", [this](const httplib::Request& request, httplib::Response& res) {
      const std::string n = request.matches[1];
      std::unique_lock lock(mutex_);
      arrived_.push_back(n);
      peak_ = std::max(peak_, ++active_);
      changed_.wait(lock, [&] { return tokens_ > 0 || stopping_; });
      if (tokens_ > 0) --tokens_;
      --active_;
      res.set_content(std::string(std::stoul(n), 'x'), "application/octet-stream");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~GateServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    server_.stop();
    thread_.join();
  }

  std::string Url(int n) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/gate/" + std::to_string(n);
  }
  void Open(int responses) {
    {
      std::lock_guard lock(mutex_);
      tokens_ += responses;
    }
    changed_.notify_all();
  }
  // The sizes asked for, in the order the requests reached the server.
  std::vector<std::string> Arrived() const {
    std::lock_guard lock(mutex_);
    return arrived_;
  }
  size_t ArrivedCount() const { return Arrived().size(); }
  int Peak() const {
    std::lock_guard lock(mutex_);
    return peak_;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> arrived_;  // guarded by mutex_
  int active_ = 0;                    // guarded by mutex_
  int peak_ = 0;                      // guarded by mutex_
  int tokens_ = 0;                    // guarded by mutex_
  bool stopping_ = false;             // guarded by mutex_
};

class WebLaneTest : public ::testing::Test {
 protected:
  void TearDown() override { WebRequest::Shutdown(); }

  WebRequest Get(int n, const std::shared_ptr<TransferLane>& lane) {
    WebRequestOptions options;
    options.lane = lane;
    return WebRequest::Get(server_.Url(n), std::move(options));
  }

  GateServer server_;
};

TEST_F(WebLaneTest, RunsAtMostItsLimitAndStartsTheNextOneWithoutWaitingForAPoll) {
  auto lane = std::make_shared<TransferLane>(5);
  std::vector<WebRequest> requests;
  for (int n = 100; n < 108; ++n) requests.push_back(Get(n, lane));
  ASSERT_TRUE(WaitFor([&] { return server_.ArrivedCount() == 5; }));
  // The worker may still be admitting the last ones when the first five arrive.
  EXPECT_TRUE(WaitFor([&] { return lane->Waiting() == 3; })) << lane->Waiting();

  // One response goes; nobody polls a request, and the sixth still reaches the server, and it is
  // the sixth created.
  server_.Open(1);
  ASSERT_TRUE(WaitFor([&] { return server_.ArrivedCount() == 6; }));
  EXPECT_EQ(server_.Arrived()[5], "105");

  server_.Open(100);
  for (size_t i = 0; i < requests.size(); ++i) {
    ASSERT_TRUE(WaitDone(requests[i]));
    EXPECT_EQ(requests[i].Error(), "");
    EXPECT_EQ(requests[i].Bytes().size(), 100 + i);
  }
  EXPECT_EQ(server_.Peak(), 5);
  EXPECT_EQ(lane->PeakRunning(), 5);
  // The lane's count is brought up to date at the worker's next turn after the last one ended.
  EXPECT_TRUE(WaitFor([&] { return lane->Running() == 0; })) << lane->Running();
}

TEST_F(WebLaneTest, WithdrawTakesBackOnlyARequestThatHasNotStarted) {
  auto lane = std::make_shared<TransferLane>(1);
  WebRequest running = Get(10, lane);
  WebRequest waiting = Get(11, lane);
  ASSERT_TRUE(WaitFor([&] { return server_.ArrivedCount() == 1; }));

  EXPECT_FALSE(running.Withdraw());
  EXPECT_FALSE(running.IsDone());
  EXPECT_TRUE(waiting.Withdraw());
  EXPECT_TRUE(waiting.IsDone());
  EXPECT_EQ(waiting.Error(), "request disposed");
  EXPECT_FALSE(waiting.Withdraw());  // nothing left to take back

  // The lane goes on with the request after the withdrawn one.
  WebRequest next = Get(12, lane);
  server_.Open(100);
  ASSERT_TRUE(WaitDone(running));
  EXPECT_EQ(running.Bytes().size(), 10u);
  ASSERT_TRUE(WaitDone(next));
  EXPECT_EQ(server_.Arrived(), (std::vector<std::string>{"10", "12"}));
}

TEST_F(WebLaneTest, BodiesNobodyTookHoldBackTheLaneUntilOneIsTaken) {
  // Any body held is over this lane's budget: while one waits to be taken, only a lane with
  // nothing running may start another.
  auto lane = std::make_shared<TransferLane>(2, 1);
  WebRequest first = Get(50, lane);
  WebRequest second = Get(60, lane);
  WebRequest third = Get(70, lane);
  ASSERT_TRUE(WaitFor([&] { return server_.ArrivedCount() == 2; }));

  server_.Open(1);  // one of the two finishes; the other stays running
  ASSERT_TRUE(WaitFor([&] { return lane->HeldBytes() > 0; }));
  EXPECT_TRUE(WaitFor([&] { return lane->Waiting() == 1; })) << lane->Waiting();
  EXPECT_EQ(server_.ArrivedCount(), 2u);

  // Taking the finished body (the first poll after its end) lets the third start.
  WebRequest& done = lane->HeldBytes() == 50 ? first : second;
  ASSERT_TRUE(done.IsDone());
  EXPECT_EQ(lane->HeldBytes(), 0);
  ASSERT_TRUE(WaitFor([&] { return server_.ArrivedCount() == 3; }));
  server_.Open(100);
  for (WebRequest* request : {&first, &second, &third}) {
    ASSERT_TRUE(WaitDone(*request));
    EXPECT_EQ(request->Error(), "");
  }
}

}  // namespace
}  // namespace quill::platform
