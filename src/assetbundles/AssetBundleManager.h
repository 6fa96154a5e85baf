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
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "assetbundles/AssetAsyncLoader.h"
#include "assetbundles/AssetBundleAsyncLoader.h"
#include "assetbundles/AssetsPathMapping.h"
#include "assetbundles/Manifest.h"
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
  static constexpr int32_t MAX_DOWNLOAD_AHEAD_NUM = 80;

  // --- module set-up (routines: run them and wait for their end) ------------------------------
  platform::Routine Initialize();
  platform::Routine InitializeAssetsPath(std::string moduleName, bool loadLuaAsset,
                                         std::function<void()> luaFunc);
  // Starts InitializeAssetsPath as a routine of the manager and returns at once.
  void InitializeAssetsPathLua(std::string moduleName, bool loadLuaAsset,
                               std::function<void()> luaFunc);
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
  // asset cache of the running manager.
  static platform::AssetResolver CacheResolver();

  // --- requests: queued at once, started by the per-frame processing; the caller disposes them.
  // Null when the key is already pending or the location cannot be formed (logged).
  ResourceWebRequester* DownloadWebResourceAsync(const std::string& url);
  ResourceWebRequester* DownloadAssetFileAsync(const std::string& filePath);
  ResourceWebRequester* DownloadAssetBundleAsync(const std::string& filePath);
  ResourceWebRequester* RequestAssetFileAsync(const std::string& filePath,
                                              bool streamingAssetsOnly = false);
  ResourceWebRequester* RequestAssetBundleAsync(const std::string& assetbundleName);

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
  // The "games" member of the server list: module name -> the server's resource version.
  void ParseSubgameResVersion(const nlohmann::json& urlList);
  std::map<std::string, std::string, std::less<>> subgameServerResVersion;

  // The per-frame processing.
  void OnFrame() override;

  // A loader released before it finished: it is no longer processed, and its bundle's reference
  // is given back as its end would have given it back. Called by the loaders' Dispose.
  void AbandonLoader(AssetBundleAsyncLoader* loader);
  void AbandonLoader(AssetAsyncLoader* loader);

 protected:
  // Extension point of the sub-game downloads, run last in every frame.
  virtual void UpdateSubgameDownloads() {}

 private:
  bool CreateAssetBundleAsync(const std::string& assetbundleName, const std::string& moduleName);
  ResourceWebRequester* Enqueue(const std::string& key, std::optional<std::string> url);
  int32_t IncreaseReferenceCount(const std::string& assetbundleName);
  int32_t DecreaseReferenceCount(const std::string& assetbundleName);
  bool UnloadAssetBundle(const std::string& assetbundleName, bool unloadResident,
                         bool unloadAllLoadedObjects, bool unloadDependencies);
  std::vector<std::string> DependenciesOf(const std::string& assetbundleName) const;
  void OnProsessingWebRequester();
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
  // Requests handed to the network worker; at most MAX_ASSETBUNDLE_CREATE_NUM of them run at once.
  std::vector<ResourceWebRequester*> prosessingWebRequester;
  std::shared_ptr<platform::TransferLane> webLane =
      std::make_shared<platform::TransferLane>(MAX_ASSETBUNDLE_CREATE_NUM);
  std::vector<AssetBundleAsyncLoader*> prosessingAssetBundleAsyncLoader;
  std::vector<AssetAsyncLoader*> prosessingAssetAsyncLoader;
  std::vector<std::string> tmpStringList;
};

}  // namespace quill
