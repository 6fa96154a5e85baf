#pragma once
// What reading and writing component properties needs besides the JSON: assets, materials and
// scene objects that properties refer to, and a place for warnings.
//
// In a prefab file:
//   an asset        its path as a string, handed unchanged to the caller's resolver (package
//                   paths such as "Hall/UI/Common/Icon.png" are the convention)
//   a material      the name of an entry of the prefab's top-level "materials" table, or an
//                   inline material object (see Instantiate.h)
//   an object       a path below the instance's root ("Panel/Button"; "." is the root itself);
//                   null for none
// Saving a live object tree for a copy (Clone) writes the same forms plus tokens that only the
// copy's LoadContext understands: the copy shares the original's assets and materials, and keeps
// references to objects outside the copied tree.
//
// Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Ref.h"

namespace quill::platform {

class Asset;
class DrawMaterial;
class SceneObject;

// Maps an asset path named in a prefab to the loaded asset, or null when there is none.
using AssetResolver = std::function<std::shared_ptr<Asset>(const std::string& path)>;

class LoadContext {
 public:
  LoadContext(AssetResolver resolver, const nlohmann::json* materials);

  // The asset a property names, or null (with a warning) when the value is not a string or the
  // path does not resolve.
  std::shared_ptr<Asset> ResolveAsset(const nlohmann::json& value);
  std::shared_ptr<DrawMaterial> ResolveMaterial(const nlohmann::json& value);
  // The object a reference names; null for JSON null and (with a warning) for an unknown path.
  SceneObject* ResolveObject(const nlohmann::json& value);

  void Warn(std::string message);
  const std::vector<std::string>& Warnings() const { return warnings_; }
  // Prefixes the following warnings ("Panel/Icon PictureWidget.sprite").
  void SetSubject(std::string subject) { subject_ = std::move(subject); }
  const std::string& Subject() const { return subject_; }
  void SetRoot(SceneObject* root) { root_ = root; }

  // Tables a save fills for a copy (see SaveContext).
  std::map<std::string, std::shared_ptr<Asset>> knownAssets;
  std::map<std::string, std::shared_ptr<DrawMaterial>> knownMaterials;
  std::map<std::string, Ref<SceneObject>> externalObjects;

 private:
  std::shared_ptr<DrawMaterial> MaterialFromTable(const std::string& name);

  AssetResolver resolver_;
  const nlohmann::json* materials_;
  std::map<std::string, std::shared_ptr<DrawMaterial>> builtMaterials_;
  SceneObject* root_ = nullptr;
  std::string subject_;
  std::vector<std::string> warnings_;
};

class SaveContext {
 public:
  // `root` is the top of the tree being saved.
  explicit SaveContext(const SceneObject& root) : root_(&root) {}

  nlohmann::json AssetRef(const std::shared_ptr<Asset>& asset);
  nlohmann::json MaterialRef(const std::shared_ptr<DrawMaterial>& material);
  nlohmann::json ObjectRef(const SceneObject* object);

  // A LoadContext that reads back what this context wrote, resolving any other asset path with
  // `resolver`.
  LoadContext MakeLoadContext(AssetResolver resolver) const;

 private:
  const SceneObject* root_;
  std::map<std::string, std::shared_ptr<Asset>> assets_;
  std::map<const DrawMaterial*, std::string> materialNames_;
  std::map<std::string, std::shared_ptr<DrawMaterial>> materials_;
  std::map<std::string, Ref<SceneObject>> external_;
};

// Reads and writes materials as prefab JSON:
//   {"name": "...", "shader": "...", "renderQueue": 3000,
//    "properties": {"_MainTex": {"kind": "texture", "texture": "<asset path>", "offset": [0, 0],
//                                "scale": [1, 1]},
//                   "_Speed": {"kind": "number", "value": 1},
//                   "_Tint": {"kind": "colour", "value": [1, 1, 1, 1]}}}
std::shared_ptr<DrawMaterial> ReadMaterial(const nlohmann::json& value, LoadContext& context);
nlohmann::json WriteMaterial(const DrawMaterial& material, SaveContext& context);

}  // namespace quill::platform
