// The Lua faces of ChannelManager and of GameUtility's device operations, called from scripts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "channel/ChannelFixture.h"
#include "channel/ChannelManager.h"
#include "channel/LuaExports.h"
#include "foundation/LuaExports.h"
#include "platform/lua/Lua.h"

namespace GameChannel {
namespace {

namespace lua = quill::platform::lua;

class ChannelLuaTest : public quill::testing::ChannelTest {
 protected:
  // The exports are registered first because the script already reads GameChannel. The script
  // function note joins its arguments with bars. It counts them with select, so a nil argument
  // shows up as nil instead of ending the list, and the extra parentheses cut select down to one
  // value.
  ChannelLuaTest() {
    RegisterChannelLua(*state);
    quill::RegisterGameUtilityLua(*state);
    Run("M = GameChannel.ChannelManager.Instance; log = {}; "
        "function note(...) local t = {} for i = 1, select('#', ...) do "
        "t[i] = tostring((select(i, ...))) end log[#log + 1] = table.concat(t, '|') end");
  }
  void Run(const std::string& code) {
    auto result = state->DoString(code, "=test");
    ASSERT_TRUE(result.Ok()) << result.Error().message;
  }
  // The message of the error `code` raises ("" when it runs).
  std::string ErrorOf(const std::string& code) {
    auto result = state->DoString(code, "=test");
    return result ? "" : result.Error().message;
  }
  // Failures to load and to run both come back as text starting with error, so a broken expression
  // shows its message in the failed comparison.
  std::string Eval(const std::string& expression) {
    auto chunk = state->Load("return tostring(" + expression + ")", "=test");
    if (!chunk) return "error: " + chunk.Error().message;
    auto result = chunk.Value().Call<std::string>();
    return result ? result.Value() : "error: " + result.Error().message;
  }

