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

void RegisterBaseChannel(lua::State& state) {
  lua::Class<BaseChannel>(state, "GameChannel.BaseChannel",
                          "one distribution channel's identity, as `CreateChannel` makes it")
      .Method("GetCompanyName", &BaseChannel::GetCompanyName, "the publisher's name (\"vorn\")")
      .Method("GetBundleID", &BaseChannel::GetBundleID, "the channel's application identifier")
      .Method("GetPlatform", &BaseChannel::GetPlatform,
              "the channel's platform name (\"Android\", \"IOS\" or \"ANDROID\")")
      .Method("GetProductName", &BaseChannel::GetProductName, "the channel's product name")
      .Method("IsInternalChannel", &BaseChannel::IsInternalChannel,
              "whether it is an internal build's channel (false)")
      .Method("IsGooglePlay", &BaseChannel::IsGooglePlay, "whether it is the store channel (false)");
}

}  // namespace

void RegisterChannelManagerLua(lua::State& state) {
  using M = ChannelManager;
  using lua::Doc;
  lua::Enum<ChannelType>(state, "GameChannel.ChannelType",
                         {{"Test", ChannelType::Test},
                          {"Default", ChannelType::Default},
                          {"GooglePlay", ChannelType::GooglePlay}});
  RegisterBaseChannel(state);
  quill::MonoSingletonClass<M>(
      state, "GameChannel.ChannelManager",
      "the build's distribution channel: identity, version texts, package download and install, login")
      .Property("channelName", [](const M& m) { return m.ChannelName(); },
                "the channel name the launch selected, or nil before `Init`")
      .Field("noticeVersion", &M::noticeVersion,
             "a version text for scripts, nil until set; the shell never sets it")
      .Field("resVersion", &M::resVersion,
             "the resource version; the update check sets it before the game starts; nil until then")
      .Field("appVersion", &M::appVersion, "the application version; the launch sets it; nil until then")
      .Field("svnVersion", &M::svnVersion,
             "a version text for scripts, nil until set; the shell never sets it")
      .Method("Init", [](M& m, const std::string& channelName) { m.Init(channelName); },
              Doc("selects the channel variant by name, as the launch does once; an unknown name raises an "
                  "error and leaves no variant",
                  {"channelName"}))
      .Method("CreateChannel", &M::CreateChannel,
              Doc("a new channel variant for a `GameChannel.ChannelType` name or number (\"GooglePlay\", "
                  "\"Default\", anything else a test channel), not kept; a name that is neither raises an "
                  "error",
                  {"channelName"}))
      .Method("IsInternalVersion", &M::IsInternalVersion,
              "whether this is an internal build (true before `Init`, false for every channel)")
      .Method("GetProductName", &M::GetProductName, "the channel's product name (\"quill\" before `Init`)")
      .Method("GetBundleID", &M::GetBundleID,
              "the channel's application identifier (\"com.vorn.quillmar\" before `Init`)")
      .Method("GetPlatform", &M::GetPlatform, "the channel's platform name (\"IOS\" before `Init`)")
      .Method("IsGooglePlay", &M::IsGooglePlay,
              "whether the channel is the store channel (false for every channel)")
      .Method("InitSDK", [](M& m, lua::LuaFunction callback) { m.InitSDK(ToAction(callback)); },
              Doc("initialises the channel's SDKs; `callback` runs once when the native side reports them "
                  "ready; raises an error before `Init`",
                  {"callback: fun()"}))
      .Method("OnInitSDKCompleted", &M::OnInitSDKCompleted,
              Doc("the native side's report that its SDK is ready: runs the `InitSDK` callback once", {"msg"}))
      .Method("StartDownloadGame",
              [](M& m, std::optional<std::string> url, lua::LuaFunction succeed,
                 lua::LuaFunction fail, lua::LuaFunction progress,
                 std::optional<std::string> saveName) {
                m.StartDownloadGame(url, ToAction(succeed), ToAction(fail), ToProgress(progress),
                                    saveName);
              },
              Doc("fetches the application package at `url`: the test channel has the native side download "
                  "it as `saveName`, the others open `url` in the browser; replaces the callbacks of an "
                  "earlier download or install; raises an error before `Init`",
                  {"url", "succeed: fun()", "fail: fun()", "progress: fun(progress: integer)", "saveName"}))
      .Method("OnDownloadGameProgressValueChange", &M::OnDownloadGameProgressValueChange,
              Doc("the native side's download progress: passed to the `progress` callback as it is",
                  {"progress"}))
      .Method("OnDownloadGameFinished", &M::OnDownloadGameFinished,
              Doc("the native side's download result: runs the `succeed` or `fail` callback, then forgets all "
                  "three",
                  {"succeed"}))
      .Method("InstallGame",
              [](M& m, lua::LuaFunction succeed, lua::LuaFunction fail) {
                m.InstallGame(ToAction(succeed), ToAction(fail));
              },
              Doc("installs the downloaded package through the native side (the default channel has none), "
                  "which answers with `OnInstallGameFinished`; raises an error before `Init`",
                  {"succeed: fun()", "fail: fun()"}))
      .Method("OnInstallGameFinished", &M::OnInstallGameFinished,
              Doc("the native side's install result: runs the `succeed` or `fail` callback, then forgets them",
                  {"succeed"}))
      .Method("Login", [](M& m, const std::string& type,
                          lua::LuaFunction callback) { m.Login(type, ToLogin(callback)); },
              Doc("logs in with a provider (\"facebook\", or \"apple\" on the default channel); `callback` "
                  "hears every later result: (\"success\", the profile as JSON) or (\"fail\", nil), or the "
                  "native side's message with nil; ignored before `Init`",
                  {"type", "callback: fun(msg: string, info: string?)"}))
      .Method("LoginOut", &M::LoginOut, "logs out of the channel; runs no callback; ignored before `Init`")
      .Method("OnLogin", &M::OnLogin,
              Doc("a login result: passed to the `Login` callback", {"msg", "info"}))
      .Method("OnLoginOut", &M::OnLoginOut, Doc("does nothing", {"msg"}));
}

}  // namespace GameChannel
