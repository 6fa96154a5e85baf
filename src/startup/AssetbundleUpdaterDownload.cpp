// The resource update: the host manifest, the size list, the downloads and the switch-over.
#include <algorithm>
#include <cstring>

#include "assetbundles/AssetBundleManager.h"
#include "assetbundles/AssetBundleUtility.h"
#include "foundation/GameUtility.h"
#include "foundation/Logger.h"
#include "luahost/LuaManager.h"
#include "platform/BuildSettings.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "startup/AssetbundleUpdater.h"
#include "startup/BuildUtils.h"
#include "startup/ContentLaunches.h"
#include "startup/LaunchEvents.h"
#include "startup/UINetworkTip.h"
#include "startup/URLSetting.h"
#include "startup/UpdateFailures.h"
#include "startup/UpdateLists.h"

namespace quill {

using platform::Routine;

namespace {

void UpdateEvent(int32_t code, const std::string& resVersion, std::optional<double> lastTime = {}) {
  LaunchEventProperties properties{{"Code", code}, {"ResVersion", resVersion}};
  if (lastTime) properties["LastTime"] = *lastTime;
  ReportLaunchEvent("AppUpdate_Result", properties);
}

// The network dialog, showing `reason` (its own text for a network fault), and the answer.
Routine ShowNetworkTipAndWait(std::string reason) {
  UINetworkTip::Instance().Show();
  UINetworkTip::Instance().ShowReason(reason);
  co_await UINetworkTip::Instance().WaitForResponse();
}

// Why a bundle the writer refused or could not store did not arrive, in plain words.
std::string StoreFailureReason(const std::string& bundleName, const std::string& error) {
  for (const char* check : {"size ", "SHA-256", "the bundle is not in"}) {
    if (error.starts_with(check)) {
      return bundleName + " from the update service does not match its host manifest (" + error + ")";
    }
  }
  if (error.find(std::strerror(ENOSPC)) != std::string::npos) {
    return "no space left on the device while storing " + bundleName;
  }
  return "cannot store " + bundleName + " in the persistent folder (" + error + ")";
}

std::string Describe(const char* what, const std::string& name, const std::string& url,
                     const std::string& error) {
  return std::string(what) + name + "\n from url : " + url + "\n err : " + error;
}

std::string Describe(const char* what, ResourceWebRequester& r) {
  return Describe(what, r.assetbundleName(), r.url(), r.error().value_or(""));
}

// The same for a request that may have been refused before it started (null): then `path` is what
// was asked for, relative to the resource root.
std::string Describe(const char* what, ResourceWebRequester* r, const std::string& path,
                     const std::string& problem) {
  if (r != nullptr) return Describe(what, r->assetbundleName(), r->url(), problem);
  return Describe(what, path, URLSetting::SERVER_RESOURCE_URL.value_or("") + path, problem);
}

}  // namespace

Routine AssetbundleUpdater::CheckGameUpdate(bool isInternal) {
  // 1-2. What changed, without absent names. Without a host manifest (an internal build that went
  //      on without one) nothing changes: no switch-over, no new stamp.
  co_await CheckIfNeededUpdate(isInternal);
  if (!hostManifest->assetbundleManifest()) {
    platform::LogWarning("resource update skipped: no host manifest for " + serverResVersion);
    co_return;
  }
  std::erase_if(needDownloadList, [](const std::string& name) { return name.empty(); });
  // 3. Nothing to fetch: only the switch-over.
  if (needDownloadList.empty()) {
    co_await UpdateFinish();
    co_return;
  }
  // What an interrupted update already staged, and the host manifest still lists as it is, is not
  // fetched again.
  // The files are hashed on the writer threads, so the launch screen keeps moving meanwhile.
  co_await staging.Recover(Writer());
  int staged = 0;
  co_await staging.KeepVerified(hostManifest.get(), needDownloadList, Writer(), &staged);
  // 4-6. Sizes, the start event, the bar at 0.
  co_await GetDownloadAssetBundlesSize();
  UpdateEvent(0, clientResVersionOld);
  SetProgress(0);
  if (slider) slider->Object().SetActive(true);
  totalDownloadCount = static_cast<int32_t>(needDownloadList.size()) + staged;
  finishedDownloadCount = staged;
  const double start = GetEngine().GetTime().unscaledTime;
  // 7-8. The downloads.
  co_await StartUpdate();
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
  co_await *notice;
  if (!notice->error()) {
    GameUtility::SafeWriteAllText(
        AssetBundleUtility::GetPersistentDataPath(BuildUtils::UpdateNoticeFileName).value_or(""),
        notice->text());
  }
  notice->Dispose();
}

Routine AssetbundleUpdater::CheckIfNeededUpdate(bool isInternal) {
  localManifest = AssetBundleManager::Instance().GetManifest("Hall");
  hostManifest = std::make_shared<Manifest>("Hall");
  co_await DownloadHostManifest(DownloadPrefix() + hostManifest->ModuleName() + "_AB", isInternal);
  needDownloadList =
      localManifest ? localManifest->CompareTo(hostManifest.get()) : hostManifest->CompareTo(nullptr);
}

Routine AssetbundleUpdater::DownloadHostManifest(std::string downloadManifestUrl, bool isInternal) {
  for (;;) {
    // 1. The host manifest bundle.
    ResourceWebRequester* request =
        AssetBundleManager::Instance().DownloadAssetBundleAsync(downloadManifestUrl);
    std::string problem = "the request was refused";
    std::string reason;  // a refusal, in plain words
    if (request != nullptr) {
      co_await *request;
      problem = request->error().value_or("");
      // 2. A manifest that is trusted and the one the server list announced is kept with its raw
      //    bytes; its signature is checked before it is decoded.
      const ContentTrust::HostManifestWanted wanted{hostManifest->ModuleName(), serverResVersion,
                                                    clientResVersion};
      if (problem.empty()) {
        if (auto trusted = ContentTrust(platform::BuildSettings::Current())
                               .OpenHostManifest(request->bytes(), wanted, &reason)) {
          hostManifest->manifest = std::move(trusted);
          auto bytes = request->bytes();
          hostManifest->SaveBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()));
          request->Dispose();
          UpdateFailures::Succeeded();
          co_return;
        }
        problem = "refused: " + reason;
      }
    }
    // 3. The error at once, then the network dialog.
    const std::string record = Describe("Download host manifest :  ", request, downloadManifestUrl, problem);
    if (request != nullptr) request->Dispose();
    UpdateFailures::Report({record, reason});
    co_await ShowNetworkTipAndWait(reason);
    // 4. An internal build goes on without; an external one tries again.
    if (isInternal) co_return;
  }
}

