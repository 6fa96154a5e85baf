#pragma once
// What a caller receives when it asks for an asset. The concrete loader (the bundle manager's) sets
// `asset`; Dispose clears it.
#include <memory>

#include "assetbundles/ResourceAsyncOperation.h"
#include "platform/bundle/Asset.h"

namespace quill {

class BaseAssetAsyncLoader : public ResourceAsyncOperation {
 public:
  void Dispose() override { asset = nullptr; }

  std::shared_ptr<platform::Asset> asset;
};

}  // namespace quill
