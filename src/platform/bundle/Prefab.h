#pragma once
// Prefabs: scene object templates stored as a JSON object tree. For now the asset keeps the parsed
// tree and its text; instantiation through the component registry reads Root().
//
// Threads: DecodePrefab is pure and may run on any thread.
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/bundle/Asset.h"
#include "platform/bundle/BundleResult.h"

namespace quill::platform {

class PrefabAsset final : public Asset {
 public:
  static constexpr AssetType kType = AssetType::Prefab;

  PrefabAsset(std::string name, std::string text, nlohmann::json root)
      : Asset(std::move(name), kType), text_(std::move(text)), root_(std::move(root)) {}

  // The JSON object (null once destroyed).
  const nlohmann::json& Root() const { return root_; }
  std::string_view Text() const { return text_; }

 private:
  void ReleaseContent() override {
    text_.clear();
    text_.shrink_to_fit();
    root_ = nullptr;
  }

  std::string text_;
  nlohmann::json root_;
};

// Levels of JSON a prefab file may nest. Each object of the tree takes two (the object and its list
// of children) and a property value a few more: room for the deepest tree that instantiating
// accepts (kMaxPrefabDepth objects).
inline constexpr int kMaxPrefabJsonDepth = 256;

// The file must be a JSON document, nested no deeper than kMaxPrefabJsonDepth, whose top level is
// an object.
BundleResult<std::shared_ptr<PrefabAsset>> DecodePrefab(std::string name,
                                                        std::span<const uint8_t> file);

}  // namespace quill::platform
