// The bundle manager's module set-up: a module's manifest, its asset path map and its scripts, the
// check of a sub-game before it is entered and its start on record, and the clean-up.
#include "assetbundles/AssetBundleManager.h"

#include "assetbundles/SubgameLaunches.h"
#include "foundation/GameUtility.h"
#include "foundation/Logger.h"
#include "platform/Log.h"

namespace quill {

using platform::Routine;

namespace {

// A module name becomes a location only when it cannot leave its root.
bool IsSafeModuleName(const std::string& name) {
  if (GameUtility::IsSafeRelativePath(name)) return true;
  Logger::LogError("AssetBundleManager: refused module \"{0}\"", name);
  return false;
}

// A request nobody will read any more still goes back to the pool once it is done.
Routine DisposeWhenDone(ResourceWebRequester* request) {
  co_await *request;
  request->Dispose();
}

}  // namespace

// --- module set-up -----------------------------------------------------------------------------

Routine AssetBundleManager::Initialize() {
  assetsPathMapping = std::make_unique<AssetsPathMapping>();
  co_await InitializeAssetsPath("Hall", false, nullptr);
}

Routine AssetBundleManager::InitializeAssetsPath(std::string moduleName, bool loadLuaAsset,
                                                 std::function<void()> luaFunc, SetUpFailure onFailure) {
  const std::string luaBundle = LuaBundleName(moduleName);
  // 0. A sub-game is checked on the device before it is entered, and set up afresh when what is
  //    installed is no longer what this session set up (AssetBundleManagerSubgames.cpp).
  const bool subgame = moduleName != "Hall" && IsPlainModuleName(moduleName);
  std::string entryVersion;
  if (subgame) {
    std::string failure;
    co_await PrepareSubgameEntry(moduleName, &failure, &entryVersion);
    if (!failure.empty()) {
      FailSetUp(moduleName, failure, onFailure);
      co_return;
    }
  }
  if (manifests.contains(moduleName)) {
    // 1. A module seen before: mark its shared bundles resident, load its Lua bundle if asked.
    SetAllAssetBundleResident(moduleName);
    if (loadLuaAsset) {
      BaseAssetBundleAsyncLoader* loader = LoadAssetBundleAsync(luaBundle);
      co_await *loader;
      // 6. Every script of the module goes into the asset cache.
      loader->Dispose();
      AddAssetbundleAssetsCache(luaBundle, "");
    }
  } else {
    // 2. A new module: its manifest and its asset path map, both requested at once.
    auto& manifest = manifests[moduleName];
    manifest = std::make_shared<Manifest>(moduleName);
    if (!IsSafeModuleName(moduleName)) {
      FailSetUp(moduleName, "it is no safe module name", onFailure);
      co_return;
    }
    ResourceWebRequester* manifestRequest = RequestAssetBundleAsync(manifest->AssetbundleName());
    ResourceWebRequester* mapRequest = RequestAssetBundleAsync(
        moduleName + "_AB/" + AssetsPathMapping::GetAssetbundleName(moduleName));
    if (manifestRequest == nullptr || mapRequest == nullptr) {
      // A refused request (one already pending for the same file): the other one is let go, and
      // the caller goes on without the module's files.
      Logger::LogError("AssetBundleManager: the set-up of {0} could not request its {1}", moduleName,
                       manifestRequest == nullptr ? "manifest" : "asset path map");
      if (manifestRequest != nullptr) manifestRequest->Dispose();
      if (mapRequest != nullptr) mapRequest->Dispose();
      if (luaFunc) luaFunc();
      co_return;
    }
    co_await *manifestRequest;
    // 3. The manifest.
    auto manifestBundle = manifestRequest->assetbundle();
    manifest->LoadFromAssetbundle(manifestBundle.get());
    if (manifestBundle) manifestBundle->Unload(false);
    const std::string manifestError = manifestRequest->error().value_or("it does not decode");
    manifestRequest->Dispose();
    if (!manifestBundle || !manifest->assetbundleManifest()) {
      StartRoutine(DisposeWhenDone(mapRequest));
      FailSetUp(moduleName, "its manifest cannot be read (" + manifestError + ")", onFailure);
      co_return;
    }
    co_await *mapRequest;
    // 4. The asset path map.
    auto mapBundle = mapRequest->assetbundle();
    bool mapped = false;
    if (mapBundle) {
      const std::string assetName = AssetsPathMapping::GetAssetName(moduleName);
      auto text = mapBundle->Load<platform::BytesAsset>(assetName);
      if (text) {
        mapped = assetsPathMapping->AddContent((*text)->Text(), moduleName);
      } else {
        // No map text: the module maps no asset paths, and the set-up goes on.
        Logger::LogError("AssetBundleManager: the asset path map bundle of {0} holds no {1}", moduleName,
                         assetName);
        mapped = true;
      }
      mapBundle->Unload(true);
    } else {
      Logger::LogError("AssetBundleManager: the asset path map of {0} cannot be read", moduleName);
    }
    mapRequest->Dispose();
    if (!mapped) {
      FailSetUp(moduleName, "its asset path map cannot be read", onFailure);
      co_return;
    }
    // 5. The Lua bundle, when asked for.
    if (loadLuaAsset) {
      SetAssetBundleResident(luaBundle, true);
      BaseAssetBundleAsyncLoader* loader = LoadAssetBundleAsync(luaBundle);
      co_await *loader;
      // 6. Every script of the module goes into the asset cache.
      loader->Dispose();
      AddAssetbundleAssetsCache(luaBundle, "");
    }
  }
  // 7. The caller's continuation; for a sub-game, its start on record (SubgameLaunches).
  if (!subgame || entryVersion.empty()) {
    if (luaFunc) luaFunc();
    co_return;
  }
  SubgameLaunches::Starting(moduleName, entryVersion);
  entryFailure.reset();
  if (luaFunc) luaFunc();
  if (entryFailure) {
    SubgameLaunches::Failed(moduleName, entryVersion, *entryFailure);
  } else {
    SubgameLaunches::Started(moduleName, entryVersion);
  }
  entryFailure.reset();
}

void AssetBundleManager::InitializeAssetsPathLua(std::string moduleName, bool loadLuaAsset,
                                                 std::function<void()> luaFunc, SetUpFailure onFailure) {
  StartRoutine(InitializeAssetsPath(std::move(moduleName), loadLuaAsset, std::move(luaFunc), std::move(onFailure)));
}

void AssetBundleManager::FailSetUp(const std::string& moduleName, const std::string& reason,
                                     const SetUpFailure& onFailure) {
  // Nothing of a module half set up stays: the next set-up starts from its files again.
  ReleaseModule(moduleName);
  const std::string text = "AssetBundleManager: " + moduleName + " cannot be set up: " + reason;
  platform::LogWarning(text);
  Logger::LogError(text);
  if (onFailure) onFailure(reason);
}

Routine AssetBundleManager::Cleanup() {
  co_await platform::WaitUntil{[this] { return !IsProsessRunning(); }};
  assetsCaching.clear();
  for (auto& [name, bundle] : assetbundlesCaching) {
    if (bundle) bundle->Unload(false);
  }
  assetbundlesCaching.clear();
  assetbundleRefCount.clear();
  assetbundleResident.clear();
  manifests.clear();
}

void AssetBundleManager::SetAllAssetBundleResident(const std::string& moduleName) {
  const std::shared_ptr<Manifest> manifest = GetManifest(moduleName);
  if (manifest == nullptr) return;
  const auto names = manifest->GetAllAssetBundleNames();
  std::set<std::string, std::less<>> dependedOn;
  for (const std::string& other : names) {
    if (other.empty()) continue;
    for (std::string& dependency : manifest->GetAllDependencies(other)) {
      if (dependency != other) dependedOn.insert(std::move(dependency));
    }
  }
  for (const std::string& name : names) {
    if (!name.empty() && dependedOn.contains(name)) SetAssetBundleResident(name, true);
  }
}

std::shared_ptr<Manifest> AssetBundleManager::GetManifest(const std::string& moduleName) {
  auto it = manifests.find(moduleName);
  return it == manifests.end() ? nullptr : it->second;
}

}  // namespace quill
