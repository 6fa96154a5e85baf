#include "startup/PackagedFile.h"

#include "assetbundles/AssetBundleManager.h"

namespace quill {

// The path is taken by value so it outlives suspension; the caller must keep the string behind
// text alive until the routine ends.
platform::Routine ReadPackagedText(std::string path, std::string* text) {
  // Cleared first, so the early return leaves it empty.
  text->clear();
  AssetBundleManager& manager = AssetBundleManager::Instance();
  ResourceWebRequester* request = manager.TakeStreamingFileAhead(path);
  if (request == nullptr) request = manager.RequestAssetFileAsync(path, true);
  if (request == nullptr) co_return;
  co_await *request;
  *text = std::string(request->text());
  request->Dispose();
}

}  // namespace quill
