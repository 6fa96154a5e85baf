// ChannelManager: channel selection, build answers, and the callback slots.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <typeinfo>

#include "channel/AndroidSDKListener.h"
#include "channel/ChannelErrors.h"
#include "channel/ChannelFixture.h"
#include "channel/ChannelManager.h"
#include "channel/DefaultChannel.h"
#include "channel/GooglePlayChannel.h"
#include "channel/IosSDKListener.h"
#include "channel/TestChannel.h"

namespace GameChannel {
namespace {

using ::testing::ElementsAre;
using quill::platform::NativeValue;

// Shared by the tests below: callbacks made by Note go into the manager, the test itself calls the
// On... methods that would otherwise be reached from the native side, and the order of firing is
// read back from calls.
class ChannelManagerTest : public quill::testing::ChannelTest {
 protected:
  // Taking the reference creates the manager before Init runs, which is why "ChannelManager" comes
  // ahead of both listeners under "Boot".
  ChannelManager& manager = ChannelManager::Instance();
  std::vector<std::string> calls;
  // The text is copied into the callback but the fixture is held by pointer, so a callback must
  // not fire after its test has ended.
  ChannelManager::Action Note(std::string what) {
    return [this, what] { calls.push_back(what); };
  }
};

// A stamp is trimmed and then read as an exact name or as a whole integer. " +2 " becomes 2 and
// picks GooglePlayChannel, while 7 and -1 are valid integers outside 0 to 2 and fall back to
// TestChannel.
TEST_F(ChannelManagerTest, ChannelStampsChooseTheVariant) {
  const struct {
    const char* stamp;
    // A reference member is fine here, because the object that typeid yields lives until the
    // program ends.
    const std::type_info& variant;
  } cases[] = {
      {"GooglePlay", typeid(GooglePlayChannel)}, {"Default", typeid(DefaultChannel)},
      {"Test", typeid(TestChannel)},             {"0", typeid(TestChannel)},
      {"1", typeid(DefaultChannel)},             {"2", typeid(GooglePlayChannel)},
      {"Default\r\n", typeid(DefaultChannel)},   {" +2 ", typeid(GooglePlayChannel)},
      {"7", typeid(TestChannel)},                {"-1", typeid(TestChannel)},
  };
  for (const auto& c : cases) {
    std::unique_ptr<BaseChannel> channel = manager.CreateChannel(c.stamp);
    ASSERT_NE(channel, nullptr) << c.stamp;
    // typeid needs the object, not the pointer, to give the dynamic type, so the null check above
    // has to stop the test first.
    const BaseChannel& made = *channel;
    EXPECT_EQ(typeid(made), c.variant) << c.stamp;
  }
  // Refused are a different case, inner spaces, blank text, trailing characters and a doubled
  // sign. 99999999999 has the form of an integer but does not fit 32 bits, so it throws instead of
  // falling back like 7.
  for (const char* bad : {"googleplay", "GOOGLEPLAY", "", "  \n", "Google Play", "2x", "1.0",
                          "99999999999", "+-1", "Default,GooglePlay"}) {
    EXPECT_THROW(manager.CreateChannel(bad), std::invalid_argument) << '"' << bad << '"';
  }
}

TEST_F(ChannelManagerTest, AFailedInitKeepsTheNameButMakesNothingElse) {
  EXPECT_THROW(manager.Init("googleplay"), std::invalid_argument);
  // The name is stored before the channel is made, so it outlives the exception. The listeners
  // come after the channel and are therefore never reached.
  EXPECT_EQ(manager.ChannelName(), "googleplay");
  EXPECT_EQ(manager.Channel(), nullptr);
  EXPECT_FALSE(AndroidSDKListener::HasInstance());
  EXPECT_FALSE(IosSDKListener::HasInstance());
  EXPECT_EQ(native->listenerReadyCount, 0);
}

TEST_F(ChannelManagerTest, InitCreatesTheVariantAndBothListeners) {
  manager.Init("Test");
  // The cast of a null pointer is null too, so this one check covers both a missing channel and a
  // wrong variant.
  EXPECT_NE(dynamic_cast<TestChannel*>(manager.Channel()), nullptr);
  ASSERT_TRUE(AndroidSDKListener::HasInstance());
  ASSERT_TRUE(IosSDKListener::HasInstance());
  EXPECT_EQ(native->listenerReadyCount, 1);
  // This start-up call comes from creating IosSDKListener while the social service is not yet
  // initialised.
  EXPECT_EQ(social->initCalls, 1);
  // Both under "Boot", the receiver first.
  const auto& boot = engine.GetScene().FindRoot("Boot")->Children();
  std::vector<std::string> names;
  for (auto* child : boot) names.push_back(child->Name());
  EXPECT_THAT(names, ElementsAre("ChannelManager", "AndroidSDKListener", "IosSDKListener"));
}

TEST_F(ChannelManagerTest, BuildAnswersBeforeAndAfterInit) {
  // The build counts as internal just until a channel exists; after Init the answer is false for
  // the three stamps below.
  EXPECT_TRUE(manager.IsInternalVersion());
  EXPECT_EQ(manager.GetProductName(), "quill");
  EXPECT_EQ(manager.GetBundleID(), "com.vorn.quillmar");
  EXPECT_EQ(manager.GetPlatform(), "IOS");
  EXPECT_FALSE(manager.IsGooglePlay());

  const struct {
    const char* stamp;
    const char* product;
    const char* bundle;
    const char* platform;
  } cases[] = {
      {"Default", "quill", "com.vorn.quillmar", "IOS"},
      {"GooglePlay", "Quillomar", "com.vorn.android.quillmar", "ANDROID"},
      {"Test", "hostframework", "com.dravik.hostframework", "Android"},
  };
  // One manager is initialised three times in a row, so this also shows that a later Init replaces
  // the earlier channel. The platform must go from "IOS" to "ANDROID" to "Android".
  for (const auto& c : cases) {
    manager.Init(c.stamp);
    EXPECT_EQ(manager.ChannelName(), c.stamp);
    EXPECT_FALSE(manager.IsInternalVersion()) << c.stamp;
    EXPECT_FALSE(manager.IsGooglePlay()) << c.stamp;
    EXPECT_EQ(manager.GetProductName(), c.product);
    EXPECT_EQ(manager.GetBundleID(), c.bundle);
    EXPECT_EQ(manager.GetPlatform(), c.platform);
    EXPECT_EQ(manager.Channel()->GetCompanyName(), "vorn");
  }
}

TEST_F(ChannelManagerTest, InitSdkBeforeInitThrowsAndTheInitCallbackFiresOnce) {
  // Without a channel there is nothing to pass the call to, hence the exception. "early" must not
  // show up in calls at the end.
  EXPECT_THROW(manager.InitSDK(Note("early")), NullReferenceError);

  manager.Init("Default");
  manager.InitSDK(Note("init"));
  // A different value is put in before each completion, so that the check after it proves a fresh
  // write and not a leftover.
  quill::Logger::platChannel = "outnet";
  manager.OnInitSDKCompleted("ready");
  EXPECT_EQ(quill::Logger::platChannel, "Default");
  quill::Logger::platChannel = "outnet";
  manager.OnInitSDKCompleted("again");
  EXPECT_EQ(quill::Logger::platChannel, "Default");  // set both times
  EXPECT_THAT(calls, ElementsAre("init"));           // fired once
}

TEST_F(ChannelManagerTest, DownloadReportsReachTheStoredCallbacksUntilTheFinish) {
  manager.Init("Test");
  std::vector<int32_t> progress;
  manager.StartDownloadGame("https://cdn/app.apk", Note("ok"), Note("failed"),
                            [&](int32_t p) { progress.push_back(p); }, "app.apk");
  ASSERT_EQ(native->activityCalls.size(), 1u);
  EXPECT_EQ(native->activityCalls[0].method, "DownloadGame");
  // The native side gets the address and then the save name; the three callbacks stay behind in
  // the manager.
  EXPECT_THAT(native->activityCalls[0].args,
              ElementsAre(NativeValue(std::string("https://cdn/app.apk")),
                          NativeValue(std::string("app.apk"))));

  manager.OnDownloadGameProgressValueChange(57);
  manager.OnDownloadGameProgressValueChange(-3);  // passed on as it is
  // The finish fires the failure callback and then empties the progress and status slots, so
  // neither the 90 nor the later success is heard.
  manager.OnDownloadGameFinished(false);
  manager.OnDownloadGameProgressValueChange(90);  // reaches nobody now
  manager.OnDownloadGameFinished(true);
  EXPECT_THAT(progress, ElementsAre(57, -3));
  EXPECT_THAT(calls, ElementsAre("failed"));
}

TEST_F(ChannelManagerTest, CallbacksRegisteredByTheFinishingCallbackAreClearedToo) {
  manager.Init("Test");
  manager.InstallGame(
      [this] {
        calls.push_back("installed");
        // The slots are cleared after the callback returns, which also drops the pair registered
        // here. The two later finishes therefore find nothing to call, although the native install
        // was requested twice.
        manager.InstallGame(Note("second ok"), Note("second failed"));  // replaces its own slot
      },
      Note("failed"));
  manager.OnInstallGameFinished(true);
  manager.OnInstallGameFinished(true);
  manager.OnInstallGameFinished(false);
  EXPECT_THAT(calls, ElementsAre("installed"));
  EXPECT_EQ(native->activityCalls.size(), 2u);  // InstallApk twice
}

TEST_F(ChannelManagerTest, OneLoginCallbackHearsEveryResult) {
  std::vector<std::string> results;
  auto record = [&](const std::string& msg, const std::optional<std::string>& info) {
    results.push_back(msg + "/" + info.value_or("null"));
  };
  manager.Login("facebook", record);  // before Init: ignored, nothing stored
  manager.LoginOut();
  // Had the Login before Init stored its callback, "early" would appear in results.
  manager.OnLogin("early", std::nullopt);
  EXPECT_TRUE(results.empty());

  manager.Init("Test");
  manager.Login("facebook", record);  // the test channel reports nothing itself
  // Unlike the download and install slots, the login slot is not emptied by a result, so a second
  // one arrives as well. The logout text does not go to this callback.
  manager.OnLogin("success", std::string("{}"));
  manager.OnLogin("native text", std::nullopt);
  manager.OnLoginOut("bye");
  EXPECT_THAT(results, ElementsAre("success/{}", "native text/null"));
}

}  // namespace
}  // namespace GameChannel
