// The desktop stand-ins of the vendor SDKs under the service handlers: ads simulated from the
// build settings, attribution and analytics journals in the persistent root, remote values from a
// local HTTP server, notifications in the settings store.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <ctime>
#include <thread>

#include "ServicesFixture.h"
#include "platform/SettingsStore.h"
#include "platform/sdk/DesktopAdSdk.h"
#include "platform/sdk/DesktopAnalyticsSdk.h"
#include "platform/sdk/DesktopAttributionSdk.h"
#include "platform/sdk/DesktopLocalNotifications.h"
#include "platform/sdk/DesktopRemoteConfigSdk.h"
#include "platform/sdk/SdkSupport.h"
#include "services/AdHandler.h"
#include "services/AnalyticsHandler.h"
#include "services/AttributionHandler.h"
#include "services/NotificationControl.h"
#include "services/RemoteConfigHandler.h"
#include "support/StaticServer.h"

namespace quill {
namespace {

using platform::ReadJsonLines;

class DesktopSdkTest : public testing::ServicesTest {
 protected:
  std::filesystem::path SdkFile(const char* vendor, const char* file) const {
    return folder / "persistent" / "sdk" / vendor / file;
  }

  // The seam and the desktop type are named by the caller, the constructor arguments are deduced.
  // The raw pointer is taken before the move, as Install receives the ownership; it is only good
  // while that SDK stays installed. Tests call this before the handler's first Instance(), so the
  // handler starts on the desktop SDK.
  template <class Seam, class Desktop, class... Args>
  Desktop* UseDesktop(Args&&... args) {
    auto sdk = std::make_unique<Desktop>(std::forward<Args>(args)...);
    Desktop* raw = sdk.get();
    Seam::Install(std::move(sdk));
    return raw;
  }

