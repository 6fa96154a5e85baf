/*
 * Waits for a bundle and its dependencies by asking the manager for each name on every Update.
 * Init lists the names that are not loaded yet, Update strikes off those that have arrived, and an
 * empty list ends the wait.
 */
#include "assetbundles/AssetBundleAsyncLoader.h"

#include "assetbundles/AssetBundleManager.h"
#include "platform/Log.h"

namespace quill {

AssetBundleAsyncLoader* AssetBundleAsyncLoader::Get() { return pool.Get(); }

void AssetBundleAsyncLoader::Recycle(AssetBundleAsyncLoader* creater) { pool.Recycle(creater); }

void AssetBundleAsyncLoader::Init(AssetBundleManager& manager, std::string name,
                                  const std::vector<std::string>* dependances) {
  manager_ = &manager;
  assetbundleName = std::move(name);
  // Stays false even when nothing is missing, because the first Update is what fills the asset
  // cache.
  isOver = false;
  waitingList.clear();
  assetbundle = manager.GetAssetBundleCache(assetbundleName);
  if (assetbundle == nullptr) waitingList.push_back(assetbundleName);
  if (dependances != nullptr) {
    for (const std::string& dependency : *dependances) {
      if (!manager.IsAssetBundleLoaded(dependency)) waitingList.push_back(dependency);
    }
  }
  waitingCount = static_cast<int32_t>(waitingList.size());
}

void AssetBundleAsyncLoader::Update() {
  if (isOver) return;
  // Runs backwards so that erasing an entry does not shift those still to be checked.
  for (size_t i = waitingList.size(); i-- > 0;) {
    const std::string& name = waitingList[i];
    if (!manager_->IsAssetBundleLoaded(name)) continue;
    if (name == assetbundleName) assetbundle = manager_->GetAssetBundleCache(name);
    waitingList.erase(waitingList.begin() + static_cast<std::ptrdiff_t>(i));
  }
  isOver = waitingList.empty();
  if (isOver) manager_->AddAssetbundleAssetsCache(assetbundleName, "");
}

float AssetBundleAsyncLoader::Progress() const {
  if (isOver || waitingCount == 0) return 1.0f;
  // Bundles that have arrived count whole; those still awaited count what their requests report.
  float sum = static_cast<float>(waitingCount - static_cast<int32_t>(waitingList.size()));
  // With four awaited, two arrived, one request at 0.5 and one name without a request, the result
  // is (2 + 0.5) / 4 = 0.625.
  for (const std::string& name : waitingList) {
    if (const ResourceWebRequester* request = manager_->GetAssetBundleAsyncCreater(name)) {
      sum += request->Progress();
    }
  }
  return sum / static_cast<float>(waitingCount);
}

void AssetBundleAsyncLoader::Dispose() {
  if (!IsAlive()) {
    platform::LogWarning("AssetBundleAsyncLoader " + std::to_string(sequence_) +
                         " was already disposed; the second Dispose is ignored");
    return;
  }
  // Only an unfinished loader is abandoned, and this must happen before manager_ is cleared.
  if (!isOver && manager_ != nullptr) manager_->AbandonLoader(this);
  isOver = true;
  manager_ = nullptr;
  waitingList.clear();
  waitingCount = 0;
  BaseAssetBundleAsyncLoader::Dispose();
  Recycle(this);
}

}  // namespace quill
