// The update check: local versions, the server list and the decision.
#include "startup/AssetbundleUpdater.h"

#include <chrono>

#include "assetbundles/AssetBundleManager.h"
#include "assetbundles/AssetBundleUtility.h"
#include "channel/ChannelManager.h"
#include "foundation/GameUtility.h"
#include "foundation/Logger.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "startup/BuildUtils.h"
#include "startup/LaunchEvents.h"
#include "startup/PackagedFile.h"
#include "startup/UIDownloadTip.h"
#include "startup/UINetworkTip.h"
#include "startup/URLSetting.h"
#include "startup/UpdateFailures.h"
#include "startup/UpdateLists.h"

namespace quill {

using platform::Routine;

void AssetbundleUpdater::OnCreate() {
  platform::SceneObject& root = Object();
  if (platform::SceneObject* bar = root.FindChild("ContentRoot/SliderBar")) {
    slider = bar->GetComponent<platform::SliderWidget>();
  }
  if (slider) {
    slider->Object().SetActive(true);
    slider->SetValue(0);
  }
  for (int i = 0; i < 3; ++i) {
    platform::SceneObject* dot = root.FindChild("ContentRoot/UpdateImg/UpdateD" + std::to_string(i));
    points.emplace_back(dot != nullptr ? dot->GetComponent<platform::PictureWidget>() : nullptr);
    ShowPoint(i, false);
  }
}

void AssetbundleUpdater::OnStart() {
  resVersionPath = AssetBundleUtility::GetPersistentDataPath(std::string(BuildUtils::ManifestBundleName) +
                                                             "/" + BuildUtils::ResVersionFileName)
                       .value_or("");
  timeStamp = static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count());
}

void AssetbundleUpdater::StartCheckUpdate() {
  StartRoutine(CheckUpdateOrDownloadGame());
  StartRoutine(AniTimer());
}

Routine AssetbundleUpdater::CheckUpdateOrDownloadGame() {
  // 1. The local versions.
  co_await InitLocalVersion();
  // 2. An internal build checks its resources every time.
  const bool isInternal = GameChannel::ChannelManager::Instance().IsInternalVersion();
  // 3. The server offers what we have unless its list says otherwise.
  serverAppVersion = clientAppVersion;
  serverResVersion = clientResVersion;
  // 4. The server list.
  co_await GetUrlListAndCheckUpdate(isInternal);
  // 5. A new package, new resources, or the game at once.
  if (needDownloadGame && URLSetting::APP_DOWNLOAD_URL && !URLSetting::APP_DOWNLOAD_URL->empty()) {
    UIDownloadTip::Instance().Show(1);
    co_await UIDownloadTip::Instance().WaitForResponse();
  } else if (needUpdateGame) {
    co_await CheckGameUpdate(isInternal);
    co_await StartGame();
  } else {
    co_await StartGame();
  }
}

Routine AssetbundleUpdater::InitLocalVersion() {
  // 1. The version the launch read from the package.
  clientAppVersion = GameChannel::ChannelManager::Instance().appVersion.value_or("");
  // 2. The packaged resource stamp.
  const std::string stamp = std::string(BuildUtils::ManifestBundleName) + "/" + BuildUtils::ResVersionFileName;
  std::string packaged;
  co_await ReadPackagedText(stamp, &packaged);
  // 3. The persistent stamp wins when it holds text.
  const std::string persistent = GameUtility::SafeReadAllText(resVersionPath).value_or("");
  clientResVersion = persistent.empty() ? packaged : persistent;
  // 4. Remember it, and write it back.
  clientResVersionOld = clientResVersion;
  if (!GameUtility::SafeWriteAllText(resVersionPath, clientResVersion)) {
    // The launch goes on with what it has; an update could not be stored either.
    UpdateFailures::Report({"cannot write the resource stamp " + resVersionPath,
                            "the persistent folder cannot be written, so no update can be stored"});
  }
}

Routine AssetbundleUpdater::GetUrlListAndCheckUpdate(bool isInternal) {
  co_await OutnetGetUrlList();
  ReportLaunchEvent("AppStart_Result", {{"Step", int32_t{3}}});
  needDownloadGame = BuildUtils::CheckIsNewVersion(clientAppVersion, serverAppVersion);
  needUpdateGame = isInternal || clientResVersion != serverResVersion;
}

Routine AssetbundleUpdater::OutnetGetUrlList() {
  for (;;) {
    // 1-2. The list's address, and the resource root before anything can fail.
    const std::string url =
        URLSetting::START_UP_URL() + "version/version_android_" + clientAppVersion + ".json";
    URLSetting::SERVER_RESOURCE_URL = URLSetting::START_UP_URL() + "Android/";
    // 3. The request.
    ResourceWebRequester* request = AssetBundleManager::Instance().DownloadWebResourceAsync(url);
    std::string problem = "the request was refused";
    std::string reason;  // a cause other than the network, in plain words
    if (request != nullptr) {
      co_await *request;
      // 4-6. A readable list is applied.
      if (request->error()) {
        problem = *request->error();
      } else if (request->bytes().empty()) {
        problem = "the answer is empty";
        reason = "the update service's server list is empty";
      } else if (auto list = ParseServerList(request->text())) {
        ServerVersions versions{serverAppVersion, serverResVersion};
        ApplyServerList(*list, versions);
        serverAppVersion = versions.appVersion;
        serverResVersion = versions.resVersion;
        AssetBundleManager::Instance().ParseSubgameResVersion(*list);
        UpdateFailures::Succeeded();
        // 7. Done.
        request->Dispose();
        co_return;
      } else {
        problem = "the answer is no JSON object";
        reason = "the update service's server list cannot be read";
      }
    }
    // The console and the error report hear why at once; the dialog tells the player.
    UpdateFailures::Report({"server list " + url + ": " + problem, reason});
    // 8. The network dialog, then the whole request again.
    UINetworkTip::Instance().Show();
    UINetworkTip::Instance().ShowReason(reason);
    co_await UINetworkTip::Instance().WaitForResponse();
    if (request != nullptr) request->Dispose();
  }
}

}  // namespace quill
