#pragma once
// The single owner of everything loaded from asset bundles: one manifest per initialised module,
// one asset path map for all of them, the queue of web requests (at most five running), the caches
// of loaded bundles and assets, reference counts that keep dependencies loaded, and unloading.
//
// A singleton component: its per-frame processing runs in OnFrame. Requests and loaders it hands
// out are pooled; the caller disposes what it receives. Names read from files (bundle names,
// dependencies, module names, relative paths) must be safe relative paths before they become
// locations; an unsafe one is refused with an error and counts as a failed load. Main thread only.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "assetbundles/AssetAsyncLoader.h"
#include "assetbundles/AssetBundleAsyncLoader.h"
#include "assetbundles/AssetsPathMapping.h"
#include "assetbundles/Manifest.h"
#include "assetbundles/ModuleDownload.h"
#include "assetbundles/ResourceWebRequester.h"
#include "core/MonoSingleton.h"
#include "platform/Routine.h"
#include "platform/bundle/BundleFormat.h"
#include "platform/prefab/PrefabContext.h"
#include "platform/web/TransferLane.h"

namespace quill {

// The module's Lua bundle, e.g. "hall/lua.assetbundle".
std::string LuaBundleName(const std::string& moduleName);

class AssetBundleManager : public MonoSingleton<AssetBundleManager> {
 public:
  static constexpr int32_t MAX_ASSETBUNDLE_CREATE_NUM = 5;
  // Downloads a downloader keeps handed over at once. No more than MAX_ASSETBUNDLE_CREATE_NUM of
  // all requests run; the others wait on the network worker, which starts the next the moment one
  // ends, so the network stays busy between two frames.
  static constexpr int32_t MAX_DOWNLOAD_AHEAD_NUM = 256;

  // --- module set-up (routines: run them and wait for their end) ------------------------------
  platform::Routine Initialize();
  // Why a module could not be set up, for a caller waiting on it.
  using SetUpFailure = std::function<void(const std::string& reason)>;
  // Sets the module up and calls `luaFunc`; when it cannot be (its manifest or asset path map
  // cannot be read, or a sub-game's check on the device fails) nothing of it stays set up, the
  // reason goes to the console and the error report, and `onFailure` is called with it instead.
  // A sub-game is checked before it is entered (CheckSubgameEntry), and one whose installed
  // content changed since this session set it up is released first (ReleaseModule).
  platform::Routine InitializeAssetsPath(std::string moduleName, bool loadLuaAsset,
                                         std::function<void()> luaFunc, SetUpFailure onFailure = nullptr);
  // Starts InitializeAssetsPath as a routine of the manager and returns at once.
  void InitializeAssetsPathLua(std::string moduleName, bool loadLuaAsset,
                               std::function<void()> luaFunc, SetUpFailure onFailure = nullptr);
  // Forgets everything set up for the module: its manifest, its asset path map, its cached assets
  // and its loaded bundles (unloaded, their loaded objects kept for who holds them); then tells
  // the listener (the Lua host drops the module's cached scripts).
  void ReleaseModule(const std::string& moduleName);
  // Called by the entry callback's caller while it runs: the callback raised (`reason`), so the
  // sub-game's start failed (SubgameLaunches::Failed).
  void ReportEntryFailure(const std::string& reason);
  static void SetModuleReleasedListener(std::function<void(const std::string& moduleName)> listener);
  platform::Routine Cleanup();
  void SetAllAssetBundleResident(const std::string& moduleName);
  std::shared_ptr<Manifest> GetManifest(const std::string& moduleName);
  void TestHotfix() {}

  // --- residency and reference counts ---------------------------------------------------------
  void SetAssetBundleResident(const std::string& assetbundleName, bool resident);
  // Every bundle counts as resident; unloading is governed by reference counts.
  bool IsAssetBundleResident(const std::string&) const { return true; }
  int32_t GetReferenceCount(const std::string& assetbundleName) const;

