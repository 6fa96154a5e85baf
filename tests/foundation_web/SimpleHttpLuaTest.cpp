// SimpleHttp, HttpInfo, HTTP_TYPE and the finished request, each member called from a script.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/Logger.h"
#include "foundation/LuaExports.h"
#include "foundation/SimpleHttp.h"
#include "foundation_web/EchoServer.h"
#include "foundation_web/FrameLoop.h"
#include "platform/Engine.h"
#include "platform/lua/Lua.h"
#include "support/LogCapture.h"

namespace quill {
namespace {

class SimpleHttpLuaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoggerInspection::Reset();
    RegisterSimpleHttpLua(*state);
    // The server address without a path; scripts append theirs, as in BASE .. "/echo".
    state->Globals().Set("BASE", server.Url(""));
  }
  void TearDown() override { LoggerInspection::Reset(); }

  void Run(const char* code) {
    // A failed assertion here returns from Run only: the test is marked as failed but continues
    // after the call.
    auto result = state->DoString(code);
    ASSERT_TRUE(result.Ok()) << result.Error().message;
  }
  // Runs frames until the script global `name` is true.
  bool RunUntilTrue(const char* name) {
    auto globals = state->Globals();
    // A global that the script has not set yet counts as false.
    return testing::RunUntil(engine, [&] { return globals.Get<bool>(name).value_or(false); });
  }

  testing::LogCapture log;
  platform::Engine engine;
  testing::EchoServer server;
  // Declared last, so the script state is destroyed first, while the engine and server still
  // exist.
  std::unique_ptr<platform::lua::State> state = platform::lua::State::Create();
};

TEST_F(SimpleHttpLuaTest, ThePostsAndTheGetReachTheServerAndTheCallbackReadsTheAnswer) {
  // `check` builds a callback that tests the answer and files its text under the tag. Header
  // lookup by name ignores case, so "x-reply" finds "X-Reply". The C++ literal is raw, so "\0" is
  // a Lua escape and puts a real NUL into the body, which must come back intact.
  Run(R"(
    calls = 0
    function check(tag)
      return function(r)
        calls = calls + 1
        assert(r ~= nil, tag)
        assert(r.isDone and r.error == "" and r.responseCode == 201, tag .. " " .. r.error)
        assert(r.progress == 1, tag)
        assert(r.url:find("/echo", 1, true), tag)
        assert(r:GetResponseHeader("x-reply") == "yes", tag)
        assert(r:GetResponseHeader("x-missing") == nil, tag)
        assert(r.responseHeaders["X-Reply"] == "yes", tag)
        assert(r.text == r.bytes, tag)
        replies[tag] = r.text
        kept = r
      end
    end
    replies = {}
    SimpleHttp.HttpPostLua(BASE .. "/echo", '{"a":1}', check("postLua"))        -- limit left out
    SimpleHttp.HttpPost(BASE .. "/echo", "raw\0bytes", check("post"), 1000)
    SimpleHttp.HttpGet(BASE .. "/echo", {["X-Token"] = "t"}, nil, check("get"))
    SimpleHttp.HttpGet(BASE .. "/echo", nil, nil, nil, 1000)                     -- no callback
  )");
  // The fourth request has no callback, so only the server's count shows that it went out; the
  // three others are awaited through `calls`.
  ASSERT_TRUE(testing::RunUntil(engine, [&] { return server.Requests("/echo") == 4; }));
  ASSERT_TRUE(testing::RunUntil(engine, [&] {
    return state->Globals().Get<int>("calls").value_or(0) == 3;
  }));
  testing::RunFramesSlowly(engine, 3);
  // `kept` outlived its callback. A request is disposed once its callback has returned, so a
  // script must copy what it needs during the call; later reads give an error text and an empty
  // body.
  Run(R"(
    assert(calls == 3)
    assert(replies.postLua == 'echo:{"a":1}')
    assert(replies.post == "echo:raw\0bytes")
    assert(replies.get == "echo:")
    assert(kept.error == "request disposed" and kept.text == "")
  )");
  int json = 0;
  // Requests may arrive in any order, so they are recognised by method and header, not by
  // position.
  for (const auto& seen : server.Seen()) {
    if (seen.method == "POST") {
      // Neither post named a content type, so this is the default.
      EXPECT_EQ(seen.headers.find("Content-Type")->second, "application/json");
      ++json;
    } else if (seen.headers.count("X-Token") > 0) {
      EXPECT_EQ(seen.headers.find("X-Token")->second, "t");
    }
  }
  EXPECT_EQ(json, 2);
  // The component that carried each request has removed itself from the scene.
  EXPECT_EQ(engine.GetScene().FindComponentOfType<SimpleHttp>(), nullptr);
}

