/*
 * Records logins, logouts and automatic application events as JSON lines, each stamped with the
 * current identifiers and its project. Initialize stores the settings and loads the identifiers,
 * EnableAutoTrack chooses which automatic events are kept, and each record goes through Write,
 * which looks up the project first. Pause and quit share the inBackground_ flag, so going to the
 * background and then quitting gives a single app_end.
 */
#include "platform/sdk/DesktopAnalyticsSdk.h"

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/Log.h"
#include "platform/sdk/SdkSupport.h"

namespace quill::platform {

namespace {

std::filesystem::path Folder() { return SdkFolder("analytics"); }

std::optional<std::string> ReadAccount() {
  std::ifstream in(Folder() / "account_id", std::ios::binary);
  std::string account;
  // A missing file, an unreadable one and an empty first line all mean that nobody is logged in.
  if (!in || !std::getline(in, account) || account.empty()) return std::nullopt;
  return account;
}

void StoreAccount(const std::optional<std::string>& account) {
  const std::filesystem::path file = Folder() / "account_id";
  std::error_code error;
  if (!account) {
    std::filesystem::remove(file, error);
    return;
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << *account << '\n';
  // Flushing here brings out a write failure while it can still be logged; the stream's destructor
  // would drop it silently.
  if (!out.flush()) LogError("analytics: cannot store the account in " + file.string());
}

}  // namespace

void DesktopAnalyticsSdk::LoadIdentifiers() {
  // Reads the files once, whoever asks first: a getter may come before Initialize, and firstRun_
  // then has to last until EnableAutoTrack uses it.
  if (identifiersLoaded_) return;
  identifiersLoaded_ = true;
  deviceId_ = PersistedIdentifier(Folder() / "device_id", &firstRun_);
  distinctId_ = PersistedIdentifier(Folder() / "distinct_id");
  accountId_ = ReadAccount();
}

void DesktopAnalyticsSdk::Initialize(const AnalyticsSettings& settings) {
  if (initialized_) return;
  if (settings.tokens.empty()) {
    LogError("analytics: no project token; the SDK is not initialised");
    return;
  }
  settings_ = settings;
  initialized_ = true;
  LoadIdentifiers();
  if (settings_.enableLog)
    Log("analytics: initialised with " + std::to_string(settings_.tokens.size()) + " project(s)");
}

// Searches in token order, so the first of two tokens with the same appId wins. The result points
// into settings_.
const AnalyticsToken* DesktopAnalyticsSdk::Project(std::string_view appId) const {
  if (settings_.tokens.empty()) return nullptr;
  if (appId.empty()) return &settings_.tokens.front();
  for (const AnalyticsToken& token : settings_.tokens) {
    if (token.appId == appId) return &token;
  }
  return nullptr;
}

void DesktopAnalyticsSdk::Write(std::string_view type, std::string_view event,
                                std::string_view appId) {
  const AnalyticsToken* project = Project(appId);
  if (project == nullptr) {
    LogWarning("analytics: no project " + std::string(appId) + "; nothing recorded");
    return;
  }
  nlohmann::json record = {
      {"type", type},
      {"project", project->appId},
      {"mode", project->mode == AnalyticsMode::Debug ? "debug" : "normal"},
      {"distinct_id", distinctId_},
      {"account_id", accountId_ ? nlohmann::json(*accountId_) : nlohmann::json(nullptr)},
      {"device_id", deviceId_},
      {"time", UtcTimeText(std::chrono::system_clock::now())}};
  if (!event.empty()) record["event"] = event;
  AppendJsonLine(Folder() / "events.jsonl", record);
  if (settings_.enableLog) Log("analytics: " + JsonText(record));
}

void DesktopAnalyticsSdk::EnableAutoTrack(unsigned events, std::string_view appId) {
  if (!initialized_) return LogWarning("analytics: automatic tracking before initialisation");
  autoTrack_ = events;
  autoTrackProject_ = std::string(appId);
  if (firstRun_) TrackAutomatic(kAutoTrackAppInstall, "app_install");
  // Cleared even when `events` leaves out the install event, so a later call that turns it on does
  // not write it.
  firstRun_ = false;
  TrackAutomatic(kAutoTrackAppStart, "app_start");
}

void DesktopAnalyticsSdk::TrackAutomatic(unsigned kind, std::string_view event) {
  // With start and end enabled autoTrack_ is 1 | 2 = 3; the install bit is 8, and 3 & 8 is 0, so
  // app_install is dropped.
  if ((autoTrack_ & kind) != 0) Write("track", event, autoTrackProject_);
}

std::string DesktopAnalyticsSdk::GetDistinctId(std::string_view /*appId*/) {
  LoadIdentifiers();
  return distinctId_;
}

std::string DesktopAnalyticsSdk::GetDeviceId() {
  LoadIdentifiers();
  return deviceId_;
}

void DesktopAnalyticsSdk::Login(std::string_view accountId, std::string_view appId) {
  if (!initialized_) return LogWarning("analytics: login before initialisation");
  accountId_ = std::string(accountId);
  StoreAccount(accountId_);
  Write("login", "", appId);
}

void DesktopAnalyticsSdk::Logout(std::string_view appId) {
  if (!initialized_) return LogWarning("analytics: logout before initialisation");
  // Written before the account is cleared, so the logout record still names the account it ends;
  // Login sets the account first for the same reason.
  Write("logout", "", appId);
  accountId_.reset();
  StoreAccount(accountId_);
}

void DesktopAnalyticsSdk::OnApplicationPause(bool paused) {
  if (!initialized_ || paused == inBackground_) return;
  inBackground_ = paused;
  TrackAutomatic(paused ? kAutoTrackAppEnd : kAutoTrackAppStart, paused ? "app_end" : "app_start");
}

void DesktopAnalyticsSdk::OnApplicationQuit() {
  // Quitting from the background writes nothing, because the pause has already ended the session.
  if (!initialized_ || inBackground_) return;
  inBackground_ = true;
  TrackAutomatic(kAutoTrackAppEnd, "app_end");
}

}  // namespace quill::platform