  // --- caches and look-ups ---------------------------------------------------------------------
  bool IsAssetBundleLoaded(const std::string& assetbundleName) const;
  std::shared_ptr<platform::Bundle> GetAssetBundleCache(const std::string& assetbundleName) const;
  bool IsAssetLoaded(const std::string& assetName) const;
  std::shared_ptr<platform::Asset> GetAssetCache(const std::string& assetName) const;
  void AddAssetCache(const std::string& assetName, std::shared_ptr<platform::Asset> asset);
  void ClearAssetsCache() { assetsCaching.clear(); }
  void AddAssetbundleAssetsCache(const std::string& assetbundleName, const std::string& postfix);
  bool CheckWebRequesterExist(const std::string& url) const;
  ResourceWebRequester* GetAssetBundleAsyncCreater(const std::string& assetbundleName) const;
  bool MapAssetPath(const std::string& assetPath, std::optional<std::string>& assetbundleName,
                    std::optional<std::string>& assetName,
                    std::optional<std::string>& moduleName) const;
  std::optional<std::string> GetModuleName(const std::string& assetbundleName) const;
  std::optional<std::string> GetAssetBundleName(const std::string& assetName) const;
  AssetsPathMapping& PathMapping() { return *assetsPathMapping; }
  // Resolves the asset paths a prefab names (package paths or engine asset names) through the
  // asset cache of the running manager; an asset not cached yet whose bundle is loaded (as a
  // dependency of the prefab's) is loaded from that bundle and cached.
  static platform::AssetResolver CacheResolver();
  // The cached asset at a package path, else the one its loaded bundle holds (then cached), or null.
  std::shared_ptr<platform::Asset> ResolveLoadedAsset(const std::string& packagePath);

  // --- requests: queued at once, started by the per-frame processing; the caller disposes them.
  // Null when the key is already pending or the location cannot be formed (logged).
  ResourceWebRequester* DownloadWebResourceAsync(const std::string& url);
  ResourceWebRequester* DownloadAssetFileAsync(const std::string& filePath);
  ResourceWebRequester* DownloadAssetBundleAsync(const std::string& filePath);
  ResourceWebRequester* RequestAssetFileAsync(const std::string& filePath,
                                              bool streamingAssetsOnly = false);
  ResourceWebRequester* RequestAssetBundleAsync(const std::string& assetbundleName);

  // --- reading ahead: a request made before its caller gets to it, so that the answer is there
  // when it does. The caller takes it (and then owns it as if it had asked itself); one request
  // ahead per URL or path.
  // A URL, as DownloadWebResourceAsync asks for it; not while a request for it is pending.
  // `maxBodyBytes` as ResourceWebRequester::SetMaxBodyBytes takes it.
  void DownloadWebResourceAhead(const std::string& url, int64_t maxBodyBytes = 0);
  ResourceWebRequester* TakeAhead(const std::string& url);
  // A file under the download address `downloadUrl` (what DownloadUrl() will be), as
  // DownloadAssetFileAsync(filePath) asks for it; not while a request for it is pending.
  // TakeFileAhead takes it while DownloadUrl() is the address it was asked at (else it is dropped).
  void DownloadAssetFileAhead(const std::string& downloadUrl, const std::string& filePath, int64_t maxBodyBytes = 0);
  ResourceWebRequester* TakeFileAhead(const std::string& filePath);
  // The request asked for ahead under `key`, left in place; null when there is none (or it was
  // taken). Valid until the next TakeAhead of the key.
  const ResourceWebRequester* PeekAhead(const std::string& key) const;
  const ResourceWebRequester* PeekStreamingFileAhead(const std::string& filePath) const;
  // A file of the packaged root, as RequestAssetFileAsync(filePath, true) reads it. Its key is its
  // own, so the bundle loads of the same path are not held up by it.
  void RequestStreamingFileAhead(const std::string& filePath);
  ResourceWebRequester* TakeStreamingFileAhead(const std::string& filePath);

  // --- loading ---------------------------------------------------------------------------------
  BaseAssetBundleAsyncLoader* LoadAssetBundleAsync(const std::string& assetbundleName);
  // Null when the path is in no map. The type is not used: the asset is what the bundle stores.
  BaseAssetAsyncLoader* LoadAssetAsync(const std::string& assetPath,
                                       std::optional<platform::AssetType> assetType = {});

