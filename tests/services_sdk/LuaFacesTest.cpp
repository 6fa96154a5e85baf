// The services as scripts see them: tables read by the binding, errors raised to the caller,
// callbacks into Lua.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "ServicesFixture.h"
#include "platform/lua/Lua.h"
#include "services/AttributionHandler.h"
#include "services/LuaExports.h"
#include "services/RemoteConfigHandler.h"

namespace quill {
namespace {

namespace lua = platform::lua;

// Runs Lua chunks against the registered services and compares what the recording SDK doubles
// received with what the script got back. Scripts return results through Lua globals, which Global
// reads after Run has finished the chunk. Handlers come into being when a script or test first
// asks for their Instance, and tests that expect events to arrive run a frame first so that the
// SDKs have started. Tests that skip the frame look at the behaviour before initialisation.
class LuaFacesTest : public testing::ServicesTest {
 protected:
  // Each test gets a fresh Lua state, so globals left by one script are not seen by another test.
  LuaFacesTest() : state(lua::State::Create()) { RegisterServicesLua(*state); }

  // Runs `code`; a failure fails the test with the script's message.
  void Run(const std::string& code) {
    lua::CallResult<void> ran = state->DoString(code);
    // A fatal assertion leaves only this function. The calling test carries on after a failed
    // script, and its later checks may fail as a result.
    ASSERT_TRUE(ran.Ok()) << ran.Error().message;
  }
  template <class T>
  std::optional<T> Global(const char* name) {
    // Locals of a chunk are gone once it ends, so a script has to assign a global for anything the
    // test should see.
    return state->Globals().Get<T>(std::string(name));
  }

