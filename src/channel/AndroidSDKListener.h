#pragma once
// The receiver of the native side's callbacks: a singleton component on the scene object
// "AndroidSDKListener", to which the native side sends messages (method name + one text) through
// the engine's main-thread queue. Each is relayed to the ChannelManager singleton as it is at that
// moment; with no manager, the callback throws NullReferenceError (the engine logs it) and nothing
// is relayed.
//
//   InitCallback(any)                          -> OnInitSDKCompleted(msg)
//   DownloadGameCallback(status)               -> OnDownloadGameFinished(status == 0)
//   DownloadGameProgressValueChangeCallback(p) -> OnDownloadGameProgressValueChange(p); text that is
//                                                 no 32-bit integer gives 0
//   InstallApkCallback(status)                 -> OnInstallGameFinished(status == 0)
//   LoginCallback(text)                        -> OnLogin(text, null)
//   LogoutCallback(any)                        -> OnLoginOut(msg)
// Integers are 32-bit signed decimals, white space around them and a leading sign allowed. A status
// that is no such integer counts as a failure.
//
// Created by ChannelManager::Init; main thread only.
#include <string>

#include "core/MonoSingleton.h"

namespace GameChannel {

class AndroidSDKListener : public quill::MonoSingleton<AndroidSDKListener> {
 public:
  void InitCallback(const std::string& msg);
  void DownloadGameCallback(const std::string& msg);
  void DownloadGameProgressValueChangeCallback(const std::string& msg);
  void InstallApkCallback(const std::string& msg);
  void LoginCallback(const std::string& msg);
  void LogoutCallback(const std::string& msg);

 protected:
  // Takes the six messages and tells the native side that its receiver exists.
  void Init() override;
};

}  // namespace GameChannel
