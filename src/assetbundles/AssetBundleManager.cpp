/*
 * Loads, caches and unloads asset bundles and the assets in them, advanced by a call each frame. A
 * request is queued under a key that may be pending only once, handed to the network lane, and
 * then polled until done. Finished bundle requests land in the bundle cache, bundle loaders wait
 * for them and fill the asset cache, and asset loaders take from that. Reference counts hold a
 * bundle while a request, a loader or a dependent bundle needs it. A failed bundle load is cached
 * as null and counts as loaded until it is unloaded.
 */
#include "assetbundles/AssetBundleManager.h"

#include <algorithm>

#include "assetbundles/AssetBundleUtility.h"
#include "endpoints/URLSetting.h"
#include "foundation/GameUtility.h"
#include "foundation/Logger.h"

namespace quill {

using platform::Routine;

// The bundle name is derived from the package path, so module "Hall" goes through "Hall/Lua". A
// path that yields no bundle name gives an empty string.
std::string LuaBundleName(const std::string& moduleName) {
  return AssetBundleUtility::AssetBundlePathToAssetBundleName(
             AssetBundleUtility::PackagePathToAssetsPath(moduleName + "/Lua"))
      .value_or("");
}

namespace {

// Names from files become locations only when they cannot leave their root.
bool IsSafeName(const std::string& name, const char* what) {
  if (GameUtility::IsSafeRelativePath(name)) return true;
  Logger::LogError("AssetBundleManager: refused {0} \"{1}\"", what, name);
  return false;
}

}  // namespace

// --- residency and reference counts ------------------------------------------------------------

void AssetBundleManager::SetAssetBundleResident(const std::string& assetbundleName, bool resident) {
  // Only membership in the set changes here; reference counts and caches stay as they are.
  if (resident) {
    assetbundleResident.insert(assetbundleName);
  } else {
    assetbundleResident.erase(assetbundleName);
  }
}

int32_t AssetBundleManager::GetReferenceCount(const std::string& assetbundleName) const {
  auto it = assetbundleRefCount.find(assetbundleName);
  return it == assetbundleRefCount.end() ? 0 : it->second;
}

int32_t AssetBundleManager::IncreaseReferenceCount(const std::string& assetbundleName) {
  // A name without an entry starts at 0, so the first call returns 1.
  return ++assetbundleRefCount[assetbundleName];
}

int32_t AssetBundleManager::DecreaseReferenceCount(const std::string& assetbundleName) {
  // A count of 2 is stored as 1, and a count of 1 removes the entry and returns 0. With no entry
  // the result is -1 and nothing is stored, so callers test for <= 0 rather than for 0.
  const int32_t count = GetReferenceCount(assetbundleName) - 1;
  if (count > 0) {
    assetbundleRefCount[assetbundleName] = count;
  } else {
    assetbundleRefCount.erase(assetbundleName);
  }
  return count;
}

// --- caches and look-ups -----------------------------------------------------------------------

bool AssetBundleManager::IsAssetBundleLoaded(const std::string& assetbundleName) const {
  // True for a null entry too: a failed load counts as loaded, which stops it from being requested
  // again on every use.
  return assetbundlesCaching.contains(assetbundleName);
}

std::shared_ptr<platform::Bundle> AssetBundleManager::GetAssetBundleCache(
    const std::string& assetbundleName) const {
  auto it = assetbundlesCaching.find(assetbundleName);
  // Null means either not cached or cached as a failed load; IsAssetBundleLoaded tells the two
  // apart.
  return it == assetbundlesCaching.end() ? nullptr : it->second;
}

bool AssetBundleManager::IsAssetLoaded(const std::string& assetName) const {
  // As with bundles, an asset cached as null counts as loaded.
  return assetsCaching.contains(assetName);
}

std::shared_ptr<platform::Asset> AssetBundleManager::GetAssetCache(
    const std::string& assetName) const {
  auto it = assetsCaching.find(assetName);
  return it == assetsCaching.end() ? nullptr : it->second;
}

void AssetBundleManager::AddAssetCache(const std::string& assetName,
                                       std::shared_ptr<platform::Asset> asset) {
  assetsCaching[assetName] = std::move(asset);
}

void AssetBundleManager::AddAssetbundleAssetsCache(const std::string& assetbundleName,
                                                   const std::string& postfix) {
  if (!IsAssetBundleLoaded(assetbundleName)) {
    Logger::LogError("Try to add assets cache from unloaded assetbundle : " + assetbundleName);
    return;
  }
  const auto bundle = GetAssetBundleCache(assetbundleName);
  // Caches each asset the path map lists for the bundle. A non-empty postfix limits this to paths
  // ending in it, and entries already cached are kept.
  for (const std::string& path : assetsPathMapping->GetAllAssetNames(assetbundleName)) {
    if (IsAssetLoaded(path) || (!postfix.empty() && !path.ends_with(postfix))) continue;
    std::shared_ptr<platform::Asset> asset;
    // For a bundle that failed, the assets are still entered, as null. LoadAssetAsync then answers
    // later requests for them at once instead of starting the bundle again.
    if (bundle) {
      auto loaded = bundle->Load(AssetBundleUtility::PackagePathToAssetsPath(path));
      if (loaded) asset = *loaded;
    }
    AddAssetCache(path, std::move(asset));
  }
}

// Works at once and only with what is in memory: it starts no request and takes no reference. A
// null entry in the asset cache does not end the search, so the bundle is tried again.
std::shared_ptr<platform::Asset> AssetBundleManager::ResolveLoadedAsset(const std::string& packagePath) {
  // 1. An asset already taken into the cache.
  if (auto cached = GetAssetCache(packagePath)) return cached;
  // 2. Else one in a bundle that is loaded (a prefab's bundle brings the bundles of the pictures
  //    and sounds it names as its dependencies): loaded from it now and cached like any other.
  std::optional<std::string> bundleName, assetName, moduleName;
  if (!MapAssetPath(packagePath, bundleName, assetName, moduleName) || !bundleName) return nullptr;
  const auto bundle = GetAssetBundleCache(*bundleName);
  if (bundle == nullptr) return nullptr;
  auto loaded = bundle->Load(AssetBundleUtility::PackagePathToAssetsPath(packagePath));
  // A failure here is logged but not cached, so the next call tries again.
  if (!loaded) {
    Logger::LogError("Cannot load " + packagePath + " from " + *bundleName + ": " + loaded.Error().message);
    return nullptr;
  }
  AddAssetCache(packagePath, *loaded);
  return *loaded;
}

platform::AssetResolver AssetBundleManager::CacheResolver() {
  // Captures nothing and asks for Instance() on each call, so the resolver can outlive the scope
  // that made it. Both full asset paths and paths relative to the package folder are accepted.
  return [](const std::string& path) {
    const std::string packagePath = AssetBundleUtility::IsPackagePath(path)
                                        ? AssetBundleUtility::AssetsPathToPackagePath(path)
                                        : path;
    return Instance().ResolveLoadedAsset(packagePath);
  };
}

bool AssetBundleManager::CheckWebRequesterExist(const std::string& url) const {
  // The argument is compared with request keys, which are a URL, a file path or a bundle name
  // depending on the method that queued the request.
  return webRequesting.contains(url);
}

ResourceWebRequester* AssetBundleManager::GetAssetBundleAsyncCreater(
    const std::string& assetbundleName) const {
  auto it = webRequesting.find(assetbundleName);
  return it == webRequesting.end() ? nullptr : it->second;
}

bool AssetBundleManager::MapAssetPath(const std::string& assetPath,
                                      std::optional<std::string>& assetbundleName,
                                      std::optional<std::string>& assetName,
                                      std::optional<std::string>& moduleName) const {
  return assetsPathMapping->MapAssetPath(assetPath, assetbundleName, assetName, moduleName);
}

std::optional<std::string> AssetBundleManager::GetModuleName(
    const std::string& assetbundleName) const {
  return assetsPathMapping->GetModuleName(assetbundleName);
}

std::optional<std::string> AssetBundleManager::GetAssetBundleName(
    const std::string& assetName) const {
  return assetsPathMapping->GetAssetBundleName(assetName);
}

std::optional<std::string> AssetBundleManager::DownloadUrl() const {
  // Read anew on each call, so a changed update root applies to the next request.
  return URLSetting::SERVER_RESOURCE_URL;
}

bool AssetBundleManager::IsProsessRunning() const {
  // Requests still in webRequesterQueue are not counted here; they count once HandOverQueued has
  // started them.
  return !prosessingWebRequester.empty() || !prosessingAssetBundleAsyncLoader.empty() ||
         !prosessingAssetAsyncLoader.empty();
}

// --- requests ----------------------------------------------------------------------------------

size_t AssetBundleManager::QueuedRequestCount() const {
  // Adds the requests not yet handed over to those the lane holds but has not started.
  return webRequesterQueue.size() + static_cast<size_t>(webLane->Waiting());
}

size_t AssetBundleManager::RunningRequestCount() const {
  return static_cast<size_t>(webLane->Running());
}

// The common way in for requests whose caller takes the result. Returns null without a URL or when
// the key is already pending; otherwise the request is only queued, so the caller can still
// configure it before HandOverQueued starts it.
ResourceWebRequester* AssetBundleManager::Enqueue(const std::string& key,
                                                  std::optional<std::string> url) {
  if (!url) return nullptr;
  if (webRequesting.contains(key)) {
    Logger::LogError("AssetBundleManager: a request for {0} is already pending", key);
    return nullptr;
  }
  ResourceWebRequester* requester = ResourceWebRequester::Get();
  // The last argument sets these requests apart from the bundle loads of CreateAssetBundleAsync,
  // which pass false and are cached and disposed by the manager.
  requester->Init(key, std::move(*url), true);
  // Each Track is matched by one Untrack, either when the request ends or when it is dropped from
  // the queue.
  requester->Track();
  webRequesting.emplace(key, requester);
  webRequesterQueue.push_back(requester);
  return requester;
}

ResourceWebRequester* AssetBundleManager::DownloadWebResourceAsync(const std::string& url) {
  return Enqueue(url, url);
}

void AssetBundleManager::DownloadWebResourceAhead(const std::string& url, int64_t maxBodyBytes) {
  // Checked before Enqueue because asking ahead twice is normal, while Enqueue logs a duplicate
  // key as an error.
  if (aheadRequests.contains(url) || webRequesting.contains(url)) return;
  if (ResourceWebRequester* request = Enqueue(url, url)) {
    // The limit is in place before the transfer begins, since Enqueue does not start it.
    request->SetMaxBodyBytes(maxBodyBytes);
    aheadRequests.emplace(url, request);
  }
}

ResourceWebRequester* AssetBundleManager::TakeAhead(const std::string& url) {
  // Taking removes the entry, so a second call gives null and the caller is now the one to dispose
  // the request. The request may still be queued or running.
  auto taken = aheadRequests.extract(url);
  return taken ? taken.mapped() : nullptr;
}

void AssetBundleManager::DownloadAssetFileAhead(const std::string& downloadUrl, const std::string& filePath,
                                                int64_t maxBodyBytes) {
  if (aheadRequests.contains(filePath) || webRequesting.contains(filePath)) return;
  if (downloadUrl.empty() || !IsSafeName(filePath, "file path")) return;
  // URL and path are joined as they are, so the base must bring its own trailing slash: "root/"
  // and "a.bin" give "root/a.bin".
  if (ResourceWebRequester* request = Enqueue(filePath, downloadUrl + filePath)) {
    request->SetMaxBodyBytes(maxBodyBytes);
    aheadRequests.emplace(filePath, request);
  }
}

ResourceWebRequester* AssetBundleManager::TakeFileAhead(const std::string& filePath) {
  ResourceWebRequester* request = TakeAhead(filePath);
  // The key is the file path alone and says nothing about the root it was asked from, so the full
  // URL has to be compared.
  if (request != nullptr && request->url() != DownloadUrl().value_or("") + filePath) {
    request->Dispose();  // asked for at another update root
    return nullptr;
  }
  return request;
}

const ResourceWebRequester* AssetBundleManager::PeekAhead(const std::string& key) const {
  auto it = aheadRequests.find(key);
  return it == aheadRequests.end() ? nullptr : it->second;
}

const ResourceWebRequester* AssetBundleManager::PeekStreamingFileAhead(const std::string& filePath) const {
  auto it = aheadStreamingFiles.find(filePath);
  return it == aheadStreamingFiles.end() ? nullptr : it->second;
}

void AssetBundleManager::RequestStreamingFileAhead(const std::string& filePath) {
  if (aheadStreamingFiles.contains(filePath) || !IsSafeName(filePath, "file path")) return;
  if (ResourceWebRequester* request =
          Enqueue("(read ahead) " + filePath, AssetBundleUtility::GetStreamingAssetsFilePath(filePath))) {
    aheadStreamingFiles.emplace(filePath, request);
  }
}

ResourceWebRequester* AssetBundleManager::TakeStreamingFileAhead(const std::string& filePath) {
  auto taken = aheadStreamingFiles.extract(filePath);
  return taken ? taken.mapped() : nullptr;
}

ResourceWebRequester* AssetBundleManager::DownloadAssetFileAsync(const std::string& filePath) {
  const auto base = DownloadUrl();
  if (!base || base->empty()) {
    Logger::LogError("You should set download url first!!!");
    return nullptr;
  }
  if (!IsSafeName(filePath, "file path")) return nullptr;
  return Enqueue(filePath, *base + filePath);
}

ResourceWebRequester* AssetBundleManager::DownloadAssetBundleAsync(const std::string& filePath) {
  return DownloadAssetFileAsync(filePath);
}

ResourceWebRequester* AssetBundleManager::RequestAssetFileAsync(const std::string& filePath,
                                                                bool streamingAssetsOnly) {
  // With streamingAssetsOnly the URL is that of the streaming assets file; otherwise
  // GetAssetBundleFileUrl picks the location.
  return Enqueue(filePath, streamingAssetsOnly
                               ? AssetBundleUtility::GetStreamingAssetsFilePath(filePath)
                               : AssetBundleUtility::GetAssetBundleFileUrl(filePath));
}

ResourceWebRequester* AssetBundleManager::RequestAssetBundleAsync(
    const std::string& assetbundleName) {
  return Enqueue(assetbundleName, AssetBundleUtility::GetAssetBundleFileUrl(assetbundleName));
}

// Returns true only when a new request was queued. False covers a bundle already cached, one
// already pending and one that cannot be located, so it does not by itself mean failure.
bool AssetBundleManager::CreateAssetBundleAsync(const std::string& assetbundleName,
                                                const std::string& moduleName) {
  if (IsAssetBundleLoaded(assetbundleName) || webRequesting.contains(assetbundleName)) {
    return false;
  }
  // The module folder is part of the location only: bundle "ui" of module "Hall" is fetched from
  // "Hall_AB/ui", but is pending and cached under "ui".
  const std::string path = moduleName + "_AB/" + assetbundleName;
  auto url = IsSafeName(assetbundleName, "bundle") && IsSafeName(moduleName, "module")
                 ? AssetBundleUtility::GetAssetBundleFileUrl(path)
                 : std::nullopt;
  if (!url) {
    // Without this entry, a loader waiting for the bundle would have nothing to find, as no
    // request will ever end for it.
    assetbundlesCaching[assetbundleName] = nullptr;  // a refused name is a failed load
    return false;
  }
  ResourceWebRequester* requester = ResourceWebRequester::Get();
  requester->Init(assetbundleName, std::move(*url), false);
  requester->Track();
  webRequesting.emplace(assetbundleName, requester);
  webRequesterQueue.push_back(requester);
  // The request's own reference keeps the count above 0 until the result is cached.
  // OnProsessingWebRequester gives it back, or HandOverQueued if the request was disposed first.
  IncreaseReferenceCount(assetbundleName);
  return true;
}

// --- loading -----------------------------------------------------------------------------------

std::vector<std::string> AssetBundleManager::DependenciesOf(
    const std::string& assetbundleName) const {
  const auto moduleName = GetModuleName(assetbundleName);
  // A bundle no module lists, or one whose module has no manifest, has no known dependencies.
  if (!moduleName) return {};
  auto it = manifests.find(*moduleName);
  if (it == manifests.end()) return {};
  std::vector<std::string> dependencies;
  for (std::string& d : it->second->GetAllDependencies(assetbundleName)) {
    // The bundle itself is left out; otherwise it would hold a reference on itself and never reach
    // 0.
    if (!d.empty() && d != assetbundleName) dependencies.push_back(std::move(d));
  }
  return dependencies;
}

BaseAssetBundleAsyncLoader* AssetBundleManager::LoadAssetBundleAsync(
    const std::string& assetbundleName) {
  // 1. The module that lists the bundle.
  const std::string moduleName = GetModuleName(assetbundleName).value_or("");
  // 2. A loader, processed every frame.
  AssetBundleAsyncLoader* loader = AssetBundleAsyncLoader::Get();
  // Listed before Init, which is fine because the list is only walked from OnFrame.
  prosessingAssetBundleAsyncLoader.push_back(loader);
  // 3. Dependencies, looked for in the folder of the requesting bundle's module.
  const bool hasManifest = manifests.contains(moduleName);
  // Init gets null, not an empty list, when there is no manifest. It points at this local vector,
  // so it is valid only during that call.
  const std::vector<std::string> dependencies = DependenciesOf(assetbundleName);
  for (const std::string& dependency : dependencies) {
    CreateAssetBundleAsync(dependency, moduleName);
    // This reference belongs to the requesting bundle and outlives the load. A new dependency goes
    // to 1 for its request and 2 here, falls to 1 when the request ends, and stays there until
    // UnloadAssetBundle releases it.
    IncreaseReferenceCount(dependency);
  }
  // 4. The loader waits for what is not cached yet.
  loader->Init(*this, assetbundleName, hasManifest ? &dependencies : nullptr);
  // 5. The bundle itself.
  CreateAssetBundleAsync(assetbundleName, moduleName);
  // This reference belongs to the loader. A new bundle goes to 1 for its request and 2 here, then
  // back to 1 and 0 as request and loader end, after which it may be unloaded.
  IncreaseReferenceCount(assetbundleName);
  return loader;
}

BaseAssetAsyncLoader* AssetBundleManager::LoadAssetAsync(const std::string& assetPath,
                                                         std::optional<platform::AssetType>) {
  // 1. The bundle that holds the asset.
  std::optional<std::string> bundleName, assetName, moduleName;
  // Tested before a loader is taken from the pool, so an unmapped path leaves nothing to clean up.
  if (!MapAssetPath(assetPath, bundleName, assetName, moduleName)) {
    Logger::LogError("No assetbundle at asset path :" + assetPath);
    return nullptr;
  }
  // 2. A loader, processed every frame.
  AssetAsyncLoader* loader = AssetAsyncLoader::Get();
  prosessingAssetAsyncLoader.push_back(loader);
  if (IsAssetLoaded(*assetName)) {
    // 3. Cached: done at once.
    loader->Init(*assetName, GetAssetCache(*assetName));
  } else {
    // 4. Otherwise through the bundle.
    loader->Init(*this, *assetName, LoadAssetBundleAsync(*bundleName));
  }
  return loader;
}

// --- unloading ---------------------------------------------------------------------------------

bool AssetBundleManager::UnloadUnusedAssetBundle(const std::string& assetbundleName,
                                                 bool unloadAllLoadedObjects,
                                                 bool unloadDependencies) {
  // A bundle that is still referenced is left alone, and false is returned.
  if (GetReferenceCount(assetbundleName) > 0) return false;
  return UnloadAssetBundle(assetbundleName, true, unloadAllLoadedObjects, unloadDependencies);
}

int32_t AssetBundleManager::UnloadAllUnusedResidentAssetBundles(bool unloadAllLoadedObjects,
                                                                bool unloadDependencies) {
  int32_t total = 0;
  // Passes repeat until one unloads nothing, because releasing dependencies changes the counts the
  // next pass reads.
  for (bool unloadedAny = true; unloadedAny;) {
    unloadedAny = false;
    // Names are gathered first since UnloadAssetBundle erases from this map, which would break the
    // iteration.
    for (const auto& [name, bundle] : assetbundlesCaching) {
      if (GetReferenceCount(name) <= 0) tmpStringList.push_back(name);
    }
    for (const std::string& name : tmpStringList) {
      if (UnloadAssetBundle(name, true, unloadAllLoadedObjects, unloadDependencies)) {
        ++total;
        unloadedAny = true;
      }
    }
    // The list is a member used as scratch space, so it must be empty before the next pass or
    // call.
    tmpStringList.clear();
  }
  return total;
}

bool AssetBundleManager::UnloadAssetBundle(const std::string& assetbundleName,
                                           bool unloadResident, bool unloadAllLoadedObjects,
                                           bool unloadDependencies) {
  // 1-2. Still referenced, or resident bundles kept.
  if (GetReferenceCount(assetbundleName) > 0 || !unloadResident) return false;
  // 3. The bundle itself.
  auto it = assetbundlesCaching.find(assetbundleName);
  if (it != assetbundlesCaching.end()) {
    // A failed load has a null entry with nothing to unload. Erasing it lets a later load request
    // the bundle again.
    if (it->second) it->second->Unload(unloadAllLoadedObjects);
    assetbundlesCaching.erase(it);
  }
  // 4. Its dependencies, when they are no longer needed.
  if (unloadDependencies) {
    // Gives back the references LoadAssetBundleAsync took. The list comes from the module's
    // manifest, so the manifest must still be there, or the counts stay up.
    for (const std::string& dependency : DependenciesOf(assetbundleName)) {
      if (DecreaseReferenceCount(dependency) <= 0) {
        // Passes false because loading counted the dependencies against the requesting bundle
        // alone, not against each dependency in turn.
        UnloadAssetBundle(dependency, true, unloadAllLoadedObjects, false);
      }
    }
  }
  // True means nothing held the bundle, even when it was not in the cache.
  return true;
}

// --- per-frame processing ----------------------------------------------------------------------

void AssetBundleManager::OnFrame() {
  // The order lets a result pass through in one frame: requests fill the bundle cache, bundle
  // loaders see it and fill the asset cache, and asset loaders then take their asset.
  OnProsessingWebRequester();
  OnProsessingAssetBundleAsyncLoader();
  OnProsessingAssetAsyncLoader();
  OnProsessingSubgameDownload();
}

void AssetBundleManager::OnProsessingWebRequester() {
  // Walked from the back so that erasing entry i does not shift the entries still to be visited.
  // The other two loops below do the same.
  for (size_t i = prosessingWebRequester.size(); i-- > 0;) {
    ResourceWebRequester* requester = prosessingWebRequester[i];
    requester->Update();
    if (!requester->IsDone()) continue;
    prosessingWebRequester.erase(prosessingWebRequester.begin() + static_cast<std::ptrdiff_t>(i));
    // The key is freed as soon as the request ends, whatever the result, so it can be asked for
    // again.
    webRequesting.erase(requester->assetbundleName());
    // Other requests are left undisposed, since the caller that asked for them still reads the
    // result.
    if (!requester->noCache()) {
      // A bundle load: cached even when it failed (as null), and the request's reference goes.
      const std::string name = requester->assetbundleName();
      const bool released = !requester->IsAlive();  // disposed by someone else: a failed load
      assetbundlesCaching[name] = released || requester->error() ? nullptr : requester->assetbundle();
      DecreaseReferenceCount(name);
      if (!released) requester->Dispose();
    }
    requester->Untrack();
  }
  HandOverQueued();
}

void AssetBundleManager::OnLateFrame() {
  // What the routines and the scripts asked for during this frame reaches the network now, so its
  // answer is there for the next frame's processing instead of the one after.
  HandOverQueued();
}

void AssetBundleManager::HandOverQueued() {
  // Every queued request goes to the network worker now, in the manager's lane: five run, and the
  // worker starts the next the moment one ends instead of at the next frame.
  while (!webRequesterQueue.empty()) {
    ResourceWebRequester* requester = webRequesterQueue.front();
    webRequesterQueue.pop_front();
    if (!requester->IsAlive()) {
      // Disposed before it started: nothing to fetch.
      webRequesting.erase(requester->assetbundleName());
      // A bundle load ends here just as a failed one does: null in the cache and the request's
      // reference returned, so loaders waiting for it can go on.
      if (!requester->noCache()) {
        assetbundlesCaching[requester->assetbundleName()] = nullptr;
        DecreaseReferenceCount(requester->assetbundleName());
      }
      requester->Untrack();
      continue;
    }
    requester->Start(webLane);
    // From here on OnProsessingWebRequester polls the request, starting with the next frame.
    prosessingWebRequester.push_back(requester);
  }
}

void AssetBundleManager::AbandonLoader(AssetBundleAsyncLoader* loader) {
  // Only a loader the manager started holds a reference on its bundle (what its end would have
  // released); one a script set up itself (Get, then Init) holds none.
  if (std::erase(prosessingAssetBundleAsyncLoader, loader) > 0) DecreaseReferenceCount(loader->assetbundleName);
}

void AssetBundleManager::AbandonLoader(AssetAsyncLoader* loader) {
  // No count changes, because the reference on the bundle was taken for the bundle loader, not for
  // this one.
  std::erase(prosessingAssetAsyncLoader, loader);
}

void AssetBundleManager::OnProsessingAssetBundleAsyncLoader() {
  for (size_t i = prosessingAssetBundleAsyncLoader.size(); i-- > 0;) {
    AssetBundleAsyncLoader* loader = prosessingAssetBundleAsyncLoader[i];
    loader->Update();
    if (!loader->IsDone()) continue;
    // Returns the reference taken for the loader in LoadAssetBundleAsync. Those on the
    // dependencies stay until the bundle is unloaded.
    DecreaseReferenceCount(loader->assetbundleName);
    prosessingAssetBundleAsyncLoader.erase(prosessingAssetBundleAsyncLoader.begin() +
                                           static_cast<std::ptrdiff_t>(i));
  }
}

void AssetBundleManager::OnProsessingAssetAsyncLoader() {
  for (size_t i = prosessingAssetAsyncLoader.size(); i-- > 0;) {
    AssetAsyncLoader* loader = prosessingAssetAsyncLoader[i];
    loader->Update();
    // A finished loader is only dropped from the list here, not recycled, so the caller can still
    // read the asset from it.
    if (loader->IsDone()) {
      prosessingAssetAsyncLoader.erase(prosessingAssetAsyncLoader.begin() +
                                       static_cast<std::ptrdiff_t>(i));
    }
  }
}

}  // namespace quill
