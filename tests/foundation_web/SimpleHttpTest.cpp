// SimpleHttp against a local HTTP server: what goes out, what the one callback sees, the time limit
// in frame time, and the request object's end.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "foundation/Logger.h"
#include "foundation/SimpleHttp.h"
#include "foundation_web/EchoServer.h"
#include "foundation_web/FrameLoop.h"
#include "platform/Engine.h"
#include "support/LogCapture.h"

namespace quill {
namespace {

using platform::WebRequest;
using Reply = std::shared_ptr<WebRequest>;

// Every callback of one request, with what the request said while the callback ran.
struct Calls {
  // Counts null replies too, so a test can tell exactly one callback from several. The other
  // fields describe the latest callback, and a null reply leaves the ones from error down
  // untouched.
  int count = 0;
  bool gotNothing = false;
  std::string error;
  long status = 0;
  std::string text;
  std::string replyHeader;
  // Holding a share of the reply past the callback lets a test look at the request after its owner
  // has gone.
  Reply kept;

  // The lambda captures this object by address, so a Calls must stay in place and outlive every
  // frame in which its callback can still run.
  HttpInfo::Callback Callback() {
    return [this](Reply reply) {
      ++count;
      gotNothing = reply == nullptr;
      if (!reply) return;
      // The texts are copied while the callback runs, because the same request answers differently
      // once it is disposed: Error() then gives "request disposed" and Bytes() is empty.
      error = reply->Error();
      status = reply->StatusCode();
      text = std::string(reply->Text());
      replyHeader = std::string(platform::FindHeader(reply->ResponseHeaders(), "X-Reply").value_or(""));
      kept = std::move(reply);
    };
  }
};

bool AnyRequestObjectLeft(platform::Engine& engine) {
  return engine.GetScene().FindComponentOfType<SimpleHttp>() != nullptr;
}

class SimpleHttpTest : public ::testing::Test {
 protected:
  // The reset before a test drops what earlier tests logged, and the one after it keeps this
  // test's entries from the next one.
  void SetUp() override { LoggerInspection::Reset(); }
  void TearDown() override { LoggerInspection::Reset(); }

  testing::LogCapture log;
  platform::Engine engine;
};

TEST_F(SimpleHttpTest, PostSendsTheJsonHeaderAndBodyAndDeliversOneCallback) {
  testing::EchoServer server;
  Calls calls;
  SimpleHttp::HttpPostLua(server.Url("/echo"), R"({"name":"é"})", calls.Callback(), 1000);
  ASSERT_TRUE(testing::RunUntil(engine, [&] { return calls.count > 0; }));
  // The extra frames give a second callback the chance to show up and the request object the time
  // to leave the scene.
  testing::RunFramesSlowly(engine, 3);

  EXPECT_EQ(calls.count, 1);
  EXPECT_EQ(calls.error, "");
  EXPECT_EQ(calls.status, 201);
  EXPECT_EQ(calls.text, R"(echo:{"name":"é"})");
  EXPECT_EQ(calls.replyHeader, "yes");
  const auto seen = server.Seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].body, R"({"name":"é"})");
  EXPECT_EQ(seen[0].headers.count("Content-Type"), 1u);
  EXPECT_EQ(seen[0].headers.find("Content-Type")->second, "application/json");
  // The object is gone and the request it handed out is disposed.
  EXPECT_FALSE(AnyRequestObjectLeft(engine));
  // Differs from calls.error above, which was copied during the callback and is still empty.
  EXPECT_EQ(calls.kept->Error(), "request disposed");
  EXPECT_TRUE(calls.kept->Bytes().empty());
}

