#include "startup/ContentLaunches.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <functional>
#include <utility>
#include <vector>
#include <nlohmann/json.hpp>

#include "assetbundles/AssetBundleUtility.h"
#include "assetbundles/PreviousContent.h"
#include "foundation/BackgroundWriterRecords.h"
#include "foundation/GameUtility.h"
#include "foundation/Logger.h"
#include "luahost/LuaManager.h"
#include "platform/BoundedJson.h"
#include "platform/BuildSettings.h"
#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/FatalSignalNote.h"
#include "platform/FaultPoint.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "startup/BuildUtils.h"

namespace quill {

namespace {

// The record holds a few versions and counts (a bounded list of bad ones among them): under 2 KB.
constexpr size_t kMaxRecordBytes = size_t{64} << 10;

// Beside the Lua host from the game start until the start is settled. While the scripts hold their
// launch report, a quit is the player's, not a failed start; once the game is up, the start is
// settled when the crash window has passed or the application ends in order (a quit, the end of a
// run), whichever comes first.
class LaunchWatch : public platform::Component {
 public:
  std::string version;              // the version whose start is not settled yet; empty: none
  std::optional<double> settleAt;   // unscaled time at which the crash window ends, once it is up

  void OnFrame() override {
    if (settleAt && GetEngine().GetTime().unscaledTime >= *settleAt) Settle(false);
    RunLater(false);
  }
  void OnQuit() override {
    if (settleAt) {
      Settle(true);
    } else if (!version.empty() && !GameUtility::GameLaunchReported()) {
      ContentLaunches::QuitBeforeUp(std::exchange(version, ""));
    }
    RunLater(true);
  }
  void Settle(bool atEnd) {
    settleAt.reset();
    ContentLaunches::Started(std::exchange(version, ""), atEnd);
  }
  // `then` runs in the first frame that finds `written` done (or at the end, waiting for it).
  void Later(std::shared_ptr<const BackgroundWriter::Ticket> written, std::function<void()> then) {
    later_.push_back({std::move(written), std::move(then)});
  }
  void RunLater(bool wait) {
    auto steps = std::move(later_);
    later_.clear();
    for (auto& [written, then] : steps) {
      if (written && !written->IsDone() && !wait) {
        later_.push_back({std::move(written), std::move(then)});
        continue;
      }
      if (written) written->Wait();
      then();
    }
  }