  bool LoggedStarting(const std::string& prefix) const {
    for (const std::string& line : Lines()) {
      // With a start position of 0, rfind can match only at the beginning of the line. This serves
      // log lines that end in a varying part, such as the time after "Fetch throttled until ".
      if (line.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }
};

// --- ads --------------------------------------------------------------------------------------

TEST_F(DesktopSdkTest, SimulatedAdsLoadPlayAndRewardAsTheBuildSettingsSay) {
  nlohmann::json settings = testing::TestBuildSettings();
  // A fill of 100 percent makes the loads succeed. At 60 frames a second the load delay of 100 ms
  // is 6 frames and the show time of 200 ms is 12 frames, which the frame counts below rely on.
  settings["ads"]["simulator"] = {{"fillPercent", 100},      {"loadDelayMilliseconds", 100},
                                  {"showMilliseconds", 200}, {"rewardLabel", "gems"},
                                  {"rewardAmount", 2},       {"seed", 7}};
  // Installed before the SDK is built, because FromBuildSettings takes no argument and works from
  // the installed settings.
  platform::BuildSettings::Install(platform::BuildSettings(settings));
  UseDesktop<platform::AdSdk, platform::DesktopAdSdk>(platform::DesktopAdSdk::FromBuildSettings());
  AdHandler& handler = AdHandler::Instance();
  engine.RunFrames(2);  // start, then the SDK reports itself initialised
  ASSERT_TRUE(handler.IsSDKInitialized());
  EXPECT_TRUE(Logged("[ZOLT SDK] SDK initialized, consent dialog state = DoesNotApply"));
  EXPECT_FALSE(handler.HasRewardedAd());
  engine.RunFrames(7);  // 0.117 s: past the load delay
  ASSERT_TRUE(handler.HasRewardedAd());
  ASSERT_TRUE(handler.HasInterstitialAd());

  std::vector<int32_t> codes;
  handler.ShowRewardedAd([&](int32_t code) { codes.push_back(code); });
  // 6 frames are 0.1 s, half of the 200 ms show, so no result may have come yet. The 8 frames
  // after them bring the total to 14, or 0.233 s, which is past its end.
  engine.RunFrames(6);
  EXPECT_TRUE(codes.empty()) << "still playing";
  engine.RunFrames(8);
  EXPECT_EQ(codes, std::vector<int32_t>{0});
  EXPECT_TRUE(Logged("[ZOLT REWARDED AD] Received reward = gems, amount = 2"));
  // Another 0.133 s covers the 100 ms that loading the next ad takes.
  engine.RunFrames(8);
  EXPECT_TRUE(handler.HasRewardedAd()) << "loaded again after the show";

  // The callback appends to the same vector, so the expected list keeps the 0 of the rewarded ad
  // in front. One frame is enough here, far less than the 200 ms show time.
  handler.ShowInterstitialAd([&](int32_t code) { codes.push_back(code); });
  engine.RunFrame();
  EXPECT_EQ(codes, (std::vector<int32_t>{0, 0})) << "an interstitial succeeds once displayed";
}

TEST_F(DesktopSdkTest, SimulatorWithoutFillFeedsTheRetries) {
  platform::DesktopAdConfig config;
  // At 0 percent no load can succeed, so each attempt ends in "No fill" and drives the handler's
  // retry path.
  config.fillPercent = 0;
  config.loadDelayMilliseconds = 100;
  UseDesktop<platform::AdSdk, platform::DesktopAdSdk>(config);
  AdHandler& handler = AdHandler::Instance();
  // 2 frames to start and initialise, then 7 frames to pass the 100 ms load delay and let the
  // first failure arrive.
  engine.RunFrames(2 + 7);
  EXPECT_TRUE(Logged("[ZOLT REWARDED AD] Failed to load, adUnitId = 0123456789abcdef\nNo fill"));
  EXPECT_EQ(handler.RewardedRetryAttempt(), 1);
  // Cleared so that the line expected next can only come from the retry, not from the first load.
  ClearLog();
  // 121 frames are just over 2 s, the wait before the first retry.
  engine.RunFrames(60 * 2 + 1);
  EXPECT_TRUE(Logged("[ZOLT SDK] start to load rewarded ad"));
  std::vector<int32_t> codes;
  handler.ShowRewardedAd([&](int32_t code) { codes.push_back(code); });
  // No frame runs between the call and this check: with no ad ready, code 3 is delivered inside
  // ShowRewardedAd itself.
  EXPECT_EQ(codes, std::vector<int32_t>{3});
}

TEST_F(DesktopSdkTest, SimulatorWithoutKeyNeverInitialises) {
  nlohmann::json settings = testing::TestBuildSettings();
  // The key belongs to the build settings and not to the simulator's config, so a default config
  // is enough below.
  settings["ads"].erase("sdkKey");
  platform::BuildSettings::Install(platform::BuildSettings(settings));
  UseDesktop<platform::AdSdk, platform::DesktopAdSdk>(platform::DesktopAdConfig{});
  AdHandler& handler = AdHandler::Instance();
  engine.RunFrames(3);
  EXPECT_FALSE(handler.IsSDKInitialized());
  // Three frames must give exactly one message, at Log level: a desktop build without a key is not
  // reported as an error.
  EXPECT_EQ(log.Count(platform::LogType::Log, "no SDK key"), 1u);
  EXPECT_EQ(log.Count(platform::LogType::Error, "no SDK key"), 0u);
}

// --- attribution ------------------------------------------------------------------------------

TEST_F(DesktopSdkTest, AttributionJournalsSessionsAndEventsAndKeepsItsId) {
  // Set before the first frame, which already writes the session line with its environment.
  SetDebug(true);
  UseDesktop<platform::AttributionSdk, platform::DesktopAttributionSdk>();
  AttributionHandler& handler = AttributionHandler::Instance();
  engine.RunFrame();
  std::vector<nlohmann::json> sessions = ReadJsonLines(SdkFile("attribution", "sessions.jsonl"));
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0]["environment"], "sandbox");
  EXPECT_EQ(sessions[0]["first_session"], true);
  const std::string adid = sessions[0]["adid"];
  EXPECT_EQ(adid.size(), 32u);
  // The session line is on disk after the first frame, while the success and attribution reports
  // reach the handler one frame later.
  engine.RunFrame();
  EXPECT_TRUE(Logged("Session tracked successfully!"));
  EXPECT_TRUE(Logged("Attribution changed!"));
  EXPECT_TRUE(Logged("Tracker name: Organic"));
  EXPECT_TRUE(Logged("ADID: " + adid));

  // LogEvent's result tests false on success. The entry without a value must survive as a JSON
  // null instead of being dropped.
  ASSERT_FALSE(handler.LogEvent("tok001", TableEntries{{"level", "12"}, {"flag", std::nullopt}}));
  std::vector<nlohmann::json> events = ReadJsonLines(SdkFile("attribution", "events.jsonl"));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["event_token"], "tok001");
  // Parameters are stored as an array of pairs, not as an object, so their order is kept; "12"
  // stays a string here.
  EXPECT_EQ(events[0]["callback_parameters"],
            nlohmann::json::parse(R"([["level","12"],["flag",null]])"));
  engine.RunFrame();
  EXPECT_TRUE(Logged("Event tracked successfully!"));
  EXPECT_TRUE(Logged("EventToken: tok001"));

