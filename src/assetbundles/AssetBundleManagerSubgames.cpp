// The sub-game part of the bundle manager: each module's status, and its download one module at a
// time through the machinery the lobby's update uses (ModuleDownload). The stamp and the manifest
// move into the module folder with the bundles in one marked switch-over after every file is
// staged, so an interrupted download leaves the installed module as it was.
#include <algorithm>
#include <cctype>
#include <exception>

#include "assetbundles/AssetBundleManager.h"
#include "assetbundles/AssetBundleUtility.h"
#include "assetbundles/SubgameContent.h"
#include "assetbundles/SubgameLaunches.h"
#include "endpoints/URLSetting.h"
#include "foundation/CallbackError.h"
#include "foundation/GameUtility.h"
#include "foundation/JsonText.h"
#include "foundation/Logger.h"
#include "platform/Log.h"

namespace quill {

using platform::Routine;

namespace {

// On the console and in the error report at once.
void Report(const std::string& text) {
  platform::LogWarning(text);
  Logger::LogError(text);
}

// A script's callback that fails is logged; the download goes on.
template <class Callback, class... Args>
void Notify(const char* what, const std::string& moduleName, const Callback& callback, const Args&... args) {
  if (!callback) return;
  try {
    callback(args...);
  } catch (const std::exception& error) {
    Logger::LogError("{0} callback of {1} failed: {2}", what, moduleName, DescribeCallbackError(error));
  }
}

// A version text that can stand as one component of a download path.
bool IsSafeVersion(const std::string& version) {
  return !version.empty() && version != "." && version.find('/') == std::string::npos &&
         GameUtility::IsSafeRelativePath(version);
}

bool IsLobbyName(std::string_view name) {
  constexpr std::string_view kLobby = "hall";
  return name.size() == kLobby.size() &&
         std::equal(name.begin(), name.end(), kLobby.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

// A name as it appears in a log line: a long one is cut, with its length said.
std::string Shown(const std::string& name) {
  if (name.size() <= AssetBundleManager::MAX_MODULE_NAME_LENGTH) return "\"" + name + "\"";
  return "\"" + name.substr(0, AssetBundleManager::MAX_MODULE_NAME_LENGTH) + "...\" (" +
         std::to_string(name.size()) + " bytes)";
}

std::string StampPath(const std::string& moduleName) {
  return moduleName + "_AB/" + UpdateStaging::kResVersionFileName;
}

}  // namespace

bool AssetBundleManager::IsPlainModuleName(std::string_view name) {
  return !name.empty() && name.size() <= MAX_MODULE_NAME_LENGTH && name != "." && !IsLobbyName(name) &&
         name.find('/') == std::string_view::npos && GameUtility::IsSafeRelativePath(name);
}

void AssetBundleManager::ParseSubgameResVersion(const nlohmann::json& urlList) {
  if (!urlList.is_object()) return;
  const auto halt = urlList.find("halt");
  subgameUpdatesHalted = halt != urlList.end() && halt->is_boolean() && halt->get<bool>();
  auto games = urlList.find("games");
  if (games == urlList.end() || !games->is_array()) return;
  // The newest list says which versions the server has.
  subgameServerResVersion.clear();
  for (const auto& game : *games) {
    const auto name = JsonMemberText(game, "name");
    const auto version = JsonMemberText(game, "res_version");
    if (!name || !version || !IsPlainModuleName(*name) || !IsSafeVersion(*version)) {
      Report("server list: the sub-game entry " + game.dump() + " is left out: it needs a plain module name "
             "and a resource version that is one safe path component");
      continue;
    }
    if (!subgameServerResVersion.emplace(*name, *version).second) {
      Report("server list: sub-game " + *name + " is listed twice; its first version " +
             subgameServerResVersion[*name] + " stands");
    }
  }
}

// --- status -------------------------------------------------------------------------------------

void AssetBundleManager::GetSubgameStatus(const std::string& moduleName, StatusCallback luaFunc) {
  if (statusCallback.contains(moduleName)) {
    platform::LogWarning("GetSubgameStatus: a query for " + moduleName + " is pending; this one is ignored");
    return;
  }
  statusCallback[moduleName] = std::move(luaFunc);
  StartRoutine(GetSubgameStatusInner(moduleName));
}

Routine AssetBundleManager::ReadSubgameVersion(std::string moduleName, std::optional<std::string>* local) {
  // The persistent stamp wins; the packaged one stands in; neither: not installed.
  local->reset();
  std::string persistent =
      GameUtility::SafeReadAllText(AssetBundleUtility::GetPersistentDataPath(StampPath(moduleName)).value_or(""))
          .value_or("");
  std::string packaged;
  if (ResourceWebRequester* request = RequestAssetFileAsync(StampPath(moduleName), true)) {
    co_await *request;
    if (!request->error()) packaged = std::string(request->text());
    request->Dispose();
  }
  if (!persistent.empty()) {
    *local = std::move(persistent);
  } else if (!packaged.empty()) {
    *local = std::move(packaged);
  }
}

Routine AssetBundleManager::ReadPackagedAppVersion(std::string* appVersion) {
  // The running shell's version is the package's application stamp.
  appVersion->clear();
  if (ResourceWebRequester* request = RequestAssetFileAsync("Hall_AB/app_version.bytes", true)) {
    co_await *request;
    if (!request->error()) *appVersion = std::string(request->text());
    request->Dispose();
  }
}

Routine AssetBundleManager::GetSubgameStatusInner(std::string moduleName) {
  std::string status = kNoUpdate;
  if (moduleName == "Hall") {
    // The lobby answers from its stamps as any module does; its updates are the launch's.
    std::optional<std::string> local;
    co_await ReadSubgameVersion(moduleName, &local);
    if (!local) status = kNoVersion;
  } else if (!IsPlainModuleName(moduleName)) {
    Report("GetSubgameStatus: " + Shown(moduleName) + " is no sub-game module name");
    status = kNoVersion;
  } else {
    // A switch-over an earlier run left marked is finished first (unless the module is being
    // downloaded now, which does it itself), so the stamp read is the module's whole truth.
    const bool queued = std::find(waitingSubgames.begin(), waitingSubgames.end(), moduleName) != waitingSubgames.end();
    const bool downloading = queued || (isProcessingSubgame && curDownloadModuleName == moduleName);
    if (!downloading) {
      ModuleDownload recovery(moduleName, &MAX_DOWNLOAD_NUM);
      if (recovery.Staging().IsMarked()) co_await recovery.Recover();
    }
    // The installed version is what the installed manifest names; a stamp that disagrees is
    // repaired first.
    SubgameContent content(moduleName);
    co_await content.Read();
    if (!downloading) content.RepairStamp();
    // 1-3. The local version.
    std::optional<std::string> local;
    co_await ReadSubgameVersion(moduleName, &local);
    if (!local) {
      status = kNoVersion;
    } else {
      // 4-5. Against the server's. An older one on the server is no update: the download would
      //      refuse it as a replay; under a halt nothing installed moves.
      auto listed = subgameServerResVersion.find(moduleName);
      const std::string server = listed != subgameServerResVersion.end() && !listed->second.empty() &&
                                         !subgameUpdatesHalted
                                     ? listed->second
                                     : *local;
      if (server != *local && !ContentTrust::IsOlderVersion(server, *local) &&
          !SubgameLaunches::IsBad(moduleName, server)) {
        status = kNewVersion;
      }
      // A bundle of the installed version that the device no longer holds is fetched again.
      const auto missing = content.Missing();
      if (!missing.empty() && !downloading) {
        platform::Log("sub-game " + moduleName + ": " + std::to_string(missing.size()) +
                      " installed bundle(s) missing on the device; it needs a download");
        status = kNewVersion;
      }
    }
  }
  // 6. The answer.
  StatusCallback callback = std::move(statusCallback[moduleName]);
  statusCallback.erase(moduleName);
  Notify("GetSubgameStatus", moduleName, callback, status);
}

// --- entry ---------------------------------------------------------------------------------------

namespace {

std::function<void(const std::string&)>& ModuleReleasedListener() {
  static std::function<void(const std::string&)> listener;
  return listener;
}

// The same bundles with the same content.
bool SameContent(const Manifest& a, const Manifest& b) {
  if (!a.assetbundleManifest() || !b.assetbundleManifest()) return false;
  const auto& left = a.assetbundleManifest()->Entries();
  const auto& right = b.assetbundleManifest()->Entries();
  return std::equal(left.begin(), left.end(), right.begin(), right.end(), [](const auto& x, const auto& y) {
    return x.name == y.name && x.size == y.size && x.sha256 == y.sha256;
  });
}

}  // namespace

void AssetBundleManager::SetModuleReleasedListener(std::function<void(const std::string& moduleName)> listener) {
  ModuleReleasedListener() = std::move(listener);
}

Routine AssetBundleManager::PrepareSubgameEntry(std::string moduleName, std::string* failure, std::string* version) {
  failure->clear();
  version->clear();
  const bool queued = std::find(waitingSubgames.begin(), waitingSubgames.end(), moduleName) != waitingSubgames.end();
  if (queued || (isProcessingSubgame && curDownloadModuleName == moduleName)) {
    *failure = "its download has not finished";
    co_return;
  }
  // 1. A switch-over an earlier run left marked is finished first.
  ModuleDownload recovery(moduleName, &MAX_DOWNLOAD_NUM);
  if (recovery.Staging().IsMarked()) co_await recovery.Recover();
  SubgameLaunches::FinishRollback(moduleName);
  // 2. Every installed file as its manifest lists it (hashed on the writer's threads).
  SubgameContent content(moduleName);
  BackgroundWriter checker(2);
  co_await content.Check(checker, failure);
  if (!failure->empty()) co_return;
  // 3. A version whose entry keeps failing goes back to the one kept aside for it, checked again.
  if (SubgameLaunches::CheckBeforeEntry(moduleName, content.InstalledVersion())) {
    co_await content.Check(checker, failure);
    if (!failure->empty()) co_return;
  }
  *version = content.InstalledVersion();
  // 4. Installed content other than what this session set up (an update since): the old bundles,
  //    assets and scripts go before the new ones are read, so two versions never mix.
  const auto current = GetManifest(moduleName);
  const auto installed = content.Installed();
  if (current && installed && !SameContent(*current, *installed)) {
    platform::Log("sub-game " + moduleName + " changed on the device since it was set up (now " +
                  content.InstalledVersion() + "); its old bundles and scripts are released");
    ReleaseModule(moduleName);
  }
}

void AssetBundleManager::ReportEntryFailure(const std::string& reason) { entryFailure = reason; }

void AssetBundleManager::ReleaseModule(const std::string& moduleName) {
  std::vector<std::string> bundles;
  if (auto it = manifests.find(moduleName); it != manifests.end()) {
    if (it->second) bundles = it->second->GetAllAssetBundleNames();
    manifests.erase(it);
  }
  bundles.push_back(LuaBundleName(moduleName));
  for (const std::string& bundle : bundles) {
    for (const std::string& asset : assetsPathMapping->GetAllAssetNames(bundle)) assetsCaching.erase(asset);
    if (auto cached = assetbundlesCaching.find(bundle); cached != assetbundlesCaching.end()) {
      if (cached->second) cached->second->Unload(false);
      assetbundlesCaching.erase(cached);
    }
    assetbundleRefCount.erase(bundle);
    assetbundleResident.erase(bundle);
  }
  assetsPathMapping->RemoveModule(moduleName);
  if (ModuleReleasedListener()) ModuleReleasedListener()(moduleName);
}

// --- download -----------------------------------------------------------------------------------

void AssetBundleManager::DownloadSubgame(const std::string& moduleName, DownloadCallback luaFunc) {
  if (!IsPlainModuleName(moduleName)) {
    Report("DownloadSubgame: " + Shown(moduleName) + " is no sub-game module name");
    Notify("DownloadSubgame", moduleName, luaFunc, 0.0f, std::string(kError));
    return;
  }
  const bool waiting = std::find(waitingSubgames.begin(), waitingSubgames.end(), moduleName) != waitingSubgames.end();
  if (waiting || (isProcessingSubgame && curDownloadModuleName == moduleName)) {
    platform::LogWarning("DownloadSubgame: " + moduleName + " is already " +
                         (waiting ? "waiting" : "being downloaded") + "; this request is ignored");
    return;
  }
  waitingSubgames.push_back(moduleName);
  downloadCallback[moduleName] = std::move(luaFunc);
  if (!isProcessingSubgame) {
    isProcessingSubgame = true;
    StartNextSubgame();
  }
}

void AssetBundleManager::StartNextSubgame() {
  if (waitingSubgames.empty()) {
    isProcessingSubgame = false;
    curDownloadModuleName.clear();
    return;
  }
  curDownloadModuleName = waitingSubgames.front();
  waitingSubgames.pop_front();
  StartRoutine(DownloadSubgameInner());
}

std::string AssetBundleManager::DownloadPrefix() const {
  auto listed = subgameServerResVersion.find(curDownloadModuleName);
  return curDownloadModuleName + "/" + (listed != subgameServerResVersion.end() ? listed->second : "") + "/";
}

Routine AssetBundleManager::DownloadSubgameInner() {
  const std::string moduleName = curDownloadModuleName;
  if (moduleName.empty()) {
    Report("DownloadSubgameInner: no sub-game is waiting for its download (DownloadSubgame queues one)");
    co_return;
  }
  // 0. Only a module the server lists, with the resource address known, can be fetched.
  auto listed = subgameServerResVersion.find(moduleName);
  if (listed == subgameServerResVersion.end() || !URLSetting::SERVER_RESOURCE_URL ||
      URLSetting::SERVER_RESOURCE_URL->empty()) {
    Report("DownloadSubgame: " + moduleName +
           (listed == subgameServerResVersion.end() ? " has no resource version in the server list"
                                                    : " cannot be fetched before the resource address is known"));
    EndSubgameDownload(kError, 0);
    co_return;
  }
  const std::string version = listed->second;
  std::vector<std::string>& list = needDownloadList[moduleName];
  list.clear();
  subgameDownload = std::make_unique<ModuleDownload>(moduleName, &MAX_DOWNLOAD_NUM);
  subgameDownload->Bind({&list, &downloadingRequest, &isDownloading, &hasError, &totalDownloadCount,
                         &finishedDownloadCount});
  subgameDownload->SetPrefix(DownloadPrefix());
  totalDownloadCount = 0;
  finishedDownloadCount = 0;
  reportedProgress = 0;
  // A switch-over an earlier run left marked is finished (or called off) before the local state
  // is read.
  co_await subgameDownload->Recover();
  SubgameLaunches::FinishRollback(moduleName);
  SubgameContent installed(moduleName);
  co_await installed.Read();
  installed.RepairStamp();
  std::optional<std::string> local;
  co_await ReadSubgameVersion(moduleName, &local);
  // Halted: an installed module stays on what it has (one not installed yet has nothing to stay on).
  if (subgameUpdatesHalted && local && *local != version) {
    platform::Log("update halted by the update service; sub-game " + moduleName + " stays on " + *local);
    EndSubgameDownload(kFinish, 1);
    co_return;
  }
  // A version rolled back on this device is not fetched again.
  if (SubgameLaunches::IsBad(moduleName, version)) {
    Report("sub-game " + moduleName + " " + version + " failed to start on this device and was rolled back; it "
           "is not fetched again" + (local ? "; it stays on " + *local : std::string()));
    EndSubgameDownload(kFinish, 1);
    co_return;
  }
  // The version that started here is kept aside by the switch-over, for a rollback.
  if (local && SubgameLaunches::HasStarted(moduleName, *local)) subgameDownload->KeepRunningAside(*local);
  // 1-3. The server's manifest, trusted, or the network prompt and again.
  // The installed manifest on disk, not only what this session set up.
  std::shared_ptr<Manifest> localManifest = installed.Installed();
  if (!localManifest) localManifest = GetManifest(moduleName);
  subgameDownload->UseLocal(localManifest);
  hostManifest = std::make_shared<Manifest>(moduleName);
  std::string appVersion;
  co_await ReadPackagedAppVersion(&appVersion);
  const ContentTrust::HostManifestWanted wanted{moduleName, version, local.value_or(""), appVersion};
  const std::string manifestPath = DownloadPrefix() + moduleName + "_AB";
  co_await subgameDownload->FetchHostManifest(manifestPath, wanted, hostManifest.get(), false);
  if (subgameDownload->HostManifestRefused()) {
    // Built for another shell: the module stays as it is.
    EndSubgameDownload(kError, 0);
    co_return;
  }
  // 2. What to fetch: what changed against the installed module and what of it the device no
  //    longer holds, or every bundle of a module not installed. What an interrupted download staged
  //    and still fits is kept.
  list = subgameDownload->HostChanges();  // localManifest's CompareTo, worked out off the main thread
  for (const std::string& name : hostManifest->GetAllAssetBundleNames()) {
    if (installed.IsMissing(name) && std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
  }
  std::erase_if(list, [](const std::string& name) { return name.empty(); });
  int staged = 0;
  co_await subgameDownload->Resume(hostManifest.get(), &staged);
  totalDownloadCount = static_cast<int32_t>(list.size()) + staged;
  finishedDownloadCount = staged;
  co_await StartUpdate();
  co_await UpdateFinish();
}

Routine AssetBundleManager::StartUpdate() {
  // 1-3. Passes until every file is staged; the per-frame step does the work, the network prompt
  //      comes between passes.
  co_await subgameDownload->RunPasses(hostManifest);
}

void AssetBundleManager::OnProsessingSubgameDownload() {
  if (!isDownloading || !subgameDownload) return;
  subgameDownload->Step();
  // A failed file takes its part back; the reports never go down.
  reportedProgress = std::max(reportedProgress, subgameDownload->Progress());
  auto callback = downloadCallback.find(curDownloadModuleName);
  if (callback != downloadCallback.end()) {
    Notify("DownloadSubgame", curDownloadModuleName, callback->second, reportedProgress, std::string(kProgress));
  }
}

Routine AssetBundleManager::UpdateFinish() {
  // 1-2. The staged bundles, the manifest and the stamp into the module folder, in one marked
  //      switch-over.
  const std::string version = subgameServerResVersion[curDownloadModuleName];
  co_await subgameDownload->Commit(hostManifest->manifestBytes, version);
  platform::Log("sub-game " + curDownloadModuleName + " " + version + " installed");
  // 3-4. The report, and the next module.
  EndSubgameDownload(kFinish, 1);
}

void AssetBundleManager::EndSubgameDownload(const char* what, float progress) {
  const std::string moduleName = curDownloadModuleName;
  DownloadCallback callback = std::move(downloadCallback[moduleName]);
  downloadCallback.erase(moduleName);
  // None of the module's download routines runs any more: its machinery goes with its list.
  subgameDownload.reset();
  needDownloadList.erase(moduleName);
  // The module is done before its receiver hears it, so the receiver may ask for it again.
  curDownloadModuleName.clear();
  Notify("DownloadSubgame", moduleName, callback, progress, std::string(what));
  StartNextSubgame();
}

}  // namespace quill
