/*
 * Turns text messages from the native side into calls on the ChannelManager. Set-up binds one
 * handler to each message name, then announces the receiver; after that a message runs its
 * handler, which converts the text where a number is expected and passes the result on. Nothing is
 * stored here, so the outcome depends on the manager present when the message arrives.
 */
#include "channel/AndroidSDKListener.h"

#include "channel/ChannelErrors.h"
#include "channel/ChannelManager.h"
#include "channel/ChannelText.h"
#include "platform/native/NativeSide.h"

namespace GameChannel {

namespace {

// Checking HasInstance first makes a message without a manager fail with an error rather than go
// on to Instance().
ChannelManager& Manager() {
  if (!ChannelManager::HasInstance()) {
    throw NullReferenceError("AndroidSDKListener: there is no ChannelManager to relay to");
  }
  return ChannelManager::Instance();
}

// A status that does not parse stays at -1, a failure: an unreadable report is never a success.
bool StatusIsSuccess(const std::string& msg) { return ParseInt32(msg).value_or(-1) == 0; }

}  // namespace

// The strings are the names the native side sends, so a rename has to happen on both sides.
void AndroidSDKListener::Init() {
  SetMessageHandler("InitCallback", [this](const std::string& m) { InitCallback(m); });
  SetMessageHandler("DownloadGameCallback",
                    [this](const std::string& m) { DownloadGameCallback(m); });
  SetMessageHandler("DownloadGameProgressValueChangeCallback",
                    [this](const std::string& m) { DownloadGameProgressValueChangeCallback(m); });
  SetMessageHandler("InstallApkCallback", [this](const std::string& m) { InstallApkCallback(m); });
  SetMessageHandler("LoginCallback", [this](const std::string& m) { LoginCallback(m); });
  SetMessageHandler("LogoutCallback", [this](const std::string& m) { LogoutCallback(m); });
  // Comes last, since messages may follow as soon as the native side knows of the receiver, and
  // each needs its handler by then.
  quill::platform::NativeSide::Current().ListenerReady();
}

void AndroidSDKListener::InitCallback(const std::string& msg) { Manager().OnInitSDKCompleted(msg); }

void AndroidSDKListener::DownloadGameCallback(const std::string& msg) {
  Manager().OnDownloadGameFinished(StatusIsSuccess(msg));
}

void AndroidSDKListener::DownloadGameProgressValueChangeCallback(const std::string& msg) {
  Manager().OnDownloadGameProgressValueChange(ParseInt32(msg).value_or(0));
}

void AndroidSDKListener::InstallApkCallback(const std::string& msg) {
  Manager().OnInstallGameFinished(StatusIsSuccess(msg));
}

void AndroidSDKListener::LoginCallback(const std::string& msg) {
  Manager().OnLogin(msg, std::nullopt);
}

void AndroidSDKListener::LogoutCallback(const std::string& msg) { Manager().OnLoginOut(msg); }

}  // namespace GameChannel
