// AttributionHandler over the scriptable attribution SDK.
#include <gtest/gtest.h>

#include "ServicesFixture.h"
#include "services/AttributionHandler.h"

namespace quill {
namespace {

using platform::AttributionEnvironment;
using platform::AttributionLogLevel;
using platform::AttributionParameter;

// Checks what AttributionHandler passes to the attribution SDK and what it logs of the SDK's
// reports. The first frame after Instance starts the handler, which hands over a config with the
// token, the mode and the report callbacks. From then on LogEvent converts a table to text
// parameters and tracks an event, while AddAnalyticsCallback works even before the start.
// `attribution` records the starts, events and session parameters, and the tests call the recorded
// callbacks to play the SDK's part.
class AttributionHandlerTest : public testing::ServicesTest {
 protected:
  AttributionHandler& Started() {
    AttributionHandler& handler = AttributionHandler::Instance();
    engine.RunFrame();
    return handler;
  }
};

TEST_F(AttributionHandlerTest, StartsInTheModeOfTheDeveloperSwitch) {
  struct Case {
    bool debug;
    AttributionEnvironment environment;
    AttributionLogLevel level;
  };
  for (const Case& c :
       {Case{true, AttributionEnvironment::Sandbox, AttributionLogLevel::Verbose},
        Case{false, AttributionEnvironment::Production, AttributionLogLevel::Info}}) {
    // Has to precede the frame that starts the handler, since environment and log level are fixed
    // in the config handed over at that moment.
    SetDebug(c.debug);
    AttributionHandler& handler = AttributionHandler::Instance();
    EXPECT_FALSE(handler.IsEnabled());
    engine.RunFrame();
    EXPECT_TRUE(handler.IsEnabled());
    // Stops the test before back() is called on an empty list, which would be undefined behaviour.
    ASSERT_FALSE(attribution->starts.empty());
    const platform::AttributionConfig& config = attribution->starts.back();
    EXPECT_EQ(config.appToken, "abc123def456");
    EXPECT_EQ(config.environment, c.environment);
    EXPECT_EQ(config.logLevel, c.level);
    handler.DestroySelf();
    engine.RunFrame();
  }
  EXPECT_EQ(attribution->starts.size(), 2u);
}

TEST_F(AttributionHandlerTest, EventsCarryTheConvertedTableInOrder) {
  AttributionHandler& handler = Started();
  ClearLog();
  // Values are normalised on the way: "true" arrives as "yes" and "0.50" as "0.5", while "12" and
  // "abc" stay as they are.
  const TableEntries table{{"level", "12"}, {"vip", "true"}, {"ratio", "0.50"}, {"name", "abc"}};
  EXPECT_FALSE(handler.LogEvent("tok001", table).has_value());
  ASSERT_EQ(attribution->events.size(), 1u);
  EXPECT_EQ(attribution->events[0].token, "tok001");
  EXPECT_EQ(attribution->events[0].callbackParameters,
            (std::vector<AttributionParameter>{
                {"level", "12"}, {"vip", "yes"}, {"ratio", "0.5"}, {"name", "abc"}}));
  EXPECT_EQ(Lines()[0], "-------- Vantor LogEvent -------- token = tok001");
  EXPECT_EQ(Lines()[1], "k = \"level\", v = \"12\"");

  // Without a table, or with an empty one (a table with only an array part reads so), the event
  // has no parameters; a value without text reaches the SDK as a parameter without value.
  handler.LogEvent("tok002", std::nullopt);
  handler.LogEvent("tok003", TableEntries{});
  handler.LogEvent("tok004", TableEntries{{"flag", std::nullopt}});
  ASSERT_EQ(attribution->events.size(), 4u);
  EXPECT_TRUE(attribution->events[1].callbackParameters.empty());
  EXPECT_TRUE(attribution->events[2].callbackParameters.empty());
  EXPECT_EQ(attribution->events[3].callbackParameters,
            (std::vector<AttributionParameter>{{"flag", std::nullopt}}));
}

TEST_F(AttributionHandlerTest, IgnoredBeforeStartOrWithoutToken) {
  AttributionHandler& handler = AttributionHandler::Instance();
  // An ignored call returns no error, just like a tracked one, so the checks at the end look at
  // the event list and the log. This call has a token but no started handler; the next has a
  // started handler but no token.
  EXPECT_FALSE(handler.LogEvent("tok001", TableEntries{{"a", "1"}}).has_value());
  engine.RunFrame();
  EXPECT_FALSE(handler.LogEvent(std::nullopt, TableEntries{{"a", "1"}}).has_value());
  EXPECT_TRUE(attribution->events.empty());
  EXPECT_TRUE(Lines().empty());
}

TEST_F(AttributionHandlerTest, AnOverflowingValueIsAnErrorAndNothingIsTracked) {
  AttributionHandler& handler = Started();
  // Finite numbers can overflow too: 1e29 is refused in the same way as inf and nan.
  for (const char* value : {"1e29", "inf", "nan"}) {
    // The valid entry comes first, so a failure at the second shows that one bad value holds back
    // the whole event and not just its own parameter.
    ServiceStatus failed = handler.LogEvent("tok001", TableEntries{{"a", "1"}, {"b", value}});
    ASSERT_TRUE(failed.has_value()) << value;
    EXPECT_NE(failed->message.find("overflow"), std::string::npos);
  }
  EXPECT_TRUE(attribution->events.empty());
}

TEST_F(AttributionHandlerTest, AnalyticsIdsGoToTheSessionEvenBeforeStart) {
  AttributionHandler& handler = AttributionHandler::Instance();
  analytics->distinctId = "d-77";
  // No frame has run, so the handler has not started. It still reads the distinct id from the
  // analytics SDK and adds both ids to the session parameters.
  handler.AddAnalyticsCallback("acc-9");
  EXPECT_TRUE(
      Logged("-------Vantor AddAnalyticsCallback --------distinct_id = d-77, account_id = acc-9"));
  EXPECT_EQ(
      attribution->sessionParameters,
      (std::vector<AttributionParameter>{{"qo_distinct_id", "d-77"}, {"qo_account_id", "acc-9"}}));
  EXPECT_TRUE(attribution->starts.empty());
}

TEST_F(AttributionHandlerTest, ReportsAreLoggedFieldByField) {
  Started();
  // The report callbacks sit in the config recorded at the start, and calling them directly takes
  // the place of the SDK's own reports.
  const platform::AttributionConfig& config = attribution->starts.back();
  ClearLog();
  platform::AttributionEventFailure failed;
  failed.message = "offline";
  failed.eventToken = "tok001";
  failed.jsonResponse = R"({"error":"offline"})";
  failed.willRetry = true;
  config.eventFailure(failed);
  platform::AttributionSessionSuccess session;
  session.adid = "ad-1";
  config.sessionSuccess(session);
  config.deferredDeeplink(std::nullopt);
  config.deferredDeeplink(std::string("game://bonus"));
  platform::AttributionData data;
  data.trackerName = "Organic";
  data.network = "Organic";
  data.adid = "ad-1";
  config.attributionChanged(data);
  config.logSink("[Attribution]: verbose line");
  // A field left unset gives no line: the session report sets only adid and logs its heading and
  // that one line. A missing deeplink is different, as it is reported as null. Text from the log
  // sink passes through unchanged.
  EXPECT_EQ(Lines(),
            (std::vector<std::string>{
                "Event tracking failed!", "Message: offline", "EventToken: tok001",
                "JsonResponse: {\"error\":\"offline\"}", "WillRetry: True",
                "Session tracked successfully!", "Adid: ad-1", "Deferred deeplink reported!",
                "Deeplink URL is null!", "Deferred deeplink reported!",
                "Deeplink URL: game://bonus", "Attribution changed!", "Tracker name: Organic",
                "Network: Organic", "ADID: ad-1", "[Attribution]: verbose line"}));
}

}  // namespace
}  // namespace quill