  // A later run of the same installation: same id, no first-install report.
  ClearLog();
  // A second SDK object that is not installed shares only the files on disk with the first, which
  // is how a restart of the game looks to it.
  platform::DesktopAttributionSdk later;
  platform::AttributionConfig config;
  config.appToken = "abc123def456";
  later.Start(config);
  sessions = ReadJsonLines(SdkFile("attribution", "sessions.jsonl"));
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(sessions[1]["adid"], adid);
  EXPECT_EQ(sessions[1]["first_session"], false);
  // A report would arrive on a later frame, so one has to run before its absence means anything.
  engine.RunFrame();
  EXPECT_FALSE(Logged("Attribution changed!"));

  for (const char* file : {"sessions.jsonl", "events.jsonl"}) {
    // The search runs over each whole dumped line, so the app token would be found in a nested
    // value or a key too.
    for (const nlohmann::json& line : ReadJsonLines(SdkFile("attribution", file))) {
      EXPECT_EQ(line.dump().find("abc123def456"), std::string::npos) << "the token was written";
    }
  }
}

// --- product analytics ------------------------------------------------------------------------

TEST_F(DesktopSdkTest, AnalyticsJournalsEventsAndKeepsIdentifiersAcrossRuns) {
  UseDesktop<platform::AnalyticsSdk, platform::DesktopAnalyticsSdk>();
  AnalyticsHandler& handler = AnalyticsHandler::Instance();
  engine.RunFrame();
  const std::string deviceId = handler.GetDeviceId();
  const std::string distinctId = handler.GetDistinctId();
  EXPECT_TRUE(Logged("-------- Quorin DeviceID = " + deviceId + " --------"));
  handler.Login("u-1");
  // Pausing journals app_end and resuming journals a second app_start, which gives the last two of
  // the five kinds expected below.
  engine.RaisePause(true);
  engine.RaisePause(false);

  std::vector<std::string> kinds;
  for (const nlohmann::json& line : ReadJsonLines(SdkFile("analytics", "events.jsonl"))) {
    // A line without an event name is listed by its type. The fallback argument is evaluated in
    // either case, so each line needs a string "type".
    kinds.push_back(line.value("event", line["type"].get<std::string>()));
    EXPECT_EQ(line["project"], std::string(32, 'a'));
    EXPECT_EQ(line["device_id"], deviceId);
    EXPECT_EQ(line["distinct_id"], distinctId);
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"app_install", "app_start", "login", "app_end",
                                             "app_start"}));

  // The next run of the installation.
  platform::DesktopAnalyticsSdk next;
  // The identifiers are available before Initialize, so they come from what the earlier run stored
  // and not from the project set up below.
  EXPECT_EQ(next.GetDeviceId(), deviceId);
  EXPECT_EQ(next.GetDistinctId(""), distinctId);
  next.Initialize({false, platform::AnalyticsNetworkType::Default, {{"p2", "", {}, "Local"}}});
  // Turning on automatic tracking adds one app_start to the five earlier lines, making six. A
  // repeated app_install would make it seven.
  next.EnableAutoTrack(platform::kAutoTrackAll, "");
  const std::vector<nlohmann::json> lines = ReadJsonLines(SdkFile("analytics", "events.jsonl"));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines.back()["event"], "app_start") << "no second install";
  // This run never called Login, so the account id was read back from the earlier run.
  EXPECT_EQ(lines.back()["account_id"], "u-1") << "the login lasts";
}

// --- remote configuration ---------------------------------------------------------------------

