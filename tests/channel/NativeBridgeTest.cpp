// The native bridge: callbacks from the native side through the main-thread queue, the helper's
// calls out, and the social-login start-up of IosSDKListener.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "channel/AndroidSDKHelper.h"
#include "channel/AndroidSDKListener.h"
#include "channel/ChannelFixture.h"
#include "channel/ChannelManager.h"
#include "channel/IosSDKListener.h"
#include "foundation/GameUtility.h"

namespace GameChannel {
namespace {

using quill::platform::LogType;
using quill::platform::NativeTextResult;
using quill::platform::NativeValue;
using ::testing::ElementsAre;

// Starts each test with a channel, a pending download and a login callback, then feeds texts in as
// the native side would. They wait in the queue until a frame runs, so a test sends, runs a frame
// and compares events.
class NativeBridgeTest : public quill::testing::ChannelTest {
 protected:
  NativeBridgeTest() {
    // Init has to come first, since a Login before it is ignored and its callback would not be
    // stored.
    manager.Init("Test");
    manager.StartDownloadGame("u", [this] { events.push_back("download ok"); },
                              [this] { events.push_back("download failed"); },
                              [this](int32_t p) { events.push_back("progress " + std::to_string(p)); },
                              "s");
    manager.Login("facebook", [this](const std::string& msg, const std::optional<std::string>& info) {
      events.push_back("login " + msg + "/" + info.value_or("null"));
    });
  }
  void Rearm() {
    // Download and install share one pair of status callbacks, so this replaces the pair left by
    // the constructor. A finish empties the pair, hence the call before each status.
    manager.InstallGame([this] { events.push_back("install ok"); },
                        [this] { events.push_back("install failed"); });
  }

