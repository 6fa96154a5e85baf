#pragma once
// The update checker on the launch screen: at every start it reads the local versions, fetches the
// server list, and either offers a newer application package, updates the Hall resources, or
// starts the game at once; it also animates the launch screen's dots and progress bar and, at game
// start, replaces the network dialog and removes the launch screen. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "assetbundles/Manifest.h"
#include "assetbundles/ModuleDownload.h"
#include "assetbundles/ResourceWebRequester.h"
#include "platform/Component.h"
#include "platform/Routine.h"
#include "platform/ui/PictureWidget.h"
#include "platform/ui/SliderWidget.h"
#include "startup/BuildUtils.h"

namespace quill {

class AssetbundleUpdater : public platform::Component {
 public:
  inline static int32_t MAX_DOWNLOAD_NUM = 5;
  static constexpr const char* networkTipPrefabPath = "Hall/UI/Common/Prefabs/UINetworkTip.prefab";

  // Starts the update routine and the dot animation side by side.
  void StartCheckUpdate();
  void TestHotfix() {}

  // --- the update check -----------------------------------------------------------------------
  platform::Routine CheckUpdateOrDownloadGame();
  platform::Routine InitLocalVersion();
  platform::Routine GetUrlListAndCheckUpdate(bool isInternal);
  platform::Routine OutnetGetUrlList();
  // The server list of `appVersion` ("version/version_android_<appVersion>.json" at the start-up
  // address), asked for while the launch goes on; the update check's first try takes it.
  static void RequestServerListAhead(const std::string& appVersion);
  static std::string ServerListPath(const std::string& appVersion);
  // The host manifest and the size list under `prefix` ("Hall/<version>/"), asked for ahead of the
  // update check; the check takes them (AssetBundleManager::TakeFileAhead), and what it has not
  // taken when the game starts (or the package dialog shows) goes with DropUpdateFilesAhead.
  static void RequestUpdateFilesAhead(const std::string& prefix);
  static void DropUpdateFilesAhead();
  // The detached signature of the service file at `url` that arrived as `file`, fetched only when
  // the build wants signed lists: the one named by that content (platform/bundle/DetachedSignature.h),
  // so an edge cache's older copy of the file comes with its own signature; where the service has
  // no such file (publishers before content-named signatures), "<url>.sig". What came, or that
  // the service has neither, goes into `signature`; a fetch that got no answer from the service
  // sets `problem`. `file` must stay valid until the routine ends.
  static platform::Routine FetchSignature(std::string url, std::span<const uint8_t> file,
                                          ContentTrust::ServiceSignature* signature, std::string* problem);

  // --- the resource update --------------------------------------------------------------------
  platform::Routine CheckGameUpdate(bool isInternal);
  platform::Routine CheckIfNeededUpdate(bool isInternal);
  platform::Routine DownloadHostManifest(std::string downloadManifestUrl, bool isInternal);
  platform::Routine GetDownloadAssetBundlesSize();
  platform::Routine StartUpdate();
  platform::Routine UpdateFinish();

  // --- the launch screen and the game start ---------------------------------------------------
  // The download machinery, for observers.
  const ModuleDownload& Download() const { return download; }
  ModuleDownload& Download() { return download; }
  platform::Routine AniTimer();
  platform::Routine SliderProgressAni();
  platform::Routine StartGame();
  platform::Routine RestartNetworkTipPrefab();

  // "Hall/" + serverResVersion + "/".
  std::string DownloadPrefix() const { return "Hall/" + serverResVersion + "/"; }

  void OnCreate() override;
  void OnStart() override;
  void OnFrame() override;

  std::string resVersionPath;
  double timeStamp = 0;
  std::string clientAppVersion;
  std::string serverAppVersion;
  std::string clientResVersion;
  std::string clientResVersionOld;
  std::string serverResVersion;
  bool needDownloadGame = false;
  bool needUpdateGame = false;
  bool isDownloading = false;
  bool hasError = false;
  std::shared_ptr<Manifest> localManifest;
  std::shared_ptr<Manifest> hostManifest;
  std::vector<std::string> needDownloadList;
  std::vector<ResourceWebRequester*> downloadingRequest;
  int64_t downloadSize = 0;
  int32_t totalDownloadCount = 0;
  int32_t finishedDownloadCount = 0;
  platform::Ref<platform::SliderWidget> slider;
  std::vector<platform::Ref<platform::PictureWidget>> points;
  int32_t pointTicks = 0;

 private:
  void KeepRunningVersionOverOlder();
  void BindDownload();
  void SkipBadVersion();
  static std::string DeviceId();
  // Reads the server list at `url` as soon as it comes ahead of the update check, and asks for
  // what the check will ask for next.
  static platform::Routine ReadServerListAhead(std::string url);
  // The signature of the list that came as `request` from `url`, and the host manifest and size
  // list of the version it names; once per launch.
  static void RequestWhatTheListNames(const std::string& url, const ResourceWebRequester& request);
  // The signature of the size list at `path` once it has come ahead.
  static platform::Routine SignSizeListAhead(std::string path);
  inline static std::string listReadAhead;
  // The content-named signature of `file`, which came from `url`, when the build wants signed lists.
  static void RequestSignatureAhead(const std::string& url, std::span<const uint8_t> file);
  // What was asked for ahead and may not have been taken.
  inline static std::vector<std::string> keysAhead;
  void SetProgress(float value);
  // The size list, asked for while the host manifest comes (see CheckGameUpdate) and taken by the
  // size list routine's first try, or dropped when nothing is to be fetched.
  void RequestSizeListAhead();
  void DropSizeListAhead();
  void ShowPoint(int index, bool shown);

  ResourceWebRequester* sizeListAhead = nullptr;
  // The persistent resource stamp written back at the start, on its way to disk (awaited before the
  // update goes on).
  std::shared_ptr<const BackgroundWriter::Ticket> resStampWritten;
  // The game's start on its way to the launch record, put there as the bar's last step begins.
  std::shared_ptr<const BackgroundWriter::Ticket> gameStartRecorded;
  platform::Routine ResStampWritten();

  // The download machinery the sub-games share: trust checks, staging, passes, switch-over.
  ModuleDownload download{"Hall", &MAX_DOWNLOAD_NUM};
};

}  // namespace quill