  // --- unloading -------------------------------------------------------------------------------
  bool UnloadUnusedAssetBundle(const std::string& assetbundleName,
                               bool unloadAllLoadedObjects = false, bool unloadDependencies = true);
  int32_t UnloadAllUnusedResidentAssetBundles(bool unloadAllLoadedObjects = false,
                                              bool unloadDependencies = true);

  std::optional<std::string> DownloadUrl() const;
  bool IsProsessRunning() const;
  // Requests not running yet (queued here or waiting for their turn on the network worker), and
  // running now; the worker's part is as it last published it.
  size_t QueuedRequestCount() const;
  size_t RunningRequestCount() const;
  // Requests queued or handed over and not yet seen to end (the keys in webRequesting).
  size_t PendingRequestCount() const { return webRequesting.size(); }
  // The lane every request runs in: its running count, waiting count and peak.
  const platform::TransferLane& RequestLane() const { return *webLane; }

  // --- sub-game modules (AssetBundleManagerSubgames.cpp) --------------------------------------
  // A module besides "Hall" that the scripts ask about and download on demand, one module at a
  // time in request order, at most MAX_DOWNLOAD_NUM files in flight, through the same trust checks,
  // staging and switch-over as the lobby's update (ModuleDownload).
  static constexpr int32_t MAX_DOWNLOAD_NUM = 5;
  // Status texts.
  static constexpr const char* kNoVersion = "no_version";    // not installed
  static constexpr const char* kNewVersion = "new_version";  // installed; the server lists another
  static constexpr const char* kNoUpdate = "no_update";      // installed and current
  // Download reports: (fraction, "progress") once a frame while files are fetched, then (1,
  // "finish") once. A module that cannot be fetched at all (no plain module name, no server
  // version, no resource address, a manifest built for another application version) gets one
  // (0, "error") instead.
  static constexpr const char* kProgress = "progress";
  static constexpr const char* kFinish = "finish";
  static constexpr const char* kError = "error";
  using StatusCallback = std::function<void(const std::string& status)>;
  using DownloadCallback = std::function<void(float progress, const std::string& what)>;

  // The "games" member of the server list: module name -> the server's resource version. Entries
  // whose name is no plain module name or whose version is no safe path component are left out
  // (logged); a repeated name keeps its first version. The list's "halt" (the rollout halt) is
  // kept too: while it stands an installed module stays on the version it has.
  void ParseSubgameResVersion(const nlohmann::json& urlList);
  // The module's status to `luaFunc`; ignored (logged) while a query for the module is pending.
  void GetSubgameStatus(const std::string& moduleName, StatusCallback luaFunc);
  platform::Routine GetSubgameStatusInner(std::string moduleName);
  // Queues the module's download with `luaFunc` as its receiver of reports; ignored (logged) while
  // the module waits or is being downloaded.
  void DownloadSubgame(const std::string& moduleName, DownloadCallback luaFunc);
  platform::Routine DownloadSubgameInner();
  // curDownloadModuleName + "/" + its server version + "/".
  std::string DownloadPrefix() const;
  // True for a name the sub-game operations accept: one safe path component of at most
  // MAX_MODULE_NAME_LENGTH bytes, not the lobby's in any case (a case-insensitive file system
  // would give it the lobby's folder).
  static bool IsPlainModuleName(std::string_view name);
  // Module names are short identifiers; the bound keeps "<name>_AB" and the staging files beside
  // it well inside a file system's 255-byte name limit.
  static constexpr size_t MAX_MODULE_NAME_LENGTH = 64;

