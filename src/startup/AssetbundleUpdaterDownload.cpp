// The resource update: the host manifest, the size list, the downloads and the switch-over. The
// manifest, the files and the switch-over go through ModuleDownload, as every sub-game's do.
#include <algorithm>
#include <utility>

#include "assetbundles/AssetBundleManager.h"
#include "assetbundles/AssetBundleUtility.h"
#include "assetbundles/ServiceLimits.h"
#include "endpoints/URLSetting.h"
#include "foundation/BackgroundWriterRecords.h"
#include "foundation/GameUtility.h"
#include "foundation/Logger.h"
#include "luahost/LuaManager.h"
#include "platform/BuildSettings.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Timeline.h"
#include "startup/AssetbundleUpdater.h"
#include "startup/BuildUtils.h"
#include "startup/ContentLaunches.h"
#include "startup/LaunchEvents.h"
#include "startup/UINetworkTip.h"
#include "startup/UpdateLists.h"

namespace quill {

using platform::Routine;

namespace {

void UpdateEvent(int32_t code, const std::string& resVersion, std::optional<double> lastTime = {}) {
  LaunchEventProperties properties{{"Code", code}, {"ResVersion", resVersion}};
  if (lastTime) properties["LastTime"] = *lastTime;
  ReportLaunchEvent("AppUpdate_Result", properties);
}

// The network dialog, showing `reason` (its own text for a network fault), and the answer. What
// was asked for ahead may be out of date once it is answered: it goes.
Routine ShowNetworkTipAndWait(std::string reason) {
  AssetbundleUpdater::DropUpdateFilesAhead();
  UINetworkTip::Instance().Show();
  UINetworkTip::Instance().ShowReason(reason);
  co_await UINetworkTip::Instance().WaitForResponse();
}

// The same for a request that may have been refused before it started (null): then `path` is what
// was asked for, relative to the resource root.
std::string Describe(const char* what, ResourceWebRequester* r, const std::string& path,
                     const std::string& problem) {
  const std::string name = r != nullptr ? r->assetbundleName() : path;
  const std::string url = r != nullptr ? r->url() : URLSetting::SERVER_RESOURCE_URL.value_or("") + path;
  return std::string(what) + name + "\n from url : " + url + "\n err : " + problem;
}

}  // namespace

void AssetbundleUpdater::BindDownload() {
  download.Bind({&needDownloadList, &downloadingRequest, &isDownloading, &hasError, &totalDownloadCount,
                 &finishedDownloadCount});
  // Every module's download (this one and the sub-games') asks through the network dialog.
  ModuleDownload::SetNetworkPrompt(ShowNetworkTipAndWait);
}

Routine AssetbundleUpdater::CheckGameUpdate(bool isInternal) {
  // 1-2. What changed, without absent names. Without a host manifest (an internal build that went
  //      on without one) nothing changes: no switch-over, no new stamp. A new version nearly always
  //      changes something, so its size list comes along with the host manifest.
  //      What was asked for before a failed try may be out of date after the prompt.
  if (serverResVersion != clientResVersion) RequestSizeListAhead();
  const int failures = download.HostManifestFailures();
  co_await CheckIfNeededUpdate(isInternal);
  if (download.HostManifestFailures() != failures) DropSizeListAhead();
  platform::MarkTimeline("update: manifests compared, " + std::to_string(needDownloadList.size()) + " to fetch");
  if (!hostManifest->assetbundleManifest()) {
    DropSizeListAhead();
    platform::LogWarning("resource update skipped: no host manifest for " + serverResVersion);
    // The game starts on what the device has (content built for another shell, or an internal
    // build that went on without the manifest), and is told so.
    platform::LogWarning("staying on resource version " + clientResVersion);
    serverResVersion = clientResVersion;
    co_return;
  }
  std::erase_if(needDownloadList, [](const std::string& name) { return name.empty(); });
  // 3. Nothing to fetch: only the switch-over.
  if (needDownloadList.empty()) {
    DropSizeListAhead();
    co_await UpdateFinish();
    co_return;
  }
  // What an interrupted update already staged, and the host manifest still lists as it is, is not
  // fetched again. The files are hashed on the writer threads, so the launch screen keeps moving.
  int staged = 0;
  co_await download.Resume(hostManifest.get(), &staged);
  platform::MarkTimeline("update: staged files checked");
  // 4-6. Sizes, the start event, the bar at 0.
  co_await GetDownloadAssetBundlesSize();
  platform::MarkTimeline("update: size list read");
  UpdateEvent(0, clientResVersionOld);
  SetProgress(0);
  if (slider) slider->Object().SetActive(true);
  totalDownloadCount = static_cast<int32_t>(needDownloadList.size()) + staged;
  finishedDownloadCount = staged;
  const double start = GetEngine().GetTime().unscaledTime;
  // 7-8. The downloads.
  co_await StartUpdate();
  platform::MarkTimeline("update: downloads stored");
  platform::Log("Update use " + std::to_string(GetEngine().GetTime().unscaledTime - start) + " s");
  UpdateEvent(1, clientResVersionOld);
  SetProgress(1);
  // 9-10. The switch-over.
  co_await UpdateFinish();
  const double used = GetEngine().GetTime().unscaledTime - start;
  platform::Log("UpdateFinish use " + std::to_string(used) + " s");
  UpdateEvent(2, clientResVersionOld, used);
  // 11-12. The optional notice.
  if (!URLSetting::NOTICE_URL || URLSetting::NOTICE_URL->empty()) co_return;
  const std::string url = *URLSetting::NOTICE_URL + "?v" + std::to_string(static_cast<int64_t>(timeStamp));
  ResourceWebRequester* notice = AssetBundleManager::Instance().DownloadWebResourceAsync(url);
  if (notice == nullptr) co_return;
  co_await *notice->SetMaxBodyBytes(kMaxServiceListBytes);
  const std::string noticePath =
      AssetBundleUtility::GetPersistentDataPath(BuildUtils::UpdateNoticeFileName).value_or("");
  if (!notice->error() && !noticePath.empty()) {
    // On a writer thread, ahead of the game start's launch record (DurableRecords keeps their order).
    DurableRecords::Write(noticePath, std::string(notice->text()));
  }
  notice->Dispose();
}

Routine AssetbundleUpdater::CheckIfNeededUpdate(bool isInternal) {
  localManifest = AssetBundleManager::Instance().GetManifest("Hall");
  hostManifest = std::make_shared<Manifest>("Hall");
  co_await DownloadHostManifest(DownloadPrefix() + hostManifest->ModuleName() + "_AB", isInternal);
  // Worked out with the decode, on the writer: localManifest's CompareTo with the host manifest.
  needDownloadList = download.HostChanges();
}

Routine AssetbundleUpdater::DownloadHostManifest(std::string downloadManifestUrl, bool isInternal) {
  // 1-4. Trusted and the one the server list announced, or the dialog and again (an internal build
  //      goes on without after one failure).
  // (Arguments built inside a co_await expression are named first: GCC 12 destroys such
  // temporaries twice.)
  download.SetPrefix(DownloadPrefix());
  const ContentTrust::HostManifestWanted wanted{hostManifest->ModuleName(), serverResVersion, clientResVersion,
                                                clientAppVersion};
  co_await download.FetchHostManifest(std::move(downloadManifestUrl), wanted, hostManifest.get(), isInternal);
}

void AssetbundleUpdater::RequestSizeListAhead() {
  DropSizeListAhead();
  AssetBundleManager& manager = AssetBundleManager::Instance();
  const std::string path = DownloadPrefix() + BuildUtils::AssetBundlesSizeFileName;
  sizeListAhead = manager.TakeFileAhead(path);
  if (sizeListAhead == nullptr && (sizeListAhead = manager.DownloadAssetFileAsync(path)) != nullptr) {
    sizeListAhead->SetMaxBodyBytes(kMaxServiceListBytes);
  }
}

void AssetbundleUpdater::DropSizeListAhead() {
  if (sizeListAhead != nullptr) sizeListAhead->Dispose();
  sizeListAhead = nullptr;
}

Routine AssetbundleUpdater::GetDownloadAssetBundlesSize() {
  const std::string path = DownloadPrefix() + BuildUtils::AssetBundlesSizeFileName;
  for (;;) {
    // 1. The size list (asked for now, or taken from what was asked for ahead), then the
    //    signature of what it brought when the build wants signed lists.
    AssetBundleManager& manager = AssetBundleManager::Instance();
    ResourceWebRequester* request = std::exchange(sizeListAhead, nullptr);
    if (request == nullptr) request = manager.TakeFileAhead(path);
    if (request == nullptr && (request = manager.DownloadAssetFileAsync(path)) != nullptr) {
      request->SetMaxBodyBytes(kMaxServiceListBytes);
    }
    std::string problem = "the request was refused";
    std::string reason;  // a refusal, in plain words
    ContentTrust::ServiceSignature signature;
    if (request != nullptr) {
      co_await *request;
      problem = request->error().value_or("");
      reason = ServiceFileReason("size list", kMaxServiceListBytes, problem);
      if (problem.empty()) {
        const std::string url = request->url();
        co_await FetchSignature(url, request->bytes(), &signature, &problem);
      }
      if (problem.empty() && !ContentTrust(platform::BuildSettings::Current())
                                  .AcceptServiceFile("Android/" + path, request->bytes(), signature, &reason)) {
        problem = "refused: " + reason;
      }
    }
    // 2. Failure: the error, the next update root or the dialog, and again.
    if (!problem.empty()) {
      const std::string record = Describe("Download assetbundls_size :  ", request, path, problem);
      if (request != nullptr) request->Dispose();
      UpdateFailures::Report({record, reason});
      co_await ModuleDownload::NextRootOrAsk(reason);
      continue;
    }
    UpdateFailures::Succeeded();
    // 3-5. The sizes of what will be fetched, summed in 64 bits.
    const auto sizes = ReadSizeList(request->text());
    request->Dispose();
    downloadSize = 0;
    for (const std::string& name : needDownloadList) {
      // A bundle that comes as a patch costs the patch.
      if (auto patch = download.PatchSize(hostManifest.get(), name)) {
        downloadSize += static_cast<int64_t>(*patch);
        continue;
      }
      auto it = sizes.find(name);
      if (it == sizes.end()) {
        Logger::LogError("no assetbundle size info : " + name);
        continue;
      }
      downloadSize += it->second;
    }
    co_return;
  }
}

Routine AssetbundleUpdater::StartUpdate() {
  // 1-3. Passes until every bundle is staged; the per-frame update does the work, the dialog comes
  //      between passes. The counters go on where they were.
  download.SetPrefix(DownloadPrefix());
  co_await download.RunPasses(hostManifest);
}

void AssetbundleUpdater::OnFrame() {
  if (!isDownloading) return;
  download.Step();
  // The bar: a bundle on its way to disk counts as fetched.
  SetProgress(download.Progress());
}

Routine AssetbundleUpdater::UpdateFinish() {
  // The stamp of this start's version is on disk before the new one can be.
  co_await ResStampWritten();
  // 1-2. The new stamp and manifest, after every bundle is on disk: the staged bundles, then the
  //      manifest, then the stamp move into place. A failed move keeps the old stamp; the network
  //      dialog's answer tries again.
  const std::span<const uint8_t> manifestBytes =
      hostManifest ? std::span<const uint8_t>(hostManifest->manifestBytes) : std::span<const uint8_t>();
  // The running version stays aside until the new one has started, when it has started itself.
  if (ContentLaunches::HasStarted(clientResVersion)) download.KeepRunningAside(clientResVersion);
  co_await download.Commit(manifestBytes, serverResVersion);
  platform::MarkTimeline("update: switched over");
  clientResVersion = serverResVersion;
  // 3. The bundle manager starts over on the new content.
  AssetBundleManager& manager = AssetBundleManager::Instance();
  co_await manager.Cleanup();
  co_await manager.Initialize();
  platform::MarkTimeline("update: bundle manager restarted");
  // 4. The Hall scripts.
  const std::string luaBundle = LuaManager::GetAssetBundleName("Hall");
  manager.SetAssetBundleResident(luaBundle, true);
  BaseAssetBundleAsyncLoader* loader = manager.LoadAssetBundleAsync(luaBundle);
  co_await *loader;
  loader->Dispose();
  // 5. A fresh Lua environment.
  LuaManager::Instance().Restart();
  LuaManager::Instance().StartHotfix(false);
  platform::MarkTimeline("update: Lua restarted");
}

}  // namespace quill
