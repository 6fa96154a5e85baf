#pragma once
// Instantiation: prefab trees and live object trees turned into new objects of the scene.
//
// A prefab is a JSON object tree. Each object:
//   {"name": "Panel",                 (default "Object")
//    "active": true,                  (default true)
//    "components": [{"type": "LayoutRect", "sizeDelta": [200, 100], ...}, ...],
//    "children": [ <objects> ]}
// A component entry names its registered type (ComponentRegistry) and sets any of its properties;
// properties left out keep the component's defaults, unknown keys are ignored. The top-level
// object may also hold "materials": {"<name>": <material>} for components to share by name
// (PrefabContext.h). Content problems (an unknown type, a property of the wrong form, an asset or
// object that does not resolve) are warnings: the rest of the tree is still built, each warning is
// logged and returned. Only a tree that is not a JSON object, or nested deeper than kMaxDepth,
// fails as a whole, and then nothing is created.
//
// Order of construction, so that a component's OnCreate finds what it needs: every object of the
// tree (all active), then the placements of every object with their properties, then the other
// components object by object, top down, each given its properties right after it was created;
// then the object and component references; then the objects' active flags.
//
// Placement of the new root: with `keepWorldPosition` the root's stored placement is its place in
// the world and is kept under the new parent (the local values are converted); otherwise the
// stored values are local to the new parent. A Clone likewise keeps the original's place in the
// world or its local values.
//
// Main thread only; nothing here throws.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/prefab/PrefabContext.h"

namespace quill::platform {

class ComponentRegistry;
class PrefabAsset;
class Scene;
class SceneObject;

inline constexpr int kMaxPrefabDepth = 100;

struct InstantiateOptions {
  SceneObject* parent = nullptr;     // null: top level
  bool keepWorldPosition = false;
  AssetResolver resolver;            // for asset paths in the tree; none: every asset is missing
  const ComponentRegistry* registry = nullptr;  // null: ComponentRegistry::Global()
};

struct InstantiateResult {
  SceneObject* root = nullptr;       // null when nothing was created
  std::string error;                 // why nothing was created
  std::vector<std::string> warnings;
  explicit operator bool() const { return root != nullptr; }
};

InstantiateResult Instantiate(Scene& scene, const PrefabAsset& prefab, const InstantiateOptions& options);
InstantiateResult Instantiate(Scene& scene, const nlohmann::json& tree, const InstantiateOptions& options);

// A copy of a live object and everything below it, through the registry: components of types
// that are not registered are left out (a warning each). The copy shares the original's assets and
// materials, and references to objects inside the copied tree point into the copy.
InstantiateResult Clone(const SceneObject& original, const InstantiateOptions& options);

// The tree below `root` as prefab JSON, with the SaveContext's tokens for assets, materials and
// outside objects. Components of unregistered types are left out and named in `warnings`.
nlohmann::json SaveTree(const SceneObject& root, SaveContext& context, const ComponentRegistry& registry,
                        std::vector<std::string>& warnings);

}  // namespace quill::platform
