#pragma once
// An engine over a fresh scratch folder with build settings chosen by the test, the test doubles of
// every vendor SDK installed (a test may install a desktop stand-in instead), the developer switch
// off, and the log captured.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "files/Scratch.h"
#include "foundation/GameUtility.h"
#include "platform/BuildSettings.h"
#include "platform/Engine.h"
#include "platform/sdk/FakeAdSdk.h"
#include "platform/sdk/FakeAnalyticsSdk.h"
#include "platform/sdk/FakeAttributionSdk.h"
#include "platform/sdk/FakeLocalNotifications.h"
#include "platform/sdk/FakeRemoteConfigSdk.h"
#include "support/LogCapture.h"

namespace quill::testing {

inline platform::Paths ServicePaths(const std::filesystem::path& folder) {
  platform::Paths paths;
  paths.packagedRoot = folder / "package";
  paths.persistentRoot = folder / "persistent";
  paths.temporaryCache = folder / "cache";
  std::filesystem::create_directories(paths.persistentRoot);
  return paths;
}

// Build settings of a test build: vendor identifiers of the documented forms.
inline nlohmann::json TestBuildSettings() {
  return {
      {"ads",
       {{"sdkKey", std::string(86, 'k')},
        {"rewardedAdUnitId", "0123456789abcdef"},
        {"interstitialAdUnitId", "fedcba9876543210"}}},
      {"attribution", {{"appToken", "abc123def456"}}},
      {"analytics",
       {{"appId", std::string(32, 'a')},
        {"appIdDebug", std::string(32, 'd')},
        {"serverUrl", "https://receiver.test"}}},
  };
}

class ServicesTest : public ::testing::Test {
 protected:
  explicit ServicesTest(nlohmann::json settings = TestBuildSettings()) {
    platform::BuildSettings::Install(platform::BuildSettings(std::move(settings)));
    GameUtility::SetDebugVersionSource(nullptr);
    ads = Install<platform::AdSdk, platform::FakeAdSdk>();
    attribution = Install<platform::AttributionSdk, platform::FakeAttributionSdk>();
    analytics = Install<platform::AnalyticsSdk, platform::FakeAnalyticsSdk>();
    remote = Install<platform::RemoteConfigSdk, platform::FakeRemoteConfigSdk>();
    notifications = Install<platform::LocalNotifications, platform::FakeLocalNotifications>();
  }
  ~ServicesTest() override {
    platform::AdSdk::Install(nullptr);
    platform::AttributionSdk::Install(nullptr);
    platform::AnalyticsSdk::Install(nullptr);
    platform::RemoteConfigSdk::Install(nullptr);
    platform::LocalNotifications::Install(nullptr);
    GameUtility::SetDebugVersionSource(nullptr);
    platform::BuildSettings::Install(platform::BuildSettings{});
  }

  template <class Seam, class Fake>
  static Fake* Install() {
    auto fake = std::make_unique<Fake>();
    Fake* raw = fake.get();
    Seam::Install(std::move(fake));
    return raw;
  }

  void SetDebug(bool on) {
    GameUtility::SetDebugVersionSource([on] { return on; });
  }

  // Every log line since the fixture started (or since the last ClearLog).
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const auto& entry : log.entries) lines.push_back(entry.condition);
    return lines;
  }
  bool Logged(const std::string& line) const {
    for (const auto& entry : log.entries) {
      if (entry.condition == line) return true;
    }
    return false;
  }
  void ClearLog() { log.entries.clear(); }

  // Runs frames until `done` holds or `seconds` of wall-clock time have passed (for work on the
  // network worker). Returns whether it holds.
  bool RunUntil(const std::function<bool()>& done, double seconds = 10) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      engine.RunFrame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  std::filesystem::path folder = ScratchFolder();
  LogCapture log;
  platform::Engine engine{nullptr, ServicePaths(folder)};
  platform::FakeAdSdk* ads = nullptr;
  platform::FakeAttributionSdk* attribution = nullptr;
  platform::FakeAnalyticsSdk* analytics = nullptr;
  platform::FakeRemoteConfigSdk* remote = nullptr;
  platform::FakeLocalNotifications* notifications = nullptr;
};

}  // namespace quill::testing