  std::map<std::string, std::string, std::less<>> subgameServerResVersion;
  bool subgameUpdatesHalted = false;  // the last server list said "halt": true
  std::map<std::string, StatusCallback, std::less<>> statusCallback;
  std::map<std::string, DownloadCallback, std::less<>> downloadCallback;
  std::map<std::string, std::vector<std::string>, std::less<>> needDownloadList;
  std::vector<ResourceWebRequester*> downloadingRequest;
  std::deque<std::string> waitingSubgames;
  std::shared_ptr<Manifest> hostManifest;
  std::string curDownloadModuleName;
  bool isDownloading = false;
  bool isProcessingSubgame = false;
  bool hasError = false;
  int32_t totalDownloadCount = 0;
  int32_t finishedDownloadCount = 0;

  // The per-frame processing.
  void OnFrame() override;
  // Hands the requests queued since OnFrame to the network worker.
  void OnLateFrame() override;

  // A loader released before it finished: it is no longer processed, and its bundle's reference
  // is given back as its end would have given it back. Called by the loaders' Dispose.
  void AbandonLoader(AssetBundleAsyncLoader* loader);
  void AbandonLoader(AssetAsyncLoader* loader);

 private:
  // The sub-game part of the per-frame processing and the download's inner routines.
  void OnProsessingSubgameDownload();
  platform::Routine StartUpdate();
  platform::Routine UpdateFinish();
  platform::Routine ReadSubgameVersion(std::string moduleName, std::optional<std::string>* local);
  platform::Routine ReadPackagedAppVersion(std::string* appVersion);
  void EndSubgameDownload(const char* what, float progress);
  platform::Routine PrepareSubgameEntry(std::string moduleName, std::string* failure, std::string* version);
  void FailSetUp(const std::string& moduleName, const std::string& reason, const SetUpFailure& onFailure);
  void StartNextSubgame();

  bool CreateAssetBundleAsync(const std::string& assetbundleName, const std::string& moduleName);
  ResourceWebRequester* Enqueue(const std::string& key, std::optional<std::string> url);
  int32_t IncreaseReferenceCount(const std::string& assetbundleName);
  int32_t DecreaseReferenceCount(const std::string& assetbundleName);
  bool UnloadAssetBundle(const std::string& assetbundleName, bool unloadResident,
                         bool unloadAllLoadedObjects, bool unloadDependencies);
  std::vector<std::string> DependenciesOf(const std::string& assetbundleName) const;
  void OnProsessingWebRequester();
  void HandOverQueued();
  void OnProsessingAssetBundleAsyncLoader();
  void OnProsessingAssetAsyncLoader();

  std::map<std::string, std::shared_ptr<Manifest>, std::less<>> manifests;
  std::unique_ptr<AssetsPathMapping> assetsPathMapping = std::make_unique<AssetsPathMapping>();
  std::set<std::string, std::less<>> assetbundleResident;
  std::map<std::string, std::shared_ptr<platform::Bundle>, std::less<>> assetbundlesCaching;
  std::map<std::string, int32_t, std::less<>> assetbundleRefCount;
  std::map<std::string, std::shared_ptr<platform::Asset>, std::less<>> assetsCaching;
  std::map<std::string, ResourceWebRequester*, std::less<>> webRequesting;
  std::deque<ResourceWebRequester*> webRequesterQueue;
  std::map<std::string, ResourceWebRequester*, std::less<>> aheadRequests;
  std::map<std::string, ResourceWebRequester*, std::less<>> aheadStreamingFiles;
  // Requests handed to the network worker; at most MAX_ASSETBUNDLE_CREATE_NUM of them run at once.
  std::vector<ResourceWebRequester*> prosessingWebRequester;
  std::shared_ptr<platform::TransferLane> webLane =
      std::make_shared<platform::TransferLane>(MAX_ASSETBUNDLE_CREATE_NUM);
  std::vector<AssetBundleAsyncLoader*> prosessingAssetBundleAsyncLoader;
  std::vector<AssetAsyncLoader*> prosessingAssetAsyncLoader;
  std::vector<std::string> tmpStringList;
  std::unique_ptr<ModuleDownload> subgameDownload;  // the current module's
  float reportedProgress = 0;                       // the current module's last report
  std::optional<std::string> entryFailure;          // reported while an entry callback runs
};

}  // namespace quill