// A service that answers every GET of `path` with `status`, `body` and `headers`.
class ScriptedServer {
 public:
  // Serves one fixed answer from a thread of its own. Binding happens in the constructor before
  // that thread starts, so Url() has its port as soon as the object exists.
  ScriptedServer(int status, std::string body, httplib::Headers headers = {}) {
    // One request per connection, so that an idle kept-alive connection does not hold up the join
    // in the destructor.
    server_.set_keep_alive_max_count(1);
    // The pattern matches any path. The answer is captured by value because requests come in after
    // the constructor's parameters are gone.
    server_.Get(".*", [=, this](const httplib::Request&, httplib::Response& response) {
      ++requests;
      response.status = status;
      // Assigned before set_content, which adds the Content-Type header; the other way round this
      // assignment would wipe it.
      response.headers = headers;
      response.set_content(body, "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~ScriptedServer() {
    // listen_after_bind blocks its thread until stop is called, so joining first would wait
    // forever.
    server_.stop();
    thread_.join();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/config"; }

  // Atomic because the server's thread counts while the test's thread reads.
  std::atomic<int> requests{0};

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

TEST_F(DesktopSdkTest, RemoteValuesComeFromTheServiceAfterAFetch) {
  testing::StaticServer server;
  server.Put("/config.json",
             R"({"config_test_string":"hi","level_cap":40,"aduser_android":"false"})");
  UseDesktop<platform::RemoteConfigSdk, platform::DesktopRemoteConfigSdk>(
      platform::DesktopRemoteConfigSettings{server.Url("/config.json")});
  RemoteConfigHandler& handler = RemoteConfigHandler::Instance();
  // Until a fetch has completed, a key that only the service knows reads as "false"; afterwards an
  // unknown key reads as an empty string, as "nowhere" shows.
  EXPECT_EQ(handler.GetValueByKey("level_cap"), "false");
  EXPECT_EQ(handler.GetValueByKey("aduser_android"), "true");
  ASSERT_TRUE(RunUntil([&] { return handler.GetFetchRemoteComplete(); }));
  EXPECT_TRUE(Logged("Fetch completed successfully!"));
  EXPECT_TRUE(Logged("config_test_string: hi"));
  // Values are handed out as text, so the JSON number 40 becomes "40".
  EXPECT_EQ(handler.GetValueByKey("level_cap"), "40");
  EXPECT_EQ(handler.GetValueByKey("aduser_android"), "false");
  EXPECT_EQ(handler.GetValueByKey("aduser_ios"), "true") << "the default stays";
  EXPECT_EQ(handler.GetValueByKey("nowhere"), "");
  EXPECT_EQ(server.Requests("/config.json"), 1);

  ASSERT_FALSE(handler.LogEvent("level_up", TableEntries{{"level", "12"}, {"ratio", "0.5"}}));
  const std::vector<nlohmann::json> events =
      ReadJsonLines(SdkFile("remote_config", "events.jsonl"));
  ASSERT_EQ(events.size(), 1u);
  // Unlike the attribution journal, this one turns numeric texts into numbers: "12" is stored as
  // 12 and "0.5" as 0.5.
  EXPECT_EQ(events[0]["parameters"], nlohmann::json::parse(R"([["level",12],["ratio",0.5]])"));
}

TEST_F(DesktopSdkTest, ThrottledFetchesWaitForTheServicesPeriod) {
  ScriptedServer busy(429, "slow down", {{"Retry-After", "120"}});
  UseDesktop<platform::RemoteConfigSdk, platform::DesktopRemoteConfigSdk>(
      platform::DesktopRemoteConfigSettings{busy.Url()});
  RemoteConfigHandler& handler = RemoteConfigHandler::Instance();
  ASSERT_TRUE(RunUntil([&] { return LoggedStarting("Fetch throttled until "); }));
  EXPECT_TRUE(Logged("Fetch encountered an error."));
  EXPECT_FALSE(handler.GetFetchRemoteComplete());
  const auto throttledUntil = platform::RemoteConfigSdk::Current().Info().throttledEndTime;
  const auto ahead = throttledUntil - std::chrono::system_clock::now();
  // The period began when the answer arrived, so at most 120 s can be left by now. The lower bound
  // of 100 s leaves room for a slow test run.
  EXPECT_GT(ahead, std::chrono::seconds(100));
  EXPECT_LE(ahead, std::chrono::seconds(120));

  // Cleared so that the throttle message checked below must come from the second fetch.
  ClearLog();
  // This fetch completes too, but is refused locally: the server's count stays at 1.
  std::shared_ptr<RemoteConfigHandler::FetchCompletion> again = handler.FetchDataAsync();
  ASSERT_TRUE(RunUntil([&] { return again->IsDone(); }));
  EXPECT_TRUE(LoggedStarting("Fetch throttled until "));
  EXPECT_EQ(busy.requests.load(), 1) << "no request while throttled";
}

// Three ways to fail: valid JSON that is not an object, text that is not JSON, and a proper object
// sent with status 500. All of them must end in the same failure report.
TEST_F(DesktopSdkTest, AnswersThatAreNoConfigurationFail) {
  for (const auto& [status, body] :
       {std::pair{200, std::string("[1, 2]")}, std::pair{200, std::string("not json")},
        std::pair{500, std::string("{}")}}) {
    ScriptedServer service(status, body);
    UseDesktop<platform::RemoteConfigSdk, platform::DesktopRemoteConfigSdk>(
        platform::DesktopRemoteConfigSettings{service.Url()});
    // Without this, the failure line of the previous round would satisfy RunUntil at once.
    ClearLog();
    RemoteConfigHandler& handler = RemoteConfigHandler::Instance();
    EXPECT_TRUE(RunUntil([&] { return Logged("Fetch failed for unknown reason"); }))
        << status << " " << body;
    EXPECT_TRUE(Logged("Fetch encountered an error."));
    EXPECT_FALSE(handler.GetFetchRemoteComplete());
    // The handler is removed, and a frame run, before this round's server goes away; the next
    // Instance() then starts afresh with the newly installed SDK.
    handler.DestroySelf();
    engine.RunFrame();
  }
}

// --- local notifications ----------------------------------------------------------------------

TEST_F(DesktopSdkTest, NotificationsLiveInTheSettingsStoreUntilTheGameResumes) {
  platform::DesktopLocalNotifications* desktop =
      UseDesktop<platform::LocalNotifications, platform::DesktopLocalNotifications>();
  NotificationControl& control = NotificationControl::Instance();
  // The hour is fixed at 9:00 below, so the date is taken two days ahead. Even when the test runs
  // at 23:59, that is still about 33 hours in the future.
  const std::time_t later = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() +
                                                                 std::chrono::hours(48));
  std::tm day{};
  localtime_r(&later, &day);
  // tm counts years from 1900 and months from 0: January 2030 is tm_year 130 and tm_mon 0, passed
  // on as 2030 and 1.
  ASSERT_FALSE(control.NotificationMessage("Come back!", "reward:7", day.tm_year + 1900,
                                           day.tm_mon + 1, day.tm_mday, 9, true, false));

  const std::vector<platform::StoredNotification> stored =
      platform::ReadStoredNotifications(engine.Settings());
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].text, "Come back!");
  EXPECT_EQ(stored[0].intentData, "reward:7");
  EXPECT_EQ(stored[0].channelId, "channel_id");
  EXPECT_EQ(stored[0].repeatInterval, std::chrono::hours(24));
  const std::string listing = platform::DescribeStoredNotifications(engine.Settings());
  EXPECT_NE(listing.find("Come back!"), std::string::npos) << listing;
  // 9 o'clock local time and the daily repeat, 24 h or 86400 s, as the listing prints them.
  EXPECT_NE(listing.find(" 09:00  every 86400 s"), std::string::npos) << listing;
  EXPECT_NE(engine.Settings().GetString(platform::kNotificationChannelsKey).find("channel_id"),
            std::string::npos);

  // Launched from it: its payload is the received message, even once it is cleared.
  ASSERT_TRUE(desktop->OpenedByNotification(stored[0].id));
  engine.RunFrame();
  // Resuming is what empties the store, so the payload checked afterwards must have been kept by
  // then.
  engine.RaisePause(true);
  engine.RaisePause(false);
  EXPECT_TRUE(platform::ReadStoredNotifications(engine.Settings()).empty());
  EXPECT_EQ(control.GetReceiveMsg(), "reward:7");
  EXPECT_EQ(platform::DescribeStoredNotifications(engine.Settings()),
            "no notifications scheduled\n");
}

// --- outside input ----------------------------------------------------------------------------------

TEST_F(DesktopSdkTest, ScriptTextsThatAreNotUtf8AreRecordedWithReplacementCharacters) {
  const std::string bad = "caf\xc3 \xff";  // a cut sequence and a byte that never starts one
  // Each bad byte becomes one U+FFFD, which is EF BF BD in UTF-8. The space between them stays, so
  // the cut sequence does not swallow the next character.
  const std::string replaced = "caf\xef\xbf\xbd \xef\xbf\xbd";
  SetDebug(true);
  UseDesktop<platform::AttributionSdk, platform::DesktopAttributionSdk>();
  AttributionHandler& handler = AttributionHandler::Instance();
  engine.RunFrame();
  // nlohmann::json throws by default when it dumps a string that is not UTF-8, so both the token
  // and the parameter value have to be repaired before the line is written.
  EXPECT_NO_THROW(handler.LogEvent(bad, TableEntries{{"level", bad}}));
  const auto events = ReadJsonLines(SdkFile("attribution", "events.jsonl"));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["event_token"], replaced);
  engine.RunFrame();  // the success report carries the journal line

  platform::DesktopAnalyticsSdk journal;
  journal.Initialize({true, platform::AnalyticsNetworkType::Default, {{"p2", "", {}, "Local"}}});
  EXPECT_NO_THROW(journal.Login(bad, ""));
  EXPECT_EQ(ReadJsonLines(SdkFile("analytics", "events.jsonl")).back()["account_id"], replaced);

  platform::DesktopLocalNotifications store;
  platform::LocalNotification note;
  note.text = bad;
  note.fireTime = std::chrono::system_clock::now() + std::chrono::hours(1);
  EXPECT_NO_THROW(store.SendNotification(note, bad));
  const auto stored = platform::ReadStoredNotifications(engine.Settings());
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].text, replaced);
}

