// GameUtility's device, account, store-review, debug and clock operations.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "channel/ChannelFixture.h"
#include "foundation/GameUtility.h"
#include "platform/Device.h"

namespace quill {
namespace {

using namespace std::chrono;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Drives GameUtility's static functions and checks both what they return and what they leave
// behind. Native answers are scripted through the fixture's `native`, and the effects are read
// back from its call list, the stored settings, the `opened` addresses and the error log. Build
// settings, the device model and the debug source are set through static calls rather than on the
// fixture, so a test that needs one installs it before calling GameUtility.
class DeviceAccountTest : public testing::ChannelTest {
 protected:
  // Installs settings that hold just this one key, in place of those installed before.
  static void ReviewHost(const std::string& host) {
    nlohmann::json settings;
    settings["store"]["reviewHost"] = host;
    platform::BuildSettings::Install(platform::BuildSettings(std::move(settings)));
  }
};

TEST_F(DeviceAccountTest, TheAccountIsTheNativeDeviceIdWithoutItsLastCharacter) {
  native->AnswerStatic("getDeviceId", {true, std::string("4f2a9c\n"), ""});
  EXPECT_EQ(GameUtility::GetAccount(), "4f2a9c");
  EXPECT_EQ(GameUtility::GetAccount(), "4f2a9c");  // the same for the same answer
  // Two calls leave two native records, so the id is asked for each time and not cached.
  ASSERT_EQ(native->staticCalls.size(), 2u);
  EXPECT_EQ(native->staticCalls[0].className, "com.quill.util.GameUtil");

  // A call that succeeds without a value throws the same error as one that fails, so no empty
  // account gets through.
  native->AnswerStatic("getDeviceId", {true, std::nullopt, ""});
  EXPECT_THROW(GameUtility::GetAccount(), NativeCallError);
  native->AnswerStatic("getDeviceId", {false, std::nullopt, "no activity"});
  EXPECT_THROW(GameUtility::GetAccount(), NativeCallError);
}

TEST_F(DeviceAccountTest, AccountEntryAndAppleLogin) {
  engine.Settings().SetString("quill_imei_account", "old");
  GameUtility::SaveAccount("123");
  EXPECT_EQ(engine.Settings().GetString("quill_imei_account"), "old");  // no effect
  GameUtility::DeleteAccount();
  EXPECT_TRUE(engine.Settings().HasKey("quill_imei_account"));
  // The fallback "missing" tells an entry stored as an empty string from one that is absent:
  // deleting blanks the value and keeps the key.
  EXPECT_EQ(engine.Settings().GetString("quill_imei_account", "missing"), "");
  EXPECT_FALSE(GameUtility::CanUseAppleLogin());
}

TEST_F(DeviceAccountTest, ReviewOpensTheStorePageOfTheStoreBuildOnTheConfiguredHost) {
  GameUtility::GotoReview();  // no host configured
  EXPECT_THAT(opened, IsEmpty());
  EXPECT_EQ(LoggerInspection::ErrorList().size(), 1u);

  // A host carrying a path, a space or a user part gives no address at all, rather than one that
  // leads elsewhere.
  for (const char* bad : {"evil.host/path?", "a b", "x@y"}) {
    ReviewHost(bad);
    EXPECT_EQ(GameUtility::ReviewUrl(), std::nullopt) << bad;
  }
  ReviewHost("play.store.example");
  GameUtility::GotoReview();
  // Exactly one address: the earlier call without a host added none.
  EXPECT_THAT(opened,
              ElementsAre("https://play.store.example/store/apps/details?id=com.vorn.android.quillmar"));
}

// The demo's build settings (scripts/demo.sh adds the key and the remote configuration) name a review host.
TEST_F(DeviceAccountTest, TheDemosReviewOpensTheStorePage) {
  platform::BuildSettings::Install(
      platform::BuildSettings::Load(std::filesystem::path(QUILL_DEMO_CONTENT) / "build_settings.json"));
  GameUtility::GotoReview();
  EXPECT_THAT(opened, ElementsAre(::testing::StartsWith("https://")));
  EXPECT_THAT(LoggerInspection::ErrorList(), IsEmpty());
}

TEST_F(DeviceAccountTest, NotchScreensAreTheListedModelsExactly) {
  const struct {
    const char* model;
    bool notch;
  } cases[] = {
      {"iPhone10,3", true},  {"iPhone12,5", true},   {"iPhone11,8", true},
      {"iPhone12,6", false}, {"iphone12,5", false},  {"iPhone12,5 ", false},
      {"Pixel 7", false},    {"", false},
  };
  const std::string saved = platform::Device().model;
  // The loop uses EXPECT, so a mismatch doesn't return early and the saved model is still put
  // back.
  for (const auto& c : cases) {
    platform::Device().model = c.model;
    EXPECT_EQ(GameUtility::IsBangSreen(), c.notch) << c.model;
  }
  platform::Device().model = saved;
}

// 1999 microseconds past a millisecond boundary count as 1, and 1500 before the epoch give -1,
// where rounding down would give -2.
TEST_F(DeviceAccountTest, MillisecondsSinceTheEpochAreCutTowardZero) {
  const sys_days newYear2021 = year{2021} / January / 1;
  const struct {
    system_clock::time_point time;
    int64_t millis;
  } cases[] = {
      {newYear2021 + microseconds(500), 1609459200000},
      {newYear2021 + microseconds(1999), 1609459200001},
      {GameUtility::Epoch, 0},
      {GameUtility::Epoch - microseconds(500), 0},
      {GameUtility::Epoch - microseconds(1500), -1},
  };
  for (const auto& c : cases) EXPECT_EQ(GameUtility::MillisSinceEpoch(c.time), c.millis);

  // The clock is read on both sides of the call, so the result is bounded without assuming how
  // long it takes.
  const int64_t before = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  const int64_t now = GameUtility::CurrentTimeMillis();
  const int64_t after = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
}

TEST_F(DeviceAccountTest, WithoutADeveloperSwitchThisIsNoDebugVersion) {
  GameUtility::SetDebugVersionSource({});
  EXPECT_FALSE(GameUtility::IsDebugVersion());
  GameUtility::SetDebugVersionSource([] { return true; });
  EXPECT_TRUE(GameUtility::IsDebugVersion());
  // The empty source goes back in so that the lambda doesn't outlast this test.
  GameUtility::SetDebugVersionSource({});
}

}  // namespace
}  // namespace quill