  // As a member of the derived class it is destroyed before the fixture's own members.
  std::unique_ptr<lua::State> state;
};

TEST_F(LuaFacesTest, EventTablesAreReadByTextKeyWithLuaNumberTexts) {
  AttributionHandler::Instance();
  engine.RunFrame();
  // Only entries with text keys become parameters: "array part" and the key 7 vanish. Values that
  // are neither text nor number, here the boolean, the table and the function, keep their key but
  // lose their value. The boolean true is thus absent, whereas the text "true" would convert to
  // "yes".
  Run(R"(
    AttributionHandler.Instance:LogEvent("tok001", {
      level = "12", ratio = 0.5, count = 3, whole = 3.0, big = 1e20, flag = true,
      nested = {}, fn = print, "array part", [7] = "number key" })
    AttributionHandler.Instance:LogEvent("tok002", { "only", "an", "array" })
    AttributionHandler.Instance:LogEvent("tok003")
  )");
  // A table without text keys, or no table at all, still sends an event, just without parameters.
  ASSERT_EQ(attribution->events.size(), 3u);
  std::vector<platform::AttributionParameter> params = attribution->events[0].callbackParameters;
  // Lua does not define the order in which a table is traversed, so the parameters are sorted
  // before comparing.
  std::sort(params.begin(), params.end());
  EXPECT_EQ(params, (std::vector<platform::AttributionParameter>{{"big", "100000000000000000000"},
                                                                 {"count", "3"},
                                                                 {"flag", std::nullopt},
                                                                 {"fn", std::nullopt},
                                                                 {"level", "12"},
                                                                 {"nested", std::nullopt},
                                                                 {"ratio", "0.5"},
                                                                 {"whole", "3"}}));
  // Lua writes the float 3.0 as "3.0", which is logged, and the conversion then shortens it to
  // "3".
  EXPECT_TRUE(Logged("k = \"whole\", v = \"3.0\"")) << "the value as Lua writes it";
  EXPECT_TRUE(Logged("k = \"big\", v = \"1e+20\""));
  EXPECT_TRUE(attribution->events[1].callbackParameters.empty());
  EXPECT_TRUE(attribution->events[2].callbackParameters.empty());
}

TEST_F(LuaFacesTest, OverflowsAndImpossibleDatesRaiseToTheCaller) {
  AttributionHandler::Instance();
  RemoteConfigHandler::Instance();
  engine.RunFrame();
  // Makes the remote service available, so that its LogEvent fails over the value and not over a
  // missing start.
  remote->CompleteDependencyCheck(platform::DependencyStatus::Available);
  // The methods are fetched with a dot and passed to pcall, so the object has to be given as the
  // first argument. A call that did not raise would put nil into the table and spoil the count of
  // 5. The last call fails because April has no day 31.
  Run(R"(
    local function fails(f, ...)
      local ok, err = pcall(f, ...)
      return not ok and err or nil
    end
    local a, r, n = AttributionHandler.Instance, RemoteConfigHandler.Instance,
                    NotificationControl.Instance
    errors = {
      fails(a.LogEvent, a, "tok", { n = 1e30 }),
      fails(a.LogEvent, a, "tok", { n = math.huge }),
      fails(a.LogEvent, a, "tok", { n = 0/0 }),
      fails(r.LogEvent, r, "level_up", { n = -math.huge }),
      fails(n.NotificationMessage, n, "m", "u", 2030, 4, 31, 8, false, false),
    }
    count = #errors
    first, last = errors[1], errors[5]
  )");
  EXPECT_EQ(Global<int>("count"), 5);
  EXPECT_NE(Global<std::string>("first").value_or("").find("overflow"), std::string::npos);
  EXPECT_NE(Global<std::string>("last").value_or("").find("no valid date"), std::string::npos);
  // The errors are raised before anything is passed on, so no SDK double has recorded an event or
  // a notification.
  EXPECT_TRUE(attribution->events.empty());
  EXPECT_TRUE(remote->events.empty());
  EXPECT_TRUE(notifications->scheduled.empty());
}

TEST_F(LuaFacesTest, AdResultsReachTheScriptsCallback) {
  // No frame has run, so the ads are not initialised and each show reports code 2 within the call
  // itself, which is why codes[1] can be read in the same chunk. A nil callback is accepted. The
  // globals after the faulty callback are still set, so its error does not stop the calling
  // script.
  Run(R"(
    codes = {}
    AdHandler.Instance:ShowRewardedAd(function(code) codes[#codes + 1] = code end)
    AdHandler.Instance:ShowInterstitialAd(nil)
    AdHandler.Instance:ShowInterstitialAd(function(code) error("script fault " .. code) end)
    notInit = RewardAdErrorCode.NOT_INIT
    got = codes[1]
    ready = AdHandler.Instance:HasRewardedAd()
  )");
  EXPECT_EQ(Global<int>("got"), 2);
  EXPECT_EQ(Global<int>("notInit"), 2);
  EXPECT_EQ(Global<bool>("ready"), false);
  EXPECT_EQ(log.Count(platform::LogType::Exception, "script fault 2"), 1u)
      << "an error in the callback is the script's, logged";
}

TEST_F(LuaFacesTest, RemoteConfigAndAnalyticsFromScripts) {
  // Everything here happens before the first frame. The calls must be harmless at that stage, and
  // a key without a default reads as "false".
  Run(R"(
    local r = RemoteConfigHandler.Instance
    android, other = r:GetValueByKey("aduser_android"), r:GetValueByKey("other")
    inited = r:IsInited()
    local a = AnalyticsHandler.Instance
    a:LogEventCS("start", { step = 1 })
    a:LogEvent("start", { step = 1 })
    a:UserSet({ vip = true }); a:UserUnset({}); a:UserSetOnce({}); a:UserAdd({}); a:UserAppend({})
    a:UserDelete()
    a:Login("u-1")
    stamp = a:GetDateTime()
    developer = DeveloperHandler.Instance:IsDebugServer()
  )");
  EXPECT_EQ(Global<std::string>("android"), "true");
  EXPECT_EQ(Global<std::string>("other"), "false");
  EXPECT_EQ(Global<bool>("inited"), false);
  EXPECT_EQ(Global<std::string>("stamp").value_or("").size(), 23u);
  // The login made before the start was dropped without raising an error.
  EXPECT_TRUE(analytics->logins.empty()) << "not enabled yet";
  EXPECT_EQ(Global<bool>("developer"), false) << "every service handler is registered";

  engine.RunFrame();
  remote->CompleteDependencyCheck(platform::DependencyStatus::Available);
  // fetch is a global on purpose, as the later chunk asks the same object again.
  Run(R"(
    fetch = RemoteConfigHandler.Instance:FetchDataAsync()
    doneBefore = fetch:IsDone()
  )");
  // Completed twice, since the handler also fetches on its own besides the script's call.
  remote->CompleteFetch(platform::SdkTaskOutcome::Completed, {platform::LastFetchStatus::Success});
  remote->CompleteFetch(platform::SdkTaskOutcome::Completed, {platform::LastFetchStatus::Success});
  Run("doneAfter = fetch:IsDone()");
  EXPECT_EQ(Global<bool>("doneBefore"), false);
  EXPECT_EQ(Global<bool>("doneAfter"), true);
}

}  // namespace
}  // namespace quill
