#pragma once
// The one facade through which the program and its scripts reach the distribution channel of the
// build: it chooses the channel variant from the channel stamp, holds the version texts, relays the
// native side's reports (SDK ready, package download progress and result, install result, login
// results) to the callbacks the caller registered, and answers questions about the build.
//
// Callbacks sit in single slots: a new request replaces the stored callback. The download and
// install slots are cleared after a finish report (after the chosen callback ran, so callbacks it
// registers are cleared too); the init slot after it fired once; the login slot stays, so one
// callback hears every later result. Exceptions thrown by callbacks are not caught here. A slot's
// callback is moved out before it runs, so a callback may replace it safely.
//
// A singleton component (MonoSingleton); main thread only. Owns its variant.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "channel/BaseChannel.h"
#include "core/MonoSingleton.h"

namespace GameChannel {

enum class ChannelType : int32_t { Test = 0, Default = 1, GooglePlay = 2 };

class ChannelManager : public quill::MonoSingleton<ChannelManager> {
 public:
  using Action = std::function<void()>;
  using ProgressAction = std::function<void(int32_t progress)>;
  using LoginAction =
      std::function<void(const std::string& msg, const std::optional<std::string>& info)>;

  // Sets channelName, then the variant from CreateChannel, then makes sure AndroidSDKListener and
  // IosSDKListener exist, in that order. When CreateChannel throws, the error goes to the caller
  // with channelName set, no variant and no listeners.
  void Init(const std::string& channelName);
  // The channel stamp read as a ChannelType: a member name exactly (case included) or a decimal
  // number, white space around it ignored. 2 gives a GooglePlayChannel, 1 a DefaultChannel, every
  // other value a TestChannel. Throws std::invalid_argument for anything else (empty included).
  std::unique_ptr<BaseChannel> CreateChannel(const std::string& channelName) const;

  // With no variant yet: true, "quill", "com.vorn.quillmar", "IOS", false.
  bool IsInternalVersion() const;
  std::string GetProductName() const;
  std::string GetBundleID() const;
  std::string GetPlatform() const;
  bool IsGooglePlay() const;

  // Stores `callback`, then runs the variant's Init and DataTrackInit. With no variant, throws
  // NullReferenceError after storing it. The callback fires from OnInitSDKCompleted.
  void InitSDK(Action callback);
  // Sets the logger's channel field to channelName, then fires and clears the init slot.
  void OnInitSDKCompleted(const std::string& msg);

  // Stores the three callbacks, then calls the variant's DownloadGame({url, saveName}) (null
  // elements for missing texts). REQUIRES a variant.
  void StartDownloadGame(const std::optional<std::string>& url, Action succeed, Action fail,
                         ProgressAction progress, const std::optional<std::string>& saveName);
  void OnDownloadGameProgressValueChange(int32_t progress);
  void OnDownloadGameFinished(bool succeed);
  // Stores the two callbacks (the progress slot stays), then calls the variant's InstallApk().
  // REQUIRES a variant.
  void InstallGame(Action succeed, Action fail);
  void OnInstallGameFinished(bool succeed);

  // With a variant: stores `callback` and calls the variant's Login(type). Without: nothing.
  void Login(const std::string& type, LoginAction callback);
  // With a variant: its Logout(). No callback runs.
  void LoginOut();
  void OnLogin(const std::string& msg, const std::optional<std::string>& info);
  void OnLoginOut(const std::string& /*msg*/) {}

  // Does nothing: the manager keeps its state for the life of the process.
  void Dispose() override {}

  const std::optional<std::string>& ChannelName() const { return channelName_; }
  // The variant, or nullptr before Init.
  BaseChannel* Channel() const { return channel.get(); }

  // Version texts for the scripts; the launch sets appVersion and the update check resVersion.
  std::optional<std::string> noticeVersion;
  std::optional<std::string> resVersion;
  std::optional<std::string> appVersion;
  std::optional<std::string> svnVersion;

 protected:
  // The singleton's own set-up step has nothing to do; Init(channelName) is the launch's call.
  void Init() override {}

 private:
  BaseChannel& RequireChannel(const char* operation) const;
  void FinishAction(bool succeed);

  std::unique_ptr<BaseChannel> channel;
  Action onInitCompleted;
  Action onActionSucceed;
  Action onActionFailed;
  LoginAction onLoginCallBack;
  ProgressAction onActionProgressValueChange;
  std::optional<std::string> channelName_;
};

}  // namespace GameChannel