TEST_F(SimpleHttpTest, GetSendsItsFormDataAsHeadersAndNoBody) {
  testing::EchoServer server;
  Calls calls;
  SimpleHttp::HttpGet(server.Url("/echo"), {{"X-Token", "abc"}, {"Accept", "text/plain"}},
                      {'i', 'g', 'n'}, calls.Callback(), 1000);
  ASSERT_TRUE(testing::RunUntil(engine, [&] { return calls.count > 0; }));
  EXPECT_EQ(calls.status, 201);
  EXPECT_EQ(calls.text, "echo:");
  const auto seen = server.Seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].headers.find("X-Token")->second, "abc");
  EXPECT_EQ(seen[0].headers.find("Accept")->second, "text/plain");
  EXPECT_EQ(seen[0].body, "");
  EXPECT_FALSE(AnyRequestObjectLeft(engine));
}

TEST_F(SimpleHttpTest, FailedTransfersReachTheCallbackWithTheirError) {
  // One byte over the limit, 33554433 bytes, is the smallest body that /huge can use to trip the
  // size check.
  testing::EchoServer server(SimpleHttp::MAX_RESPONSE_BYTES + 1);
  struct Case {
    std::string url;
    std::string error;  // the start of the error text
    long status;
  };
  const Case cases[] = {
      {server.Url("/status/404"), "HTTP 404", 404},
      {server.Url("/status/500"), "HTTP 500", 500},
      {"file:///etc/hostname", "not an http or https address", 0},
      {"/etc/hostname", "not an http or https address", 0},
      {"ftp://127.0.0.1/x", "unsupported location", 0},
      {"", "empty location", 0},
      {server.Url("/huge"), "response too large: more than 33554432 bytes", 200},
  };
  for (const Case& c : cases) {
    Calls calls;
    SimpleHttp::HttpGet(c.url, {}, {}, calls.Callback(), 1000);
    // The frame loop is run to the end for each case before its Calls goes out of scope, since the
    // callback points into it.
    ASSERT_TRUE(testing::RunUntil(engine, [&] { return calls.count > 0; })) << c.url;
    EXPECT_EQ(calls.count, 1) << c.url;
    EXPECT_FALSE(calls.gotNothing) << c.url;
    EXPECT_FALSE(calls.error.empty()) << c.url;
    // Only the start is compared, so an error text may carry further detail after it.
    EXPECT_TRUE(calls.error.starts_with(c.error)) << c.url << ": " << calls.error;
    // Zero marks a transfer that never got an HTTP answer. The oversized body still reports 200,
    // so the status alone does not tell success from failure.
    EXPECT_EQ(calls.status, c.status) << c.url;
  }
  EXPECT_TRUE(testing::Logged("the body is dropped"));
  EXPECT_FALSE(AnyRequestObjectLeft(engine));
}

TEST_F(SimpleHttpTest, TheTimeLimitDeliversNothingExactlyOnce) {
  testing::EchoServer server;
  Calls late;
  SimpleHttp::HttpGet(server.Url("/hold"), {}, {}, late.Callback(), 0.5f);
  // 0.5 s of frame time: 30 frames of 1/60 s.
  testing::RunFramesSlowly(engine, 29);
  // 29 frames make about 0.483 s, just under the limit; the two that follow bring it to about
  // 0.517 s.
  EXPECT_EQ(late.count, 0);
  testing::RunFramesSlowly(engine, 2);
  EXPECT_EQ(late.count, 1);
  EXPECT_TRUE(late.gotNothing);
  EXPECT_FALSE(AnyRequestObjectLeft(engine));
  // The server's late answer changes nothing.
  server.Release();
  // The answer is now free to arrive, and a request still listening would raise the count to 2.
  testing::RunFramesSlowly(engine, 10);
  EXPECT_EQ(late.count, 1);
}

