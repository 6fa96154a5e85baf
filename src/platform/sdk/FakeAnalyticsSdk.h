#pragma once
// A scriptable product-analytics SDK for tests: records what the code under test did and answers
// the identifiers the test sets.
//
//   auto fake = std::make_unique<FakeAnalyticsSdk>();
//   FakeAnalyticsSdk& analytics = *fake;
//   AnalyticsSdk::Install(std::move(fake));
//
// Main thread only.
#include <string>
#include <utility>
#include <vector>

#include "platform/sdk/AnalyticsSdk.h"

namespace quill::platform {

class FakeAnalyticsSdk final : public AnalyticsSdk {
 public:
  void Initialize(const AnalyticsSettings& s) override { initializations.push_back(s); }
  bool IsInitialized() const override { return !initializations.empty(); }
  void EnableAutoTrack(unsigned events, std::string_view appId) override {
    autoTracks.emplace_back(events, std::string(appId));
  }
  std::string GetDistinctId(std::string_view) override { return distinctId; }
  std::string GetDeviceId() override { return deviceId; }
  void Login(std::string_view accountId, std::string_view) override {
    logins.emplace_back(accountId);
  }
  void Logout(std::string_view) override { ++logouts; }
  void OnApplicationPause(bool paused) override { pauses.push_back(paused); }
  void OnApplicationQuit() override { ++quits; }

  // Answers the test sets.
  std::string distinctId = "distinct-1";
  std::string deviceId = "device-1";

  // What the code under test did, in order.
  std::vector<AnalyticsSettings> initializations;
  std::vector<std::pair<unsigned, std::string>> autoTracks;
  std::vector<std::string> logins;
  int logouts = 0;
  std::vector<bool> pauses;
  int quits = 0;
};

}  // namespace quill::platform