TEST_F(SimpleHttpLuaTest, ARecordStartedOnANewInstance) {
  // Each read of newInstance gives a different object. The formData entries travel as request
  // headers and byteData as the body; the Content-Type given here replaces the JSON default seen
  // with the post helpers.
  Run(R"(
    local http = SimpleHttp.newInstance
    assert(http ~= nil and http ~= SimpleHttp.newInstance)
    http:StartHttp(nil)                       -- does nothing
    local info = HttpInfo()
    assert(info.type == HTTP_TYPE.GET and info.timeOut == 10 and info.callbackDel == nil)
    info.url = BASE .. "/echo"
    info.type = HTTP_TYPE.POST
    info.formData = {["Content-Type"] = "text/plain", ["X-Kind"] = "record"}
    info.byteData = "body"
    info.timeOut = 1000
    local function done(r) answer = r.text; finished = true end
    info.callbackDel = done
    assert(info.callbackDel == done)
    assert(info.formData["X-Kind"] == "record" and info.byteData == "body")
    http:StartHttp(info)
  )");
  ASSERT_TRUE(RunUntilTrue("finished"));
  Run(R"(assert(answer == "echo:body"))");
  const auto seen = server.Seen();
  // Exactly one request, so StartHttp(nil) sent nothing.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].headers.find("Content-Type")->second, "text/plain");
  EXPECT_EQ(seen[0].headers.find("X-Kind")->second, "record");
  EXPECT_FALSE(state->DoString("HttpInfo().type = 7").Ok());  // not an HTTP_TYPE
}

TEST_F(SimpleHttpLuaTest, TimeoutsAndScriptErrors) {
  // /hold does not answer during this test, so both requests to it run into their limits, 0 and
  // 0.2 seconds. A timeout calls the callback with nil.
  Run(R"(
    timeouts = 0
    SimpleHttp.HttpGet(BASE .. "/hold", nil, nil, function(r)
      timeouts = timeouts + 1
      gotNil = (r == nil)
    end, 0)
    SimpleHttp.HttpPostLua(BASE .. "/echo", "{}", function(r) raised = true; error("script broke") end)
    SimpleHttp.HttpGet(BASE .. "/hold", nil, nil, function(r) error("late broke") end, 0.2)
  )");
  ASSERT_TRUE(RunUntilTrue("raised"));
  // Fifteen frames of 1/60 s make 0.25 s, enough for the 0.2 s limit to pass.
  testing::RunFramesSlowly(engine, 15);
  Run(R"(assert(timeouts == 1 and gotNil == true))");
  // Errors raised by a script callback are caught and logged, with separate texts for a completed
  // request and a timed-out one.
  EXPECT_TRUE(testing::Logged("http complete callback got exception "));
  EXPECT_TRUE(testing::Logged("script broke\nstack traceback:"));
  EXPECT_TRUE(testing::Logged("http timeout callback got exception "));
  EXPECT_TRUE(testing::Logged("late broke\nstack traceback:"));
  EXPECT_EQ(engine.GetScene().FindComponentOfType<SimpleHttp>(), nullptr);
}

}  // namespace
}  // namespace quill
