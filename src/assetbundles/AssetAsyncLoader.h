#pragma once
// The bundle manager's asset loader: done at once for a cached asset, otherwise when its bundle
// loader is, taking the asset out of the asset cache. Pooled; main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assetbundles/BaseAssetAsyncLoader.h"
#include "assetbundles/BaseAssetBundleAsyncLoader.h"

#include "assetbundles/OperationPool.h"

namespace quill {

class AssetBundleManager;

class AssetAsyncLoader final : public BaseAssetAsyncLoader {
 public:
  static AssetAsyncLoader* Get();
  static void Recycle(AssetAsyncLoader* creater);

  // A cached asset: done at once.
  void Init(std::string assetName, std::shared_ptr<platform::Asset> cached);
  // Waits for `loader`, then takes the asset from `manager`'s asset cache.
  void Init(AssetBundleManager& manager, std::string assetName, BaseAssetBundleAsyncLoader* loader);
  void Update() override;
  bool IsDone() const override { return isOver; }
  float Progress() const override;
  void Dispose() override;

  int32_t Sequence() const { return sequence_; }
  const std::string& AssetName() const { return assetName_; }

 private:
  explicit AssetAsyncLoader(int32_t number) : sequence_(number) {}

  friend class OperationPool<AssetAsyncLoader>;
  inline static OperationPool<AssetAsyncLoader> pool;

  const int32_t sequence_;
  AssetBundleManager* manager_ = nullptr;
  BaseAssetBundleAsyncLoader* assetbundleLoader = nullptr;
  std::string assetName_;
  bool isOver = false;
};

}  // namespace quill
