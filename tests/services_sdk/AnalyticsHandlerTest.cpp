// AnalyticsHandler over the scriptable product-analytics SDK.
#include <gtest/gtest.h>

#include <ctime>

#include "ServicesFixture.h"
#include "platform/sdk/AnalyticsSdk.h"
#include "services/AnalyticsHandler.h"

namespace quill {
namespace {

// Checks how AnalyticsHandler sets up the analytics SDK, passes logins on and formats times. The
// set-up happens on the first frame after Instance creates the handler; logins and logouts before
// that are dropped, not queued. The developer switch must be set before that frame, because it
// selects the project id, the SDK mode and the logging. What reaches the SDK is recorded in
// `analytics`, which outlives each handler.
class AnalyticsHandlerTest : public testing::ServicesTest {};

TEST_F(AnalyticsHandlerTest, StartupHostsTheSdkForTheProjectOfTheDeveloperSwitch) {
  struct Case {
    bool debug;
    std::string appId;
    platform::AnalyticsMode mode;
  };
  for (const Case& c : {Case{true, std::string(32, 'd'), platform::AnalyticsMode::Debug},
                        Case{false, std::string(32, 'a'), platform::AnalyticsMode::Normal}}) {
    SetDebug(c.debug);
    ClearLog();
    analytics->initializations.clear();
    AnalyticsHandler& handler = AnalyticsHandler::Instance();
    engine.RunFrame();
    EXPECT_TRUE(handler.IsEnabled());
    ASSERT_EQ(analytics->initializations.size(), 1u);
    const platform::AnalyticsSettings& settings = analytics->initializations[0];
    EXPECT_EQ(settings.enableLog, c.debug);
    ASSERT_EQ(settings.tokens.size(), 1u);
    EXPECT_EQ(settings.tokens[0].appId, c.appId);
    EXPECT_EQ(settings.tokens[0].serverUrl, "https://receiver.test");
    EXPECT_EQ(settings.tokens[0].mode, c.mode);
    // This list is not cleared between the two passes, so the entry of the current start is the
    // last one.
    EXPECT_EQ(analytics->autoTracks.back(),
              std::make_pair(unsigned{platform::kAutoTrackAll}, std::string()));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"-------- Quorin Init Start --------",
                                                 "-------- Quorin Init End --------",
                                                 "-------- Quorin DeviceID = device-1 --------"}));
    handler.DestroySelf();
    engine.RunFrame();
  }
  // Each start hosted the SDK on an object of its own, active once configured.
  const auto hosts = engine.GetScene().FindComponentsOfType<platform::AnalyticsSdkHost>();
  // Destroying a handler leaves its host in the scene, so two passes leave two hosts.
  EXPECT_EQ(hosts.size(), 2u);
  for (auto* host : hosts) EXPECT_TRUE(host->Object().SurvivesSceneLoad());
}

TEST_F(AnalyticsHandlerTest, LoginAndLogoutOnlyOnceEnabled) {
  AnalyticsHandler& handler = AnalyticsHandler::Instance();
  handler.Login("u-1");
  handler.Logout();
  EXPECT_TRUE(Lines().empty());
  EXPECT_TRUE(analytics->logins.empty());
  EXPECT_EQ(analytics->logouts, 0);

  engine.RunFrame();
  ClearLog();
  // A missing id is ignored even when enabled: neither a log line nor an SDK login follows.
  handler.Login(std::nullopt);
  handler.Login("u-1");
  handler.Logout();
  EXPECT_EQ(analytics->logins, std::vector<std::string>{"u-1"});
  EXPECT_EQ(analytics->logouts, 1);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"-------- Quorin Login -------- UID = u-1",
                                               "-------- Quorin Logout --------"}));
  EXPECT_EQ(handler.GetDistinctId(), "distinct-1");
}

TEST_F(AnalyticsHandlerTest, DateTimeIsLocalWithMilliseconds) {
  std::tm local{};
  // tm_year counts from 1900 and tm_mon from 0, so month 2 is March.
  local.tm_year = 2026 - 1900;
  local.tm_mon = 2;
  local.tm_mday = 7;
  local.tm_hour = 9;
  local.tm_min = 5;
  local.tm_sec = 4;
  // A negative value lets mktime work out whether daylight saving applies on that date.
  local.tm_isdst = -1;
  const auto time =
      std::chrono::system_clock::from_time_t(std::mktime(&local)) + std::chrono::milliseconds(12);
  EXPECT_EQ(AnalyticsHandler::FormatDateTime(time), "2026-03-07 09:05:04.012");
  // The current time varies, so only the length is checked: 10 for the date, 1 for the space and
  // 12 for the time with milliseconds.
  EXPECT_EQ(AnalyticsHandler::Instance().GetDateTime().size(), 23u);
}

}  // namespace
}  // namespace quill
