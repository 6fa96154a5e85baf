/*
 * Brings up the analytics SDK on its own scene object and passes logins and logouts on to it. Init
 * reads the project settings, OnStart picks the project, activates the host and only then sets
 * mIsEnabled, the flag that Login and Logout test. The identifier getters go straight to the SDK
 * without that test.
 */
#include "services/AnalyticsHandler.h"

#include <cstdio>
#include <ctime>

#include "foundation/GameUtility.h"
#include "platform/BuildSettings.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/sdk/AnalyticsSdk.h"

namespace quill {

namespace {

platform::AnalyticsSdk& Sdk() { return platform::AnalyticsSdk::Current(); }

}  // namespace

std::string AnalyticsHandler::FormatDateTime(std::chrono::system_clock::time_point time) {
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
  // Splits the count into whole seconds for the calendar and a remainder for the fraction: 1234567
  // ms gives 1234 s and .567.
  const std::time_t seconds = static_cast<std::time_t>(millis / 1000);
  std::tm local{};
  // localtime_r fills the caller's struct, whereas localtime would use a buffer shared by the
  // whole process.
  localtime_r(&seconds, &local);
  char text[80];
  // tm_year counts from 1900 and tm_mon from 0, so 126 and 2 print as 2026-03.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(millis % 1000));
  return text;
}

std::string AnalyticsHandler::GetDateTime() const {
  return FormatDateTime(std::chrono::system_clock::now());
}

std::string AnalyticsHandler::GetDistinctId() { return Sdk().GetDistinctId(""); }

std::string AnalyticsHandler::GetDeviceId() { return Sdk().GetDeviceId(); }

void AnalyticsHandler::Login(const std::optional<std::string>& account) {
  // The account is tested before it is dereferenced below; an empty but present account is passed
  // on.
  if (!account || !mIsEnabled) return;
  platform::Log("-------- Quorin Login -------- UID = " + *account);
  Sdk().Login(*account, "");
}

void AnalyticsHandler::Logout() {
  if (!mIsEnabled) return;
  platform::Log("-------- Quorin Logout --------");
  Sdk().Logout("");
}

void AnalyticsHandler::Init() {
  const platform::BuildSettings& settings = platform::BuildSettings::Current();
  APP_ID_DEBUG = settings.GetString("analytics.appIdDebug");
  APP_ID = settings.GetString("analytics.appId");
  SERVER_URL = settings.GetString("analytics.serverUrl");
}

void AnalyticsHandler::OnStart() {
  // 1. The SDK's host object, inactive until configured.
  platform::SceneObject* host = GetEngine().GetScene().CreateObject("AnalyticsSdk");
  host->SetActive(false);
  // Keeps the SDK's object alive when the scene changes.
  host->MarkSurviveSceneLoad();
  platform::Log("-------- Quorin Init Start --------");
  // 3.-4. The SDK's component, configured for the debug or the release project.
  auto* sdkHost = host->AddComponent<platform::AnalyticsSdkHost>();
  // Read once: flipping the developer switch later changes neither the project nor the mode until
  // the next start.
  const bool debug = GameUtility::IsDebugVersion();
  sdkHost->settings.enableLog = debug;
  sdkHost->settings.networkType = platform::AnalyticsNetworkType::Default;
  sdkHost->settings.tokens = {
      {debug ? APP_ID_DEBUG : APP_ID, SERVER_URL,
       debug ? platform::AnalyticsMode::Debug : platform::AnalyticsMode::Normal, "Local"}};
  // 5. Activating the host initialises the SDK; 6. all automatic events on.
  sdkHost->Activate();
  Sdk().EnableAutoTrack(platform::kAutoTrackAll, "");
  // Set last, so no login reaches the SDK before its host is active.
  mIsEnabled = true;
  platform::Log("-------- Quorin Init End --------");
  platform::Log("-------- Quorin DeviceID = " + Sdk().GetDeviceId() + " --------");
}

}  // namespace quill
