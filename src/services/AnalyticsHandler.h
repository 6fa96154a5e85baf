#pragma once
// Product analytics for the scripts and the shell, over the product-analytics SDK
// (platform/sdk/AnalyticsSdk.h).
//
// When the component starts it hosts the SDK's component on a new scene object, configured for the
// debug project (with SDK logging) when the developer switch is on (GameUtility::IsDebugVersion)
// and for the release project otherwise, switches on all four automatic events and is enabled from
// then on. The project identifiers and the receiver's address are the build settings
// "analytics.appIdDebug", "analytics.appId" and "analytics.serverUrl".
//
// Login and Logout are ignored before start-up (and Login without an account). The event and
// user-property operations accept their arguments and have no effect: nothing is logged,
// converted or sent.
//
// Main thread only.
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/MonoSingleton.h"
#include "services/EventParams.h"

namespace quill {

class AnalyticsHandler : public MonoSingleton<AnalyticsHandler> {
 public:
  static constexpr std::string_view TIME_PATTERN = "{0:yyyy-MM-dd HH:mm:ss.fff}";

  bool IsEnabled() const { return mIsEnabled; }
  // The current local time in TIME_PATTERN, e.g. "2026-03-07 09:05:04.012".
  std::string GetDateTime() const;
  static std::string FormatDateTime(std::chrono::system_clock::time_point time);
  // The SDK's identifiers (the distinct id of the default project).
  std::string GetDistinctId();
  std::string GetDeviceId();
  void Login(const std::optional<std::string>& account);
  void Logout();

  // No effect.
  void LogEventCS(std::string_view /*name*/, const std::map<std::string, TypedValue>& /*dic*/) {}
  void LogEvent(std::string_view /*name*/) {}
  void UserSet() {}
  void UserUnset() {}
  void UserSetOnce() {}
  void UserAdd() {}
  void UserAppend() {}
  void UserDelete() {}

 protected:
  void Init() override;
  void OnStart() override;

 private:
  bool mIsEnabled = false;
  std::string APP_ID_DEBUG;
  std::string APP_ID;
  std::string SERVER_URL;
};

}  // namespace quill
