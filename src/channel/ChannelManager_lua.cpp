// GameChannel.ChannelManager as scripts see it: the singleton through .Instance, its operations
// under their own names, the version texts as properties. Lua functions handed in are held by the
// manager's slots (a registry reference each, released when the slot is cleared or replaced). An
// error raised by such a function propagates to whoever made the manager call it: the calling
// script, or the engine's log for a native callback.
#include "channel/BaseChannel.h"
#include "channel/ChannelManager.h"
#include "channel/LuaExports.h"
#include "core/MonoSingleton_lua.h"
#include "platform/lua/Lua.h"

namespace GameChannel {

namespace {

namespace lua = quill::platform::lua;

// Turns a failed Lua call into a C++ exception that carries only the message text. The wrappers
// below call it after each script call, because an error left in the result would otherwise go
// unnoticed by the code that ran the action.
void RaiseIfFailed(const lua::CallResult<void>& result) {
  if (!result) throw lua::ScriptError(result.Error().message);
}

ChannelManager::Action ToAction(lua::LuaFunction f) {
  // An empty function becomes an empty Action, not a lambda that would call nothing when run.
  if (!f) return {};
  // The function is moved into the lambda, so the action itself keeps the script function alive
  // after the Lua call that supplied it has returned.
  return [f = std::move(f)] { RaiseIfFailed(f.Call()); };
}

ChannelManager::ProgressAction ToProgress(lua::LuaFunction f) {
  if (!f) return {};
  return [f = std::move(f)](int32_t progress) { RaiseIfFailed(f.Call(progress)); };
}

ChannelManager::LoginAction ToLogin(lua::LuaFunction f) {
  if (!f) return {};
  // `info` stays optional up to the script call, so a login without a record is not mistaken for
  // one with an empty text.
  return [f = std::move(f)](const std::string& msg, const std::optional<std::string>& info) {
    RaiseIfFailed(f.Call(msg, info));
  };
}

// Registers just the getters and tests of a channel. Login, download and install are not
// registered on it; the manager has operations of its own for those.
void RegisterBaseChannel(lua::State& state) {
  lua::Class<BaseChannel>(state, "GameChannel.BaseChannel")
      .Method("GetCompanyName", &BaseChannel::GetCompanyName)
      .Method("GetBundleID", &BaseChannel::GetBundleID)
      .Method("GetPlatform", &BaseChannel::GetPlatform)
      .Method("GetProductName", &BaseChannel::GetProductName)
      .Method("IsInternalChannel", &BaseChannel::IsInternalChannel)
      .Method("IsGooglePlay", &BaseChannel::IsGooglePlay);
}

}  // namespace

// Methods that take script functions are bound through lambdas, because the manager expects its
// own Action, ProgressAction and LoginAction types. Most others are bound by member pointer.
// channelName is given a getter alone, while the version texts are bound straight to the members.
void RegisterChannelManagerLua(lua::State& state) {
  using M = ChannelManager;
  // Scripts can name just the values listed here, so a new ChannelType value needs its own row.
  lua::Enum<ChannelType>(state, "GameChannel.ChannelType",
                         {{"Test", ChannelType::Test},
                          {"Default", ChannelType::Default},
                          {"GooglePlay", ChannelType::GooglePlay}});
  RegisterBaseChannel(state);
  quill::MonoSingletonClass<M>(state, "GameChannel.ChannelManager")
      .Property("channelName", [](const M& m) { return m.ChannelName(); })
      .Field("noticeVersion", &M::noticeVersion)
      .Field("resVersion", &M::resVersion)
      .Field("appVersion", &M::appVersion)
      .Field("svnVersion", &M::svnVersion)
      .Method("Init", [](M& m, const std::string& channelName) { m.Init(channelName); })
      .Method("CreateChannel", &M::CreateChannel)
      .Method("IsInternalVersion", &M::IsInternalVersion)
      .Method("GetProductName", &M::GetProductName)
      .Method("GetBundleID", &M::GetBundleID)
      .Method("GetPlatform", &M::GetPlatform)
      .Method("IsGooglePlay", &M::IsGooglePlay)
      .Method("InitSDK", [](M& m, lua::LuaFunction callback) { m.InitSDK(ToAction(callback)); })
      .Method("OnInitSDKCompleted", &M::OnInitSDKCompleted)
      .Method("StartDownloadGame",
              [](M& m, std::optional<std::string> url, lua::LuaFunction succeed,
                 lua::LuaFunction fail, lua::LuaFunction progress,
                 std::optional<std::string> saveName) {
                // Each function is converted on its own. A call with `succeed` set and the other
                // two empty gives the manager one working action and two empty ones.
                m.StartDownloadGame(url, ToAction(succeed), ToAction(fail), ToProgress(progress),
                                    saveName);
              })
      .Method("OnDownloadGameProgressValueChange", &M::OnDownloadGameProgressValueChange)
      .Method("OnDownloadGameFinished", &M::OnDownloadGameFinished)
      .Method("InstallGame",
              [](M& m, lua::LuaFunction succeed, lua::LuaFunction fail) {
                m.InstallGame(ToAction(succeed), ToAction(fail));
              })
      .Method("OnInstallGameFinished", &M::OnInstallGameFinished)
      .Method("Login", [](M& m, const std::string& type,
                          lua::LuaFunction callback) { m.Login(type, ToLogin(callback)); })
      .Method("LoginOut", &M::LoginOut)
      .Method("OnLogin", &M::OnLogin)
      .Method("OnLoginOut", &M::OnLoginOut);
}

}  // namespace GameChannel
