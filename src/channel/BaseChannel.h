#pragma once
// A channel variant: what one kind of build answers about itself, how it fetches and installs a
// newer application package, and how a player logs in and out. ChannelManager owns the one variant
// of the process and forwards to it.
//
// Variants hold no state of their own: what they remember lives in the engine's settings store and
// in the social-login service. Every login result goes to ChannelManager::OnLogin as ("success",
// record) or ("fail", null); a login type a variant does not serve reports nothing. Login types
// are compared exactly, case included.
//
// Main thread only.
#include <optional>
#include <string>
#include <vector>

#include "platform/native/NativeSide.h"

namespace GameChannel {

// The parameters of DownloadGame: element 0 the download address, element 1 the file name to save
// under, as ChannelManager::StartDownloadGame builds them.
using ParamList = std::vector<quill::platform::NativeValue>;

class BaseChannel {
 public:
  BaseChannel() = default;
  BaseChannel(const BaseChannel&) = delete;
  BaseChannel& operator=(const BaseChannel&) = delete;
  virtual ~BaseChannel() = default;

  virtual void Init() = 0;
  virtual void DataTrackInit() {}
  virtual std::string GetCompanyName() const { return "vorn"; }
  virtual std::string GetBundleID() const = 0;
  virtual std::string GetPlatform() const = 0;
  virtual std::string GetProductName() const = 0;
  virtual bool IsInternalChannel() const { return false; }
  virtual bool IsGooglePlay() const { return false; }
  virtual void DownloadGame(const ParamList& paramList) = 0;
  virtual void InstallApk() = 0;
  virtual void Login(const std::string& type) = 0;
  virtual void Logout() = 0;

 protected:
  static void ReportLogin(const std::string& msg, const std::optional<std::string>& info);
  // Element `index` when it is text; nullopt when it is null, another kind of value, or missing.
  static std::optional<std::string> TextAt(const ParamList& paramList, size_t index);
  // Opens element 0 with the system's URL handler. Throws NullReferenceError when it is not text.
  static void OpenDownloadPage(const ParamList& paramList);
};

}  // namespace GameChannel