// A missing field is accepted, a field of the wrong type is not: entry 3 has no fire time and is
// kept, while entry 1 has a number as text and entry 2 a string as fire time.
TEST_F(DesktopSdkTest, AStoredNotificationWithAWronglyTypedFieldIsSkipped) {
  engine.Settings().SetString(platform::kStoredNotificationsKey,
                              R"([{"id": 1, "text": 5}, {"id": 2, "text": "kept", "fire_time": "soon"},
                                  {"id": 3, "text": "fine", "channel": "c"}])");
  std::vector<platform::StoredNotification> stored;
  ASSERT_NO_THROW(stored = platform::ReadStoredNotifications(engine.Settings()));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].id, 3);
  EXPECT_EQ(log.Count(platform::LogType::Warning, "skipped"), 2u);
  EXPECT_NE(platform::DescribeStoredNotifications(engine.Settings()).find("fine"), std::string::npos);
}

// Of eight entries only 7 and 8 pass. Entry 5 shows that the upper end is excluded, and entry 6 is
// the largest unsigned 64-bit value, which would turn into -1 if it were read as signed.
TEST_F(DesktopSdkTest, AStoredNotificationWithAFireTimeOutOfRangeIsSkipped) {
  // The range ends at the start of 2200 UTC, 7258118400 s after the epoch.
  engine.Settings().SetString(platform::kStoredNotificationsKey,
                              R"([{"id": 1, "fire_time": 17000000000}, {"id": 2, "fire_time": 1e30},
                                  {"id": 3, "fire_time": -1e30}, {"id": 4, "fire_time": -1},
                                  {"id": 5, "fire_time": 7258118400}, {"id": 6, "fire_time": 18446744073709551615},
                                  {"id": 7, "fire_time": 7258118399, "text": "last"},
                                  {"id": 8, "fire_time": 1.7e9, "text": "float"}])");
  std::vector<platform::StoredNotification> stored;
  ASSERT_NO_THROW(stored = platform::ReadStoredNotifications(engine.Settings()));
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(std::chrono::system_clock::to_time_t(stored[0].fireTime), 7258118399);
  // A floating-point fire time is accepted when it is in range: 1.7e9 becomes 1700000000.
  EXPECT_EQ(std::chrono::system_clock::to_time_t(stored[1].fireTime), 1700000000);
  EXPECT_EQ(log.Count(platform::LogType::Warning, "fire time out of range"), 6u);
}

TEST_F(DesktopSdkTest, AJournalKeepsAtMostTwiceItsLimitOnDisk) {
  const std::filesystem::path file = SdkFile("analytics", "capped.jsonl");
  // No SDK has run in this test, so nothing else has created the folder.
  std::filesystem::create_directories(file.parent_path());
  const nlohmann::json record = {{"event", std::string(100, 'x')}};
  // The record takes 113 bytes with its line break, so 17 of them (1921 bytes) fit into the limit
  // of 2000. 200 records are about 22600 bytes, enough to fill the file many times over.
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(platform::AppendJsonLine(file, record, 2000));
  std::filesystem::path old = file;
  // Appends to the full name without a separator, giving capped.jsonl.old.
  old += ".old";
  EXPECT_LE(std::filesystem::file_size(file), 2000u);
  EXPECT_LE(std::filesystem::file_size(old), 2000u);
  EXPECT_FALSE(ReadJsonLines(file).empty());
  // Two files of at most 17 lines hold 34, below the bound of 40; the older records are gone.
  EXPECT_EQ(ReadJsonLines(old).size() + ReadJsonLines(file).size() < 40u, true);
}

}  // namespace
}  // namespace quill