  ChannelManager& manager = ChannelManager::Instance();
  std::vector<std::string> events;
};

TEST_F(NativeBridgeTest, CallbacksSentFromAnotherThreadArriveInTheNextFrameInOrder) {
  std::thread sender([this] {
    native->Send("DownloadGameProgressValueChangeCallback", "57");
    native->Send("DownloadGameProgressValueChangeCallback", "not a number");
    native->Send("DownloadGameCallback", " 0 ");
    native->Send("LoginCallback", "any text");
    native->Send("LogoutCallback", "bye");
  });
  // Joining before the frame makes sure that the five texts are queued, and a single sender fixes
  // their order.
  sender.join();
  EXPECT_TRUE(events.empty());  // nothing runs on the sending thread
  engine.RunFrame();
  // Five texts give four entries: the unreadable progress counts as 0, " 0 " is trimmed and means
  // success, and the logout text reaches no callback here.
  EXPECT_THAT(events, ElementsAre("progress 57", "progress 0", "download ok", "login any text/null"));
}

TEST_F(NativeBridgeTest, StatusTextsThatAreNotZeroAreFailures) {
  // Success is a trimmed whole integer equal to zero, so "+0" and "-0" pass. Text that does not
  // parse, such as "0x0" or the overflowing 99999999999, is a failure and not an error.
  const struct {
    const char* text;
    bool success;
  } cases[] = {
      {"0", true},    {" 0\n", true},          {"+0", true},   {"-0", true},
      {"1", false},   {"-1", false},           {"", false},    {"ok", false},
      {"0x0", false}, {"99999999999", false},  {"0 0", false}, {"0.0", false},
  };
  for (const auto& c : cases) {
    for (const char* callback : {"DownloadGameCallback", "InstallApkCallback"}) {
      events.clear();
      Rearm();
      native->Send(callback, c.text);
      engine.RunFrame();
      // Both callback names lead to the install pair, because Rearm has taken over the shared
      // slots.
      EXPECT_THAT(events, ElementsAre(c.success ? "install ok" : "install failed"))
          << callback << " \"" << c.text << '"';
    }
  }
}

TEST_F(NativeBridgeTest, ProgressTextsAreIntegersOrZero) {
  const struct {
    const char* text;
    int32_t forwarded;
  } cases[] = {{"57", 57}, {" -3 ", -3}, {"100", 100}, {"x", 0}, {"2147483648", 0}, {"12%", 0}};
  // Values are not limited to 0 to 100: -3 goes through. 2147483648 is one more than a 32-bit
  // integer holds and becomes 0.
  for (const auto& c : cases) {
    events.clear();
    native->Send("DownloadGameProgressValueChangeCallback", c.text);
    engine.RunFrame();
    EXPECT_THAT(events, ElementsAre("progress " + std::to_string(c.forwarded))) << c.text;
  }
}

TEST_F(NativeBridgeTest, InitCallbackCompletesTheSdkInit) {
  manager.InitSDK([this] { events.push_back("sdk ready"); });
  // The callback fires whatever the text says.
  native->Send("InitCallback", "whatever");
  engine.RunFrame();
  EXPECT_THAT(events, ElementsAre("sdk ready"));
}

TEST_F(NativeBridgeTest, WithoutAManagerACallbackRelaysNothing) {
  manager.DestroySelf();
  // The frame frees the destroyed manager, so the manager reference must not be used from here on.
  engine.RunFrame();
  native->Send("LoginCallback", "x");
  engine.RunFrame();
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(ChannelManager::HasInstance());  // not created by the callback
  EXPECT_EQ(log.Count(LogType::Exception, "no ChannelManager"), 1u);
}

TEST_F(NativeBridgeTest, FuncCallPassesArgumentsAndSwallowsFailures) {
  native->FailActivityMethod("Missing", "no such method");
  // The failing call is still recorded with its three arguments, text, number and null, but leaves
  // no trace in the log or the error list.
  AndroidSDKHelper::FuncCall("Missing", {std::string("a"), int64_t{3}, std::monostate{}});
  ASSERT_EQ(native->activityCalls.size(), 2u);  // the fixture's download, then this
  EXPECT_EQ(native->activityCalls[1].method, "Missing");
  EXPECT_THAT(native->activityCalls[1].args,
              ElementsAre(NativeValue(std::string("a")), NativeValue(int64_t{3}),
                          NativeValue(std::monostate{})));
  EXPECT_TRUE(log.entries.empty());
  EXPECT_TRUE(quill::LoggerInspection::ErrorList().empty());
}

TEST_F(NativeBridgeTest, StringFuncCallDropsTheLastCharacterAndKeepsAtMost46) {
  const std::string sixty(60, 'x');
  // The last character goes first, then the rest is cut to 46. Sixty characters become 59 and then
  // 46, and a single one becomes an empty result without an error.
  const struct {
    std::string answer;
    std::string result;
  } cases[] = {
      {"0123456789", "012345678"},
      {std::string(47, 'a'), std::string(46, 'a')},
      {sixty, sixty.substr(0, 46)},
      {"a", ""},
      {"id\xC3\xA9\xC3\xA9", "id\xC3\xA9"},  // characters, not bytes
  };
  for (const auto& c : cases) {
    native->AnswerStatic("getDeviceId", {true, c.answer, ""});
    EXPECT_EQ(AndroidSDKHelper::StringFuncCall("getDeviceId", {std::string("ignored")}), c.result);
  }
  EXPECT_EQ(native->staticCalls.back().className, "com.quill.util.GameUtil");
  EXPECT_EQ(native->staticCalls.back().method, "getDeviceId");
}

TEST_F(NativeBridgeTest, StringFuncCallRaisesForFailuresAndEmptyAnswers) {
  // An empty answer raises just like null or a failed call, whereas the one-character answer above
  // gives an empty text.
  const NativeTextResult answers[] = {
      {true, std::nullopt, ""},       // null
      {true, std::string(), ""},      // empty
      {false, std::nullopt, "boom"},  // the call failed
  };
  for (const auto& answer : answers) {
    native->AnswerStatic("getDeviceId", answer);
    EXPECT_THROW(AndroidSDKHelper::StringFuncCall("getDeviceId", {}), quill::NativeCallError);
  }
  EXPECT_THROW(AndroidSDKHelper::StringFuncCall("unscripted", {}), quill::NativeCallError);
}

// Needs its own fixture, since NativeBridgeTest calls Init and so creates the listener before a
// test could prepare the social service.
class IosSDKListenerTest : public quill::testing::ChannelTest {};

TEST_F(IosSDKListenerTest, AnInitialisedServiceIsOnlyToldTheAppWasActivated) {
  // This must be set before the first Instance call, because the listener looks at it while it is
  // being created.
  social->initialized = true;
  IosSDKListener::Instance();
  EXPECT_EQ(social->activations, 1);
  EXPECT_EQ(social->initCalls, 0);
}

TEST_F(IosSDKListenerTest, OtherwiseItInitialisesAndActivatesOnlyWhenThatWorked) {
  IosSDKListener::Instance();
  ASSERT_EQ(social->initCalls, 1);
  social->CompleteInit(false);
  EXPECT_EQ(social->activations, 0);

  // Initialisation is started by creating the listener, so a second attempt needs a new one.
  IosSDKListener::Instance().DestroySelf();
  engine.RunFrame();
  IosSDKListener::Instance();
  social->CompleteInit(true);
  EXPECT_EQ(social->activations, 1);
}

TEST_F(IosSDKListenerTest, TheGameStandsStillWhileTheServiceCoversIt) {
  IosSDKListener::Instance();
  // The argument says whether the game is visible: false stops game time, and true brings the
  // scale back to 1.
  social->ShowGame(false);
  EXPECT_EQ(engine.GetTime().timeScale, 0.0);
  social->ShowGame(true);
  EXPECT_EQ(engine.GetTime().timeScale, 1.0);
}

}  // namespace
}  // namespace GameChannel