  std::unique_ptr<lua::State> state = lua::State::Create();
};

TEST_F(ChannelLuaTest, TheManagerIsReachableWithItsPropertiesAndBuildAnswers) {
  EXPECT_EQ(Eval("M.channelName"), "nil");
  // These answers are available before Init has chosen a channel. The platform is IOS at this
  // point and becomes ANDROID once GooglePlay is chosen below.
  EXPECT_EQ(Eval("M:GetProductName() .. ' ' .. M:GetBundleID() .. ' ' .. M:GetPlatform()"),
            "quill com.vorn.quillmar IOS");
  EXPECT_EQ(Eval("M:IsInternalVersion()"), "true");
  Run("M:Init('GooglePlay'); M.appVersion = '2.1.0'; M.noticeVersion = 'n7'");
  EXPECT_EQ(Eval("M.channelName .. ' ' .. M.appVersion .. ' ' .. M.noticeVersion"),
            "GooglePlay 2.1.0 n7");
  // The property set by the script is the field of the same single manager that C++ code reads.
  EXPECT_EQ(ChannelManager::Instance().appVersion, "2.1.0");
  // The answer does not follow the channel name, which is GooglePlay here.
  EXPECT_EQ(Eval("M:IsGooglePlay()"), "false");
  EXPECT_EQ(Eval("M:GetPlatform()"), "ANDROID");
  // The created channel answers for its own variant, although the manager is still on GooglePlay.
  EXPECT_EQ(Eval("M:CreateChannel('Test'):GetBundleID()"), "com.dravik.hostframework");
  EXPECT_EQ(Eval("GameChannel.ChannelType.GooglePlay"), "2");
  // Scripts can read channelName but not assign it; the error has to name the property.
  EXPECT_THAT(ErrorOf("M.channelName = 'x'"), ::testing::HasSubstr("channelName"));
}

TEST_F(ChannelLuaTest, ChannelErrorsReachTheScript) {
  EXPECT_THAT(ErrorOf("M:InitSDK(function() end)"), ::testing::HasSubstr("no channel before Init"));
  // Stamps are matched with case, so googleplay is refused. The check below shows that the name is
  // kept even though Init raised an error.
  EXPECT_THAT(ErrorOf("M:Init('googleplay')"), ::testing::HasSubstr("is no ChannelType"));
  EXPECT_EQ(Eval("M.channelName"), "googleplay");
  Run("M:Init('Default')");
  // A nil address raises an error in the script instead of reaching the variant's download.
  EXPECT_THAT(ErrorOf("M:StartDownloadGame(nil, nil, nil, nil, 'x')"),
              ::testing::HasSubstr("no download address"));
}

TEST_F(ChannelLuaTest, NativeCallbacksReachScriptCallbacks) {
  Run(R"(
    M:Init('Test')
    M:StartDownloadGame('https://cdn/app.apk', function() note('ok') end,
                        function() note('failed') end, function(p) note('p', p) end, 'app.apk')
    M:InitSDK(function() note('sdk') end)
  )");
  // The messages are sent before the frame and their effects are checked after it. Progress
  // arrives as text and runs the progress callback, and the result 0 runs the success callback.
  // The second result finds no callback left, so ok appears only once in the log.
  native->Send("DownloadGameProgressValueChangeCallback", "40");
  native->Send("DownloadGameCallback", "0");
  native->Send("InitCallback", "");
  native->Send("DownloadGameCallback", "0");  // the slots are clear by now
  engine.RunFrame();
  EXPECT_EQ(Eval("table.concat(log, ',')"), "p|40,ok,sdk");
  // Only the download reaches the activity; InitSDK adds no call to this list.
  ASSERT_EQ(native->activityCalls.size(), 1u);
  EXPECT_EQ(native->activityCalls[0].method, "DownloadGame");
}

TEST_F(ChannelLuaTest, ASocialLoginAnswersTheScriptWithTheRecord) {
  Run("M:Init('GooglePlay'); M:Login('facebook', function(msg, info) note(msg, info) end)");
  social->CompleteLogin(true);
  social->AnswerGraph(R"({"id":"5","name":"L","picture":{"data":{"url":"u"}}})");
  // The first answer does not use up the login callback: a later native message reaches the same
  // function, with the message as its text and nil as info.
  native->Send("LoginCallback", "native says hi");
  engine.RunFrame();
  EXPECT_EQ(Eval("log[1]"), R"(success|{"appid":"test-app","uid":"5","name":"L","picture_url":"u"})");
  EXPECT_EQ(Eval("log[2]"), "native says hi|nil");
}

TEST_F(ChannelLuaTest, AnErrorInAScriptCallbackGoesBackToTheCaller) {
  Run("M:Init('Test'); M:Login('x', function(msg) error('bad ' .. msg) end)");
  // The script itself calls OnLogin here, so the error raised in its callback travels back through
  // the manager to that call.
  EXPECT_THAT(ErrorOf("M:OnLogin('result', nil)"), ::testing::HasSubstr("bad result"));
  // This time no script is waiting for the call, so the log is the only place where the error can
  // show.
  native->Send("LoginCallback", "from native");  // the engine logs it; the frame goes on
  engine.RunFrame();
  EXPECT_TRUE(Logged("bad from native"));
}

TEST_F(ChannelLuaTest, GameUtilityDeviceOperations) {
  // The line end in the native answer must be trimmed from the account.
  native->AnswerStatic("getDeviceId", {true, std::string("dev-42\n"), ""});
  EXPECT_EQ(Eval("GameUtility.GetAccount()"), "dev-42");
  // An empty answer is an error, not an empty account, even though the call itself succeeded.
  native->AnswerStatic("getDeviceId", {true, std::string(), ""});
  EXPECT_THAT(ErrorOf("GameUtility.GetAccount()"), ::testing::HasSubstr("answered no text"));
  EXPECT_EQ(Eval("GameUtility.CanUseAppleLogin()"), "false");
  EXPECT_EQ(Eval("GameUtility.IsBangSreen()"), "false");
  EXPECT_EQ(Eval("GameUtility.IsDebugVersion()"), "false");
  // The time must arrive as a Lua integer, not a float, so that scripts print and compare it
  // exactly.
  EXPECT_EQ(Eval("math.type(GameUtility.CurrentTimeMillis())"), "integer");
  EXPECT_EQ(Eval("GameUtility.CurrentTimeMillis() > 1609459200000"), "true");
  Run("GameUtility.SaveAccount('1'); GameUtility.DeleteAccount(); GameUtility.GotoReview()");
  // Deleting leaves the key in place with an empty text; had it been removed, the default would
  // come back.
  EXPECT_EQ(engine.Settings().GetString("quill_imei_account", "missing"), "");
  EXPECT_TRUE(opened.empty());  // no review host in these build settings
}

}  // namespace
}  // namespace GameChannel
