#pragma once
// What a caller receives when it asks for a bundle to be loaded. The concrete loader (the bundle
// manager's) sets the two fields; Dispose clears them.
#include <memory>
#include <string>

#include "assetbundles/ResourceAsyncOperation.h"
#include "platform/bundle/Bundle.h"

namespace quill {

class BaseAssetBundleAsyncLoader : public ResourceAsyncOperation {
 public:
  void Dispose() override {
    assetbundleName.clear();
    assetbundle = nullptr;
  }

  std::string assetbundleName;
  // Shared with the bundle manager's cache, which owns the bundle.
  std::shared_ptr<platform::Bundle> assetbundle;
};

}  // namespace quill
