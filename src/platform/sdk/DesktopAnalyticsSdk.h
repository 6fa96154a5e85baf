#pragma once
// The product-analytics SDK on this desktop platform: the events it would send are a journal in
// the persistent root, and its identifiers last across runs.
//
//   <persistent root>/sdk/analytics/device_id    made on first use, kept (32 hex digits)
//   <persistent root>/sdk/analytics/distinct_id  the anonymous user id, made on first use, kept
//   <persistent root>/sdk/analytics/account_id   the logged-in account, while there is one
//   <persistent root>/sdk/analytics/events.jsonl one JSON line per event: {"type":"track"|
//       "login"|"logout","event","project","mode","distinct_id","account_id","device_id","time"}
//
// Automatic tracking writes "app_install" once, on the run that made the device id, and
// "app_start" when enabled; then "app_end" when the application goes to the background or quits
// and "app_start" when it comes back. Crashes are not caught here. Login, logout and automatic
// tracking before Initialize are ignored (and logged); the identifiers answer at any time. With
// logging on, each journal line is also written to the engine log.
//
// Main thread only; REQUIRES a running engine for every call but construction.
#include <optional>
#include <string>

#include "platform/sdk/AnalyticsSdk.h"

namespace quill::platform {

class DesktopAnalyticsSdk final : public AnalyticsSdk {
 public:
  void Initialize(const AnalyticsSettings& settings) override;
  bool IsInitialized() const override { return initialized_; }
  void EnableAutoTrack(unsigned events, std::string_view appId) override;
  std::string GetDistinctId(std::string_view appId) override;
  std::string GetDeviceId() override;
  void Login(std::string_view accountId, std::string_view appId) override;
  void Logout(std::string_view appId) override;
  void OnApplicationPause(bool paused) override;
  void OnApplicationQuit() override;

 private:
  void LoadIdentifiers();
  const AnalyticsToken* Project(std::string_view appId) const;
  void Write(std::string_view type, std::string_view event, std::string_view appId);
  void TrackAutomatic(unsigned kind, std::string_view event);

  bool initialized_ = false;
  bool identifiersLoaded_ = false;
  bool firstRun_ = false;
  bool inBackground_ = false;
  AnalyticsSettings settings_;
  unsigned autoTrack_ = 0;
  std::string autoTrackProject_;
  std::string deviceId_;
  std::string distinctId_;
  std::optional<std::string> accountId_;
};

}  // namespace quill::platform
