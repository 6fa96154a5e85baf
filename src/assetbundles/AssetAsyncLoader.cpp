/*
 * Pooled loaders that wait for a bundle loader and then take one asset from the manager's cache. A
 * loader goes from Get to one of the Init forms, then through Update until it is done, and Dispose
 * returns it to the pool. It owns the bundle loader it was given and disposes of it on completion
 * or on an early Dispose.
 */
#include "assetbundles/AssetAsyncLoader.h"

#include "assetbundles/AssetBundleManager.h"
#include "platform/Log.h"

namespace quill {

AssetAsyncLoader* AssetAsyncLoader::Get() { return pool.Get(); }

void AssetAsyncLoader::Recycle(AssetAsyncLoader* creater) { pool.Recycle(creater); }

void AssetAsyncLoader::Init(std::string assetName, std::shared_ptr<platform::Asset> cached) {
  assetName_ = std::move(assetName);
  asset = std::move(cached);
  assetbundleLoader = nullptr;
  manager_ = nullptr;
  isOver = true;
}

void AssetAsyncLoader::Init(AssetBundleManager& manager, std::string assetName,
                            BaseAssetBundleAsyncLoader* loader) {
  assetName_ = std::move(assetName);
  asset = nullptr;
  assetbundleLoader = loader;
  manager_ = &manager;
  isOver = false;
}

void AssetAsyncLoader::Update() {
  if (isOver) return;
  isOver = assetbundleLoader == nullptr || assetbundleLoader->IsDone();
  if (!isOver) return;
  asset = manager_ != nullptr ? manager_->GetAssetCache(assetName_) : nullptr;
  if (assetbundleLoader != nullptr) assetbundleLoader->Dispose();
  assetbundleLoader = nullptr;
}

float AssetAsyncLoader::Progress() const {
  if (isOver) return 1.0f;
  return assetbundleLoader != nullptr ? assetbundleLoader->Progress() : 0.0f;
}

void AssetAsyncLoader::Dispose() {
  if (!IsAlive()) {
    platform::LogWarning("AssetAsyncLoader " + std::to_string(sequence_) +
                         " was already disposed; the second Dispose is ignored");
    return;
  }
  // These tests need isOver as Update left it: a finished loader has already released its bundle
  // loader and is not abandoned.
  if (!isOver && manager_ != nullptr) manager_->AbandonLoader(this);
  if (!isOver && assetbundleLoader != nullptr) assetbundleLoader->Dispose();
  assetbundleLoader = nullptr;
  manager_ = nullptr;
  isOver = true;
  assetName_.clear();
  BaseAssetAsyncLoader::Dispose();
  // Recycling comes last, since the pool may hand this object out again afterwards.
  Recycle(this);
}

}  // namespace quill