TEST_F(SimpleHttpTest, ALimitOfZeroOrLessEndsInTheFirstFrameEvenBeforeAFailedTransfer) {
  testing::EchoServer server;
  for (float limit : {0.0f, -3.0f}) {
    Calls calls;
    Calls failed;
    SimpleHttp::HttpGet(server.Url("/hold"), {}, {}, calls.Callback(), limit);
    // Done at once with an error, yet the limit is checked first.
    SimpleHttp::HttpGet("gopher://x", {}, {}, failed.Callback(), limit);
    EXPECT_EQ(calls.count + failed.count, 0);  // nothing inside the call
    // A single frame has to end both requests, and a null reply for the second shows that the
    // limit won over its ready error.
    engine.RunFrame();
    EXPECT_EQ(calls.count, 1);
    EXPECT_TRUE(calls.gotNothing);
    EXPECT_EQ(failed.count, 1);
    EXPECT_TRUE(failed.gotNothing);
  }
  EXPECT_FALSE(AnyRequestObjectLeft(engine));
}

TEST_F(SimpleHttpTest, APausedGameNeverTimesARequestOut) {
  testing::EchoServer server;
  Calls calls;
  engine.SetTimeScale(0);
  SimpleHttp::HttpGet(server.Url("/hold"), {}, {}, calls.Callback(), 0.1f);
  // With a time scale of 0 these 120 frames add nothing to the elapsed time, although the limit is
  // only 0.1 s.
  engine.RunFrames(120);
  EXPECT_EQ(calls.count, 0);
  EXPECT_TRUE(AnyRequestObjectLeft(engine));
  engine.SetTimeScale(1);
  // 0.1 s is six frames of 1/60 s, and the seventh leaves room for rounding.
  engine.RunFrames(7);
  EXPECT_EQ(calls.count, 1);
  EXPECT_TRUE(calls.gotNothing);
}

TEST_F(SimpleHttpTest, AThrowingCallbackIsLoggedAndTheObjectStillGoes) {
  testing::EchoServer server;
  int calls = 0;
  auto boom = [&](Reply) {
    ++calls;
    throw std::runtime_error("boom");
  };
  SimpleHttp::HttpGet(server.Url("/echo"), {}, {}, boom, 1000);
  SimpleHttp::HttpGet(server.Url("/hold"), {}, {}, boom, 0);
  // The two requests share the counter but end by different paths: the first by completion, the
  // second by its zero limit. Each path has its own log text below.
  ASSERT_TRUE(testing::RunUntil(engine, [&] { return calls == 2; }));
  testing::RunFramesSlowly(engine, 2);
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(testing::Logged("http complete callback got exception boom\n"));
  EXPECT_TRUE(testing::Logged("http timeout callback got exception boom\n"));
  EXPECT_FALSE(AnyRequestObjectLeft(engine));
}

TEST_F(SimpleHttpTest, StartHttpOnAnInstance) {
  testing::EchoServer server;
  SimpleHttp* http = SimpleHttp::newInstance();
  EXPECT_TRUE(http->Object().SurvivesSceneLoad());
  EXPECT_NE(SimpleHttp::newInstance(), http);  // every read makes a new one

  // A null info starts nothing and leaves the object free for the real request that follows.
  http->StartHttp(nullptr);
  EXPECT_FALSE(http->InFlight());
  Calls calls;
  HttpInfo info{server.Url("/echo"), HTTP_TYPE::POST, {{"X-Kind", "raw"}}, {'h', 'i'}, 1000,
                calls.Callback()};
  http->StartHttp(&info);
  EXPECT_TRUE(http->InFlight());
  Calls second;
  // Changing the info after the start must not redirect the running request: its answer still has
  // to reach the first callback.
  info.callbackDel = second.Callback();
  http->StartHttp(&info);  // refused: one request per object
  EXPECT_TRUE(testing::Logged("a request is already in flight"));
  ASSERT_TRUE(testing::RunUntil(engine, [&] { return calls.count > 0; }));
  testing::RunFramesSlowly(engine, 2);
  EXPECT_EQ(second.count, 0);
  EXPECT_EQ(calls.text, "echo:hi");
  const auto seen = server.Seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].headers.find("X-Kind")->second, "raw");
  EXPECT_EQ(seen[0].headers.count("Content-Type"), 1u);  // the platform's default for a body
}

}  // namespace
}  // namespace quill
