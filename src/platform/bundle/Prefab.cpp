#include "platform/bundle/Prefab.h"

#include "platform/BoundedJson.h"

namespace quill::platform {


BundleResult<std::shared_ptr<PrefabAsset>> DecodePrefab(std::string name,
                                                        std::span<const uint8_t> file) {
  std::string text(reinterpret_cast<const char*>(file.data()), file.size());
  std::string why;
  std::optional<nlohmann::json> parsed = ParseBoundedJson(text, text.size(), &why, kMaxPrefabJsonDepth);
  if (!parsed) return MakeBundleError(BundleErrorKind::Corrupt, "prefab is refused: " + why);
  nlohmann::json root = std::move(*parsed);
  if (!root.is_object()) {
    return MakeBundleError(BundleErrorKind::BadFormat, "prefab top level is not a JSON object");
  }
  return std::make_shared<PrefabAsset>(std::move(name), std::move(text), std::move(root));
}

}  // namespace quill::platform
