/*
 * Forwards requests to the channel variant and carries the answers back through stored callbacks.
 * Init picks the variant from the stamp and starts the listeners; a request then fills its slots
 * before it calls the variant, and later reports run what the slots hold. Download and install
 * share the success and failure slots, so a newer request of either kind takes over the older
 * one's callbacks. Questions about the build have fixed answers until a variant exists, while
 * requests other than login and logout throw.
 */
#include "channel/ChannelManager.h"

#include <stdexcept>

#include "channel/AndroidSDKListener.h"
#include "channel/ChannelErrors.h"
#include "channel/ChannelText.h"
#include "channel/DefaultChannel.h"
#include "channel/GooglePlayChannel.h"
#include "channel/IosSDKListener.h"
#include "channel/TestChannel.h"
#include "foundation/Logger.h"

namespace GameChannel {

namespace {

// The first character decides how the stamp is read: a digit or sign means a number, with no
// second try as a name. So " 1 " gives 1, "Test" gives 0, and "test" gives nullopt.
std::optional<int32_t> ChannelValue(std::string_view stamp) {
  stamp = TrimSpace(stamp);
  if (stamp.empty()) return std::nullopt;
  const char first = stamp.front();
  if ((first >= '0' && first <= '9') || first == '+' || first == '-') return ParseInt32(stamp);
  if (stamp == "Test") return static_cast<int32_t>(ChannelType::Test);
  if (stamp == "Default") return static_cast<int32_t>(ChannelType::Default);
  if (stamp == "GooglePlay") return static_cast<int32_t>(ChannelType::GooglePlay);
  return std::nullopt;
}

quill::platform::NativeValue TextOrNull(const std::optional<std::string>& text) {
  if (text) return *text;
  return std::monostate{};
}

}  // namespace

void ChannelManager::Init(const std::string& channelName) {
  channelName_ = channelName;
  channel = CreateChannel(channelName);
  AndroidSDKListener::Instance().Startup();
  IosSDKListener::Instance().Startup();
}

std::unique_ptr<BaseChannel> ChannelManager::CreateChannel(const std::string& channelName) const {
  const std::optional<int32_t> value = ChannelValue(channelName);
  if (!value) {
    throw std::invalid_argument("CreateChannel: \"" + channelName + "\" is no ChannelType");
  }
  // The enum has a fixed underlying type, so casting a number without a member, such as 7, is well
  // defined and ends in the default branch.
  switch (static_cast<ChannelType>(*value)) {
    case ChannelType::GooglePlay:
      return std::make_unique<GooglePlayChannel>();
    case ChannelType::Default:
      return std::make_unique<DefaultChannel>();
    default:
      return std::make_unique<TestChannel>();
  }
}

bool ChannelManager::IsInternalVersion() const {
  return channel ? channel->IsInternalChannel() : true;
}

std::string ChannelManager::GetProductName() const {
  return channel ? channel->GetProductName() : "quill";
}

std::string ChannelManager::GetBundleID() const {
  return channel ? channel->GetBundleID() : "com.vorn.quillmar";
}

std::string ChannelManager::GetPlatform() const { return channel ? channel->GetPlatform() : "IOS"; }

bool ChannelManager::IsGooglePlay() const { return channel ? channel->IsGooglePlay() : false; }

BaseChannel& ChannelManager::RequireChannel(const char* operation) const {
  if (!channel) throw NullReferenceError(std::string(operation) + ": no channel before Init");
  return *channel;
}

void ChannelManager::InitSDK(Action callback) {
  // Stored before the variant runs, so a completion reported from inside its Init already finds
  // the callback.
  onInitCompleted = std::move(callback);
  BaseChannel& variant = RequireChannel("InitSDK");
  variant.Init();
  variant.DataTrackInit();
}

void ChannelManager::OnInitSDKCompleted(const std::string& /*msg*/) {
  quill::Logger::platChannel = channelName_.value_or("");
  if (!onInitCompleted) return;
  // Emptying the slot before the call means a second report fires nothing, and a callback that
  // calls InitSDK again keeps the new one it stored.
  Action callback = std::move(onInitCompleted);
  onInitCompleted = nullptr;
  callback();
}

void ChannelManager::StartDownloadGame(const std::optional<std::string>& url, Action succeed,
                                       Action fail, ProgressAction progress,
                                       const std::optional<std::string>& saveName) {
  onActionSucceed = std::move(succeed);
  onActionFailed = std::move(fail);
  onActionProgressValueChange = std::move(progress);
  RequireChannel("StartDownloadGame").DownloadGame({TextOrNull(url), TextOrNull(saveName)});
}

void ChannelManager::OnDownloadGameProgressValueChange(int32_t progress) {
  if (!onActionProgressValueChange) return;
  // A copy runs, so the callback may replace the slot without destroying the function being
  // executed; the slot itself stays filled for the next report.
  ProgressAction callback = onActionProgressValueChange;
  callback(progress);
}

void ChannelManager::OnDownloadGameFinished(bool succeed) { FinishAction(succeed); }

void ChannelManager::InstallGame(Action succeed, Action fail) {
  onActionSucceed = std::move(succeed);
  onActionFailed = std::move(fail);
  RequireChannel("InstallGame").InstallApk();
}

void ChannelManager::OnInstallGameFinished(bool succeed) { FinishAction(succeed); }

void ChannelManager::FinishAction(bool succeed) {
  Action chosen = succeed ? onActionSucceed : onActionFailed;
  if (chosen) chosen();
  onActionSucceed = nullptr;
  onActionFailed = nullptr;
  onActionProgressValueChange = nullptr;
}

void ChannelManager::Login(const std::string& type, LoginAction callback) {
  // Returning before the store leaves an earlier login callback in place when there is no variant.
  if (!channel) return;
  onLoginCallBack = std::move(callback);
  channel->Login(type);
}

void ChannelManager::LoginOut() {
  if (channel) channel->Logout();
}

void ChannelManager::OnLogin(const std::string& msg, const std::optional<std::string>& info) {
  if (!onLoginCallBack) return;
  LoginAction callback = onLoginCallBack;
  callback(msg, info);
}

}  // namespace GameChannel
