/*
 * Turns a prefab's bytes into a shared asset that keeps both the text and the parsed tree,
 * refusing a top level that is not an object.
 */
#include "platform/bundle/Prefab.h"

namespace quill::platform {

BundleResult<std::shared_ptr<PrefabAsset>> DecodePrefab(std::string name,
                                                        std::span<const uint8_t> file) {
  std::string text(reinterpret_cast<const char*>(file.data()), file.size());
  nlohmann::json root = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  // With exceptions off, a parse failure, empty input included, comes back as a discarded value.
  if (root.is_discarded()) {
    return MakeBundleError(BundleErrorKind::Corrupt, "prefab is not valid JSON");
  }
  if (!root.is_object()) {
    return MakeBundleError(BundleErrorKind::BadFormat, "prefab top level is not a JSON object");
  }
  return std::make_shared<PrefabAsset>(std::move(name), std::move(text), std::move(root));
}

}  // namespace quill::platform