Routine AssetbundleUpdater::GetDownloadAssetBundlesSize() {
  const std::string path = DownloadPrefix() + BuildUtils::AssetBundlesSizeFileName;
  for (;;) {
    // 1. The size list, and its signature when the build wants signed lists.
    ResourceWebRequester* request = AssetBundleManager::Instance().DownloadAssetFileAsync(path);
    std::string problem = "the request was refused";
    std::string reason;  // a refusal, in plain words
    std::optional<std::string> signature;
    if (request != nullptr) {
      co_await *request;
      problem = request->error().value_or("");
      if (problem.empty()) co_await FetchSignature(request->url(), &signature, &problem);
      const std::optional<std::string_view> signatureText =
          signature ? std::optional<std::string_view>(*signature) : std::nullopt;
      if (problem.empty() && !ContentTrust(platform::BuildSettings::Current())
                                  .AcceptServiceFile("Android/" + path, request->bytes(), signatureText, &reason)) {
        problem = "refused: " + reason;
      }
    }
    // 2. Failure: the dialog, the error, and again.
    if (!problem.empty()) {
      const std::string record = Describe("Download assetbundls_size :  ", request, path, problem);
      if (request != nullptr) request->Dispose();
      UpdateFailures::Report({record, reason});
      co_await ShowNetworkTipAndWait(reason);
      continue;
    }
    UpdateFailures::Succeeded();
    // 3-5. The sizes of what will be fetched, summed in 64 bits.
    const auto sizes = ReadSizeList(request->text());
    request->Dispose();
    downloadSize = 0;
    for (const std::string& name : needDownloadList) {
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
  for (;;) {
    // 1-2. One pass: the per-frame update downloads until nothing is in flight.
    downloadingRequest.clear();
    isDownloading = true;
    hasError = false;
    passReason.clear();
    co_await platform::WaitUntil{[this] { return !isDownloading; }};
    // 3. Something failed: the dialog, then a pass over what is left.
    if (needDownloadList.empty()) co_return;
    co_await ShowNetworkTipAndWait(passReason);  // each failure was told when it happened
  }
}

std::string AssetbundleUpdater::BundleNameOf(const std::string& requestName) {
  // "Hall/<version>/ui/login.bundle" -> "ui/login.bundle".
  size_t cut = requestName.find('/');
  if (cut != std::string::npos) cut = requestName.find('/', cut + 1);
  return cut == std::string::npos ? requestName : requestName.substr(cut + 1);
}

void AssetbundleUpdater::OnFrame() {
  if (isDownloading) UpdateDownloads();
}

void AssetbundleUpdater::UpdateDownloads() {
  // 1. Finished downloads go to the writer, failed ones back on the list.
  CollectDownloads();
  // 2. Bundles the writer has checked and stored count as finished; refused ones go back.
  CollectStored();
  // 3. New downloads, last name first, while no pass has failed.
  StartDownloads();
  // 4. Nothing downloading or being stored: the pass is over.
  if (downloadingRequest.empty() && storing.empty()) isDownloading = false;
  // 5. The bar: a bundle on its way to disk counts as fetched.
  const float part = 1.0f / static_cast<float>(std::max(totalDownloadCount, 1));
  float progress = part * static_cast<float>(finishedDownloadCount + storing.size());
  for (ResourceWebRequester* request : downloadingRequest) progress += part * request->Progress();
  SetProgress(progress);
}

void AssetbundleUpdater::CollectDownloads() {
  for (size_t i = downloadingRequest.size(); i-- > 0;) {
    ResourceWebRequester* request = downloadingRequest[i];
    if (!request->IsDone()) continue;
    const std::string bundleName = BundleNameOf(request->assetbundleName());
    if (request->error()) {
      DownloadFailed(bundleName, {Describe("Error when downloading file : ", *request), ""});
    } else {
      Store(bundleName, *request);
    }
    downloadingRequest.erase(downloadingRequest.begin() + static_cast<std::ptrdiff_t>(i));
    request->Dispose();
  }
}

void AssetbundleUpdater::Store(const std::string& bundleName, ResourceWebRequester& request) {
  const std::string path = staging.BundlePath(bundleName);
  std::string bytes = request.TakeBytes();
  const size_t size = bytes.size();
  storingBytes += size;
  storing.push_back({bundleName, request.assetbundleName(), request.url(), size,
                     Writer().Submit({path, std::move(bytes),
                                     ContentTrust::BundleCheck(hostManifest.get(), bundleName)})});
}

BackgroundWriter& AssetbundleUpdater::Writer() {
  // Flushes to disk scale with how many run at once, so the writer has twice the download slots.
  if (!writer) writer = std::make_unique<BackgroundWriter>(2 * static_cast<size_t>(MAX_DOWNLOAD_NUM));
  return *writer;
}

void AssetbundleUpdater::CollectStored() {
  std::erase_if(storing, [this](const Storing& stored) {
    if (!stored.ticket->IsDone()) return false;
    storingBytes -= stored.size;
    if (stored.ticket->Error().empty()) {
      ++finishedDownloadCount;
      UpdateFailures::Succeeded();
    } else {
      DownloadFailed(stored.bundleName,
                     {Describe("Error when downloading file : ", stored.requestName, stored.url,
                               stored.ticket->Error()),
                      StoreFailureReason(stored.bundleName, stored.ticket->Error())});
    }
    return true;
  });
}

void AssetbundleUpdater::StartDownloads() {
  if (hasError) {
    WithdrawWaiting();
    return;
  }
  // More are handed over than run: the bundle manager's lane keeps five on the wire and starts
  // the next the moment one ends, between frames.
  const auto ahead = std::max(static_cast<size_t>(MAX_DOWNLOAD_NUM),
                              static_cast<size_t>(AssetBundleManager::MAX_DOWNLOAD_AHEAD_NUM));
  // While the disk lags behind, bundles waiting for it hold downloads back: no more of them than
  // are handed over, and kMaxStoringBytes (one always), which bounds the memory held.
  const auto diskKeepsUp = [&] {
    return storing.empty() || (storing.size() < ahead && storingBytes < kMaxStoringBytes);
  };
  while (downloadingRequest.size() < ahead && diskKeepsUp() && !needDownloadList.empty()) {
    const std::string name = needDownloadList.back();
    needDownloadList.pop_back();
    ResourceWebRequester* request =
        AssetBundleManager::Instance().DownloadAssetBundleAsync(DownloadPrefix() + name);
    if (request == nullptr) {
      // A refused name: back on the list, the dialog, another pass.
      DownloadFailed(name, {"the download of " + name + " was refused", ""});
      break;
    }
    downloadingRequest.push_back(request);
  }
}

void AssetbundleUpdater::WithdrawWaiting() {
  // After a failure no new download starts: requests handed over ahead that have not reached the
  // network go back on the list, the earliest handed over last, so the next pass takes it first.
  for (size_t i = downloadingRequest.size(); i-- > 0;) {
    ResourceWebRequester* request = downloadingRequest[i];
    const std::string bundleName = BundleNameOf(request->assetbundleName());
    if (!request->Withdraw()) continue;
    needDownloadList.push_back(bundleName);
    downloadingRequest.erase(downloadingRequest.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void AssetbundleUpdater::DownloadFailed(const std::string& bundleName, const UpdateFailure& failure) {
  UpdateFailures::Report(failure);
  if (!failure.reason.empty()) passReason = failure.reason;
  hasError = true;
  needDownloadList.push_back(bundleName);
}

Routine AssetbundleUpdater::UpdateFinish() {
  // 1-2. The new stamp and manifest, after every bundle is on disk: the staged bundles, then the
  //      manifest, then the stamp move into place. A failed move keeps the old stamp; the network
  //      dialog's answer tries again.
  const std::span<const uint8_t> manifestBytes =
      hostManifest ? std::span<const uint8_t>(hostManifest->manifestBytes) : std::span<const uint8_t>();
  // The running version stays aside until the new one has started, when it has started itself.
  if (ContentLaunches::HasStarted(clientResVersion)) staging.KeepRunningAside(clientResVersion);
  while (!staging.Commit(manifestBytes, serverResVersion)) {
    const std::string reason = "the update cannot be moved into place in the persistent folder";
    UpdateFailures::Report({"update switch-over to " + serverResVersion + " failed", reason});
    co_await ShowNetworkTipAndWait(reason);
  }
  clientResVersion = serverResVersion;
  // 3. The bundle manager starts over on the new content.
  AssetBundleManager& manager = AssetBundleManager::Instance();
  co_await manager.Cleanup();
  co_await manager.Initialize();
  // 4. The Hall scripts.
  const std::string luaBundle = LuaManager::GetAssetBundleName("Hall");
  manager.SetAssetBundleResident(luaBundle, true);
  BaseAssetBundleAsyncLoader* loader = manager.LoadAssetBundleAsync(luaBundle);
  co_await *loader;
  loader->Dispose();
  // 5. A fresh Lua environment.
  LuaManager::Instance().Restart();
  LuaManager::Instance().StartHotfix(false);
}

}  // namespace quill