 private:
  std::vector<std::pair<std::shared_ptr<const BackgroundWriter::Ticket>, std::function<void()>>> later_;
};

LaunchWatch* WatchOfTheLuaHost() {
  if (!LuaManager::HasInstance()) return nullptr;
  platform::SceneObject& host = LuaManager::Instance().Object();
  LaunchWatch* watch = host.GetComponent<LaunchWatch>();
  return watch != nullptr ? watch : host.AddComponent<LaunchWatch>();
}

std::string SignalNotePath() {
  return AssetBundleUtility::GetPersistentDataPath(LaunchRecord::kSignalFileName).value_or("");
}

// Why the last process's start did not finish: it ended, by the signal it noted if any.
std::string EndedReason(const std::string& state) {
  std::string reason = ContentLaunches::kEndedDuringStart;
  if (const auto signal = platform::FatalSignalNote::Read(SignalNotePath())) {
    reason += " (" + platform::FatalSignalNote::Describe(*signal) + ")";
  }
  // Up on record, or (when the process ended before the record was on disk) in the note.
  if (state == "up" || platform::FatalSignalNote::ReadStage(SignalNotePath()) == "up") {
    reason += ", after GameMain.Start had returned";
  }
  return reason;
}

// Empty when there is no persistent path; Write then gives up before touching the disk.
std::string RecordPath() {
  return AssetBundleUtility::GetPersistentDataPath(LaunchRecord::kFileName).value_or("");
}

// On the console and in the error report at once.
void Report(const std::string& text) {
  platform::LogWarning(text);
  Logger::LogError(text);
}

// The scripts run on only once `written` is on disk (a wait on the writer thread, which flushes):
// what they do next, a crash say, may come within this very frame, and must find the record that
// says where the start is.
void BeforeTheScriptsGoOn(const std::shared_ptr<const BackgroundWriter::Ticket>& written) {
  if (written) written->Wait();
}

}  // namespace

LaunchRecord LaunchRecord::Read() {
  LaunchRecord record;
  const std::string path = RecordPath();
  const auto text = DurableRecords::Read(path);
  if (!text) return record;
  std::string why = "no JSON object";
  const nlohmann::json json = platform::ParseBoundedJson(*text, kMaxRecordBytes, &why).value_or(nullptr);
  if (!json.is_object()) {
    Report("launch record " + path + " cannot be read (" + why + "); starting a new one");
    return record;
  }
  const auto text_of = [&](const char* key) {
    const auto it = json.find(key);
    return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  record.version = text_of("version");
  record.state = text_of("state");
  record.reason = text_of("reason");
  record.good = text_of("good");
  if (const auto it = json.find("failures"); it != json.end() && it->is_number_integer()) {
    record.failures = static_cast<int32_t>(std::clamp<int64_t>(it->get<int64_t>(), 0, 1000));
  }
  if (const auto it = json.find("bad"); it != json.end() && it->is_array()) {
    for (const auto& version : *it) {
      if (version.is_string()) record.bad.push_back(version.get<std::string>());
    }
  }
  return record;
}

std::shared_ptr<const BackgroundWriter::Ticket> LaunchRecord::Write() const {
  const std::string path = RecordPath();
  if (path.empty()) return nullptr;
  const nlohmann::json json{{"version", version}, {"state", state}, {"failures", failures},
                            {"reason", reason},   {"good", good},   {"bad", bad}};
  return DurableRecords::Write(path, json.dump(2) + "\n", "the next start may count this one wrongly");
}

platform::Routine ContentLaunches::CheckAtStart(std::string activeVersion, bool persistentManifest,
                                               std::string packagedVersion, bool* rolledBack) {
  if (rolledBack != nullptr) *rolledBack = false;
  LaunchRecord record = LaunchRecord::Read();
  // 1. The last process ended while its game was starting, or within the crash window after.
  if (record.state == "starting" || record.state == "up") {
    record.reason = EndedReason(record.state);
    record.state = "failed";
    record.failures += 1;
    record.Write();
    Report("content version " + record.version + " failed to start (" + std::to_string(record.failures) +
           " in a row): " + record.reason);
  }
  GameUtility::SafeDeleteFile(SignalNotePath());
  // 2. Only the version about to run, and only after enough failures, is rolled back.
  if (record.version != activeVersion || record.state != "failed" ||
      record.failures < kFailuresBeforeRollback) {
    co_return;
  }
  const PreviousContent previous(BuildUtils::ManifestBundleName);
  if (!persistentManifest && !previous.Exists()) {
    Report("content version " + activeVersion + " keeps failing to start (" + record.reason +
           "); it is the packaged content, so there is nothing to roll back to");
    co_return;
  }
  // 3. Never below the last version that started here.
  if (activeVersion == record.good) {
    Report("content version " + activeVersion + " has started on this device before; it is not rolled back (" +
           record.reason + ")");
    co_return;
  }
  const std::string target = previous.Exists() ? previous.Version().value_or("") : packagedVersion;
  if (!record.good.empty() && target != record.good) {
    Report("content version " + activeVersion + " keeps failing to start (" + record.reason +
           "); it is not rolled back, since the last version that started here, " + record.good +
           ", is not kept on the device");
    co_return;
  }
  // 4. Marked bad before anything moves, so a rollback cut short is finished by the next start: the
  //    moves run on the record's writer thread after the record is on disk.
  const std::string bad = activeVersion;
  if (std::find(record.bad.begin(), record.bad.end(), bad) == record.bad.end()) record.bad.push_back(bad);
  if (record.bad.size() > kMaxBadVersions) record.bad.erase(record.bad.begin());
  record.Write();
  const std::string restored = previous.Version().value_or("the packaged content");
  const PreviousContent keep(BuildUtils::ManifestBundleName, AssetBundleUtility::GetPersistentDataPath("").value_or(""));
  auto moved = DurableRecords::Then([keep, bad] {
    platform::ReachFaultPoint("rollback.marked-bad");
    return keep.Restore(bad) ? std::string() : std::string("the rollback did not finish");
  }, /*handOffErrors=*/false);
  co_await BackgroundWriter::Await(moved);
  if (!moved->Error().empty()) {
    Report("rollback of content version " + bad + " to " + restored + " failed; the next start tries again");
    co_return;
  }
  Report("content version " + bad + " failed to start " + std::to_string(record.failures) +
         " times in a row; rolled back to " + restored + ". Last failure: " + record.reason);
  record.version.clear();
  record.state.clear();
  record.failures = 0;
  record.Write();
  if (rolledBack != nullptr) *rolledBack = true;
}

bool ContentLaunches::MayRollBack() {
  const LaunchRecord record = LaunchRecord::Read();
  if (record.state == "starting" || record.state == "up") return record.failures + 1 >= kFailuresBeforeRollback;
  return record.state == "failed" && record.failures >= kFailuresBeforeRollback;
}

platform::Routine ContentLaunches::RunGame(std::string version,
                                          std::shared_ptr<const BackgroundWriter::Ticket> recorded) {
  // 1. On record before any of the game's code runs; a fatal signal from here on is noted. The
  //    record is written on its writer thread; the game waits for it to be on disk.
  if (!recorded) recorded = Starting(version);
  GameUtility::ResetLaunchReport();
  co_await BackgroundWriter::Await(recorded);
  // 2. The main script.
  LuaManager& lua = LuaManager::Instance();
  lua.StartGame();
  // 3. A raised error is a failed start; otherwise the game is up now, or once it says so.
  if (lua.StartFailure() && lua.StartStopped()) {
    QuitBeforeUp(version);  // a termination signal while Start ran: no failed start
  } else if (const auto& failure = lua.StartFailure()) {
    Failed(version, *failure);
  } else if (!GameUtility::LaunchReportHeld() || GameUtility::GameLaunchReported()) {
    Up(version);
  } else {
    platform::Log("content version " + version + " waits for GameUtility.ReportGameLaunched");
    if (LaunchWatch* watch = WatchOfTheLuaHost()) watch->version = version;
    GameUtility::OnGameLaunchReported([version] { Up(version); });
  }
}

void ContentLaunches::Up(const std::string& version) {
  // 4. A crash within the window after this still counts as a failed start.
  const int64_t window = CrashWindowSeconds();
  LaunchWatch* watch = WatchOfTheLuaHost();
  if (window == 0 || watch == nullptr) {
    Started(version);
    return;
  }
  LaunchRecord record = LaunchRecord::Read();
  record.version = version;
  record.state = "up";
  // The record goes to disk on its writer thread; until it is there, the note tells a crash (or a
  // kill) from here on that the game was up. The scripts go on at once.
  record.Write();
  platform::FatalSignalNote::NoteStage("up");
  watch->version = version;
  watch->settleAt = platform::Engine::Current().GetTime().unscaledTime + static_cast<double>(window);
}

int64_t ContentLaunches::CrashWindowSeconds() {
  const int64_t window = platform::BuildSettings::Current().GetInt("launch.crashWindowSeconds", kCrashWindowSeconds);
  return window >= 0 ? window : kCrashWindowSeconds;
}

void ContentLaunches::RunEnded() {
  if (!LuaManager::HasInstance()) return;
  LaunchWatch* watch = LuaManager::Instance().Object().GetComponent<LaunchWatch>();
  if (watch == nullptr) return;
  if (watch->settleAt) watch->Settle(true);
  watch->RunLater(true);
}

std::shared_ptr<const BackgroundWriter::Ticket> ContentLaunches::Starting(const std::string& version) {
  LaunchRecord record = LaunchRecord::Read();
  if (record.version != version) {
    record.version = version;
    record.failures = 0;
    record.reason.clear();
  }
  record.state = "starting";
  auto written = record.Write();
  if (!platform::FatalSignalNote::Arm(SignalNotePath())) {
    platform::LogWarning("a native crash during this start cannot be noted: " + SignalNotePath() + " cannot be opened");
  }
  return written;
}

void ContentLaunches::Started(const std::string& version, bool atEnd) {
  LaunchRecord record = LaunchRecord::Read();
  record.version = version;
  record.state = "started";
  record.failures = 0;
  record.reason.clear();
  record.good = version;
  auto written = record.Write();
  platform::FatalSignalNote::Disarm();
  // Once that is on disk, the version kept aside for this one is of no use any more, and the start
  // is told.
  auto settled = [version] {
    PreviousContent(BuildUtils::ManifestBundleName).Drop();
    platform::Log("content version " + version + " started");
  };
  LaunchWatch* watch = LuaManager::HasInstance() ? WatchOfTheLuaHost() : nullptr;
  if (atEnd || watch == nullptr) {
    if (written) written->Wait();
    settled();
  } else {
    watch->Later(std::move(written), std::move(settled));
  }
}

void ContentLaunches::Failed(const std::string& version, const std::string& reason) {
  LaunchRecord record = LaunchRecord::Read();
  record.failures = record.version == version ? record.failures + 1 : 1;
  record.version = version;
  record.state = "failed";
  record.reason = reason;
  BeforeTheScriptsGoOn(record.Write());
  platform::FatalSignalNote::Disarm();
  Report("content version " + version + " failed to start (" + std::to_string(record.failures) +
         " in a row): " + reason);
}

void ContentLaunches::QuitBeforeUp(const std::string& version) {
  LaunchRecord record = LaunchRecord::Read();
  if (record.version != version || record.state != "starting") return;
  record.state = "quit";
  // The application is ending: on disk before it goes on.
  if (auto written = record.Write()) written->Wait();
  platform::FatalSignalNote::Disarm();
  platform::Log("content version " + version +
                " was quit before it reported it is up; not counted as a failed start");
}

void ContentLaunches::Flush() { DurableRecords::Drain(); }

// The list is bounded, so a version pushed out of it is no longer reported as bad.
bool ContentLaunches::IsBad(const std::string& version) {
  const LaunchRecord record = LaunchRecord::Read();
  return std::find(record.bad.begin(), record.bad.end(), version) != record.bad.end();
}

bool ContentLaunches::HasStarted(const std::string& version) {
  // Only the latest good version is remembered, so one that started before it gives false. The
  // test for empty is needed because a fresh record has an empty `good`, which would match.
  return !version.empty() && LaunchRecord::Read().good == version;
}

}  // namespace quill
