/*
 * Records in one JSON file how each module's latest entry went, and rolls back a version that
 * keeps failing to start. No state is held in memory: a change loads the module's entry, edits it
 * and writes the whole file again, so the next process sees it. An entry runs CheckBeforeEntry,
 * then Starting, then Started or Failed. PreviousContent holds the files to go back to, while the
 * record decides whether going back is allowed.
 */
#include "assetbundles/SubgameLaunches.h"

#include <algorithm>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "assetbundles/AssetBundleUtility.h"
#include "assetbundles/PreviousContent.h"
#include "foundation/GameUtility.h"
#include "foundation/Logger.h"
#include "platform/BoundedJson.h"
#include "platform/Log.h"

namespace quill {

namespace {

// A record of a few modules, each with a short list of versions.
constexpr size_t kMaxRecordBytes = 256 * 1024;

void Report(const std::string& text) {
  platform::LogWarning(text);
  Logger::LogError(text);
}

std::string RecordPath() {
  return AssetBundleUtility::GetPersistentDataPath(SubgameLaunches::kFileName).value_or("");
}

nlohmann::json ReadAll() {
  const std::string path = RecordPath();
  const auto text = GameUtility::SafeReadAllText(path);
  if (!text) return nlohmann::json::object();
  std::string why = "no JSON object";
  // A failed parse becomes JSON null, so the one is_object test below catches both broken text and
  // valid JSON of another kind such as [1].
  nlohmann::json json = platform::ParseBoundedJson(*text, kMaxRecordBytes, &why).value_or(nullptr);
  if (!json.is_object()) {
    Report("sub-game launch record " + path + " cannot be read (" + why + "); starting a new one");
    return nlohmann::json::object();
  }
  return json;
}

// A field that is absent or of the wrong type keeps its default, so a partly damaged entry still
// loads.
SubgameLaunch FromJson(const nlohmann::json& json) {
  SubgameLaunch launch;
  if (!json.is_object()) return launch;
  const auto text_of = [&](const char* key) {
    const auto it = json.find(key);
    return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  launch.version = text_of("version");
  launch.state = text_of("state");
  launch.reason = text_of("reason");
  launch.good = text_of("good");
  if (const auto it = json.find("failures"); it != json.end() && it->is_number_integer()) {
    // Clamped before narrowing: -3 becomes 0 and 5000 becomes 1000, which leaves room for the
    // later += 1 in int32_t.
    launch.failures = static_cast<int32_t>(std::clamp<int64_t>(it->get<int64_t>(), 0, 1000));
  }
  if (const auto it = json.find("bad"); it != json.end() && it->is_array()) {
    for (const auto& version : *it) {
      if (version.is_string()) launch.bad.push_back(version.get<std::string>());
    }
  }
  return launch;
}

PreviousContent Keep(const std::string& module) { return PreviousContent(module + "_AB"); }

}  // namespace

SubgameLaunch SubgameLaunches::Read(const std::string& module) {
  const nlohmann::json all = ReadAll();
  const auto it = all.find(module);
  return it != all.end() ? FromJson(*it) : SubgameLaunch{};
}

bool SubgameLaunches::Write(const std::string& module, const SubgameLaunch& launch) {
  const std::string path = RecordPath();
  if (path.empty()) return false;
  // Read again just before writing so that the other modules' entries are carried over; only this
  // module's is replaced.
  nlohmann::json all = ReadAll();
  all[module] = nlohmann::json{{"version", launch.version}, {"state", launch.state}, {"failures", launch.failures},
                               {"reason", launch.reason},   {"good", launch.good},   {"bad", launch.bad}};
  if (!GameUtility::SafeWriteAllText(path, all.dump(2) + "\n")) {
    Report("sub-game launch record " + path + " cannot be written");
    return false;
  }
  // The rename is durable only once the folder is.
  GameUtility::SyncDir(std::filesystem::path(path).parent_path().string());
  return true;
}

void SubgameLaunches::FinishRollback(const std::string& module) { Keep(module).FinishRestore(); }

bool SubgameLaunches::CheckBeforeEntry(const std::string& module, const std::string& installedVersion) {
  const PreviousContent previous = Keep(module);
  SubgameLaunch launch = Read(module);
  // 1. The last process ended while the module was starting.
  if (launch.state == "starting") {
    launch.reason = kEndedDuringStart;
    // Once "starting" is replaced and stored, the same unfinished entry is not counted again at
    // the next check.
    launch.state = "failed";
    launch.failures += 1;
    Write(module, launch);
    Report("sub-game " + module + " " + launch.version + " failed to start (" + std::to_string(launch.failures) +
           " in a row): " + launch.reason);
  }
  // 2. Only the installed version, and only after enough failures, is rolled back.
  if (launch.version != installedVersion || launch.state != "failed" || launch.failures < kFailuresBeforeRollback) {
    return false;
  }
  const std::string what = "sub-game " + module + " " + installedVersion;
  if (installedVersion == launch.good) {
    Report(what + " has started on this device before; it is not rolled back (" + launch.reason + ")");
    return false;
  }
  if (!previous.Exists()) {
    Report(what + " keeps failing to start (" + launch.reason + "); no earlier version is kept to roll back to");
    return false;
  }
  // 3. Never below the last version that started here.
  const std::string target = previous.Version().value_or("");
  // With no good version on record, whatever is kept is accepted. With good "1.2", a kept "1.1" is
  // refused, and so is a kept version that cannot be read, since target is then empty.
  if (!launch.good.empty() && target != launch.good) {
    Report(what + " keeps failing to start (" + launch.reason + "); it is not rolled back, since the version kept, " +
           target + ", is not the last one that started here, " + launch.good);
    return false;
  }
  // 4. Marked bad first, so that a rollback cut short is never fetched again either.
  if (std::find(launch.bad.begin(), launch.bad.end(), installedVersion) == launch.bad.end()) {
    launch.bad.push_back(installedVersion);
    if (launch.bad.size() > kMaxBadVersions) launch.bad.erase(launch.bad.begin());
  }
  Write(module, launch);
  if (!previous.Restore(installedVersion)) {
    Report("rollback of " + what + " to " + target + " failed; the next entry tries again");
    return false;
  }
  Report(what + " failed to start " + std::to_string(launch.failures) + " times in a row; rolled back to " + target +
         ". Last failure: " + launch.reason);
  launch.version.clear();
  launch.state.clear();
  launch.failures = 0;
  Write(module, launch);
  return true;
}

void SubgameLaunches::Starting(const std::string& module, const std::string& version) {
  SubgameLaunch launch = Read(module);
  // A repeat of the same version keeps its count, so failures add up over entries; another version
  // starts from 0.
  if (launch.version != version) {
    launch.version = version;
    launch.failures = 0;
    launch.reason.clear();
  }
  launch.state = "starting";
  Write(module, launch);
}

void SubgameLaunches::Started(const std::string& module, const std::string& version) {
  SubgameLaunch launch = Read(module);
  launch.version = version;
  launch.state = "started";
  launch.failures = 0;
  launch.reason.clear();
  launch.good = version;
  // The good version is stored before the keep is dropped: if the process ends in between, the
  // keep is left over, but CheckBeforeEntry still refuses to roll back the good version.
  Write(module, launch);
  Keep(module).Drop();
}

void SubgameLaunches::Failed(const std::string& module, const std::string& version, const std::string& reason) {
  SubgameLaunch launch = Read(module);
  // Compared before version is overwritten below, or a new version would inherit the old one's
  // failures.
  if (launch.version != version) launch.failures = 0;
  launch.version = version;
  launch.state = "failed";
  launch.failures += 1;
  launch.reason = reason;
  Write(module, launch);
  Report("sub-game " + module + " " + version + " failed to start (" + std::to_string(launch.failures) +
         " in a row): " + reason);
}

bool SubgameLaunches::IsBad(const std::string& module, const std::string& version) {
  const SubgameLaunch launch = Read(module);
  return std::find(launch.bad.begin(), launch.bad.end(), version) != launch.bad.end();
}

bool SubgameLaunches::HasStarted(const std::string& module, const std::string& version) {
  // The empty test matters because good is empty until a version has started. Only the last good
  // version is compared, so an earlier one gives false.
  return !version.empty() && Read(module).good == version;
}

}  // namespace quill
