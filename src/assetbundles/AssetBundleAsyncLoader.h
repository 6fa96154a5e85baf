#pragma once
// The bundle manager's bundle loader: waits until a bundle and the dependencies it lacked are
// cached, then fills the asset cache with the bundle's mapped assets. Pooled; main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assetbundles/BaseAssetBundleAsyncLoader.h"

#include "assetbundles/OperationPool.h"

namespace quill {

class AssetBundleManager;

class AssetBundleAsyncLoader final : public BaseAssetBundleAsyncLoader {
 public:
  static AssetBundleAsyncLoader* Get();
  static void Recycle(AssetBundleAsyncLoader* creater);

  void Init(AssetBundleManager& manager, std::string name,
            const std::vector<std::string>* dependances);
  void Update() override;
  bool IsDone() const override { return isOver; }
  // The mean progress of the awaited bundles' requests (a cached bundle counts 1); 1 when done.
  float Progress() const override;
  void Dispose() override;

  int32_t Sequence() const { return sequence_; }

 private:
  explicit AssetBundleAsyncLoader(int32_t number) : sequence_(number) {}

  friend class OperationPool<AssetBundleAsyncLoader>;
  inline static OperationPool<AssetBundleAsyncLoader> pool;

  const int32_t sequence_;
  AssetBundleManager* manager_ = nullptr;
  std::vector<std::string> waitingList;
  int32_t waitingCount = 0;
  bool isOver = false;
};

}  // namespace quill
