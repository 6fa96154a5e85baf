/*
 * Turns a JSON tree into live scene objects, and live objects back into such a tree. Both
 * Instantiate overloads and Clone end in TreeBuilder::Build followed by Finish, which moves the
 * root if needed and logs the warnings; Clone first writes the original with SaveTree. The build
 * works in passes over the same lists: objects, placements, other components, deferred properties,
 * then active flags. Bad parts of a tree mostly cost a warning and are skipped, while a tree that
 * is not an object or is too deep fails before anything is created.
 */
#include "platform/prefab/Instantiate.h"

#include <exception>

#include "platform/Log.h"
#include "platform/Scene.h"
#include "platform/SceneObject.h"
#include "platform/bundle/Prefab.h"
#include "platform/prefab/ComponentRegistry.h"
#include "platform/ui/Placement.h"

namespace quill::platform {

namespace {

// `json` points into the tree given to Build, which must stay alive and unchanged until Build
// returns.
struct PendingObject {
  const nlohmann::json* json;
  SceneObject* object;
  std::string path;  // from the root's name, for warnings
};

// `type` is owned by the registry, so replacing a registered type during a build would leave it
// dangling.
struct PendingComponent {
  Component* component;
  const ComponentTypeBase* type;
  const nlohmann::json* json;
  std::string subject;
};

// A value that is present but not text also gives the fallback, without a warning.
std::string TextOr(const nlohmann::json& object, const char* key, std::string fallback) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Creates the objects of the tree, parents before children; checks the depth first so that a
// refused tree creates nothing.
class TreeBuilder {
 public:
  TreeBuilder(Scene& scene, const ComponentRegistry& registry, LoadContext& context)
      : scene_(scene), registry_(registry), context_(context) {}

  InstantiateResult Build(const nlohmann::json& tree, SceneObject* parent);

 private:
  static bool WithinDepth(const nlohmann::json& tree);
  void CreateObjects(const nlohmann::json& tree, SceneObject* parent);
  void CreateComponents(const PendingObject& pending, bool placements);
  void ReadProperties(const PendingComponent& pending, bool deferred);
  void Warn(const std::string& subject, const std::string& message);

  Scene& scene_;
  const ComponentRegistry& registry_;
  LoadContext& context_;
  std::vector<PendingObject> objects_;
  std::vector<PendingComponent> components_;
};

// Walks with its own stack, so deep input cannot exhaust the call stack. The root counts as level
// 1, so a tree with exactly kMaxPrefabDepth levels passes. Children that are not objects are
// skipped, as CreateObjects never creates them.
bool TreeBuilder::WithinDepth(const nlohmann::json& tree) {
  std::vector<std::pair<const nlohmann::json*, int>> stack{{&tree, 1}};
  while (!stack.empty()) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    if (depth > kMaxPrefabDepth) return false;
    auto children = node->find("children");
    if (children == node->end() || !children->is_array()) continue;
    for (const auto& child : *children) {
      if (child.is_object()) stack.emplace_back(&child, depth + 1);
    }
  }
  return true;
}

void TreeBuilder::Warn(const std::string& subject, const std::string& message) {
  context_.SetSubject(subject);
  context_.Warn(message);
}

// Depth first, with a parent created before its children are pushed. For a root with children A
// and B, B is pushed first and A on top, so A and its whole subtree are created before B.
void TreeBuilder::CreateObjects(const nlohmann::json& tree, SceneObject* parent) {
  std::vector<std::tuple<const nlohmann::json*, SceneObject*, std::string>> stack{{&tree, parent, ""}};
  while (!stack.empty()) {
    auto [json, under, parentPath] = stack.back();
    stack.pop_back();
    const std::string name = TextOr(*json, "name", "Object");
    SceneObject* object = scene_.CreateObject(name, under);
    // The list is empty only for the root, whose path is its bare name; below it paths grow like
    // "Root/Panel/Icon".
    const std::string path = objects_.empty() ? name : parentPath + "/" + name;
    objects_.push_back({json, object, path});
    auto children = json->find("children");
    if (children == json->end()) continue;
    if (!children->is_array()) {
      Warn(path, "'children' is not a list");
      continue;
    }
    // Pushed in reverse so that children are created, and ordered, as listed.
    for (auto it = children->rbegin(); it != children->rend(); ++it) {
      if (it->is_object()) {
        stack.emplace_back(&*it, object, path);
      } else {
        Warn(path, "a child is not an object");
      }
    }
  }
}

// Runs twice for each object, first for placements and then for the rest. Problems that both
// passes would meet are reported in the placement pass only, so that each appears once.
void TreeBuilder::CreateComponents(const PendingObject& pending, bool placements) {
  auto list = pending.json->find("components");
  if (list == pending.json->end()) return;
  if (!list->is_array()) {
    if (placements) Warn(pending.path, "'components' is not a list");
    return;
  }
  for (const auto& entry : *list) {
    const std::string typeName = entry.is_object() ? TextOr(entry, "type", "") : "";
    const ComponentTypeBase* type = registry_.Find(typeName);
    if (type == nullptr) {
      if (placements) Warn(pending.path, "unknown component type '" + typeName + "'");
      continue;
    }
    if (type->IsPlacement() != placements) continue;
    // The first placement wins; later ones are dropped together with their properties.
    if (placements && pending.object->GetComponent<Placement>() != nullptr) {
      Warn(pending.path, "a second placement (" + typeName + ") is left out");
      continue;
    }
    Component* component = type->Create(*pending.object);
    if (component == nullptr) continue;
    components_.push_back({component, type, &entry, pending.path + " " + typeName});
    // Immediate properties are set before the next component is created; deferred ones wait until
    // the whole tree exists.
    ReadProperties(components_.back(), false);
  }
}

void TreeBuilder::ReadProperties(const PendingComponent& pending, bool deferred) {
  // Code run by an earlier creation or setter may have destroyed the component by now.
  if (!pending.component->IsAlive()) return;
  context_.SetSubject(pending.subject);
  try {
    pending.type->Read(*pending.component, *pending.json, context_, deferred);
  } catch (const std::exception& e) {
    // Read may have thrown with the subject still on one property, so it is set back to the
    // component. The remaining properties of this round are lost, but the build goes on.
    context_.SetSubject(pending.subject);
    context_.Warn(std::string("properties could not be read: ") + e.what());
  }
}

InstantiateResult TreeBuilder::Build(const nlohmann::json& tree, SceneObject* parent) {
  InstantiateResult result;
  if (!tree.is_object()) {
    result.error = "a prefab is a JSON object";
    return result;
  }
  if (!WithinDepth(tree)) {
    result.error = "the prefab is nested deeper than " + std::to_string(kMaxPrefabDepth) + " levels";
    return result;
  }
  CreateObjects(tree, parent);
  // CreateObjects adds the root first, so the front entry is the root. The context learns it
  // before any property is read.
  result.root = objects_.front().object;
  context_.SetRoot(result.root);
  // All placements exist before any other component is created, so a component can count on them
  // throughout the tree. Deferred properties come last because they may refer to objects and
  // components anywhere in it.
  for (const auto& pending : objects_) CreateComponents(pending, true);
  for (const auto& pending : objects_) CreateComponents(pending, false);
  for (const auto& pending : components_) ReadProperties(pending, true);
  // Applied last, so components are created and configured before an object is switched off.
  for (const auto& pending : objects_) {
    auto active = pending.json->find("active");
    if (active == pending.json->end()) continue;
    if (active->is_boolean()) {
      if (pending.object->IsAlive()) pending.object->SetActive(active->get<bool>());
    } else {
      Warn(pending.path, "'active' is not true or false");
    }
  }
  context_.SetSubject("");
  return result;
}

InstantiateResult Finish(InstantiateResult result, const LoadContext& context,
                         const InstantiateOptions& options, bool reparent) {
  if (!result) {
    LogError("instantiation failed: " + result.error);
    return result;
  }
  // Done before the warnings are copied and logged, and only when the caller built the tree
  // somewhere other than under options.parent.
  if (reparent) Reparent(*result.root, options.parent, true);
  result.warnings = context.Warnings();
  for (const auto& warning : result.warnings) LogWarning("instantiating '" + result.root->Name() + "': " + warning);
  return result;
}

const ComponentRegistry& RegistryOf(const InstantiateOptions& options) {
  return options.registry != nullptr ? *options.registry : ComponentRegistry::Global();
}

}  // namespace

InstantiateResult Instantiate(Scene& scene, const nlohmann::json& tree, const InstantiateOptions& options) {
  const nlohmann::json* materials = nullptr;
  if (tree.is_object()) {
    if (auto it = tree.find("materials"); it != tree.end()) materials = &*it;
  }
  LoadContext context(options.resolver, materials);
  TreeBuilder builder(scene, RegistryOf(options), context);
  // To keep the world position, the tree is built at the top level, where its local values are
  // world values, and Finish moves it afterwards. With a root at x = 3 and a plain parent at x =
  // 10, it stays at 3; built directly under the parent it would land at 13.
  SceneObject* buildParent = options.keepWorldPosition ? nullptr : options.parent;
  return Finish(builder.Build(tree, buildParent), context, options, options.keepWorldPosition);
}

InstantiateResult Instantiate(Scene& scene, const PrefabAsset& prefab, const InstantiateOptions& options) {
  if (prefab.IsDestroyed()) {
    InstantiateResult result;
    result.error = "the prefab '" + prefab.Name() + "' is destroyed";
    LogError("instantiation failed: " + result.error);
    return result;
  }
  return Instantiate(scene, prefab.Root(), options);
}

// Writes the form that Build reads, recursing through the children in order. Destroyed components
// and children are left out silently, unregistered component types with a warning.
nlohmann::json SaveTree(const SceneObject& root, SaveContext& context, const ComponentRegistry& registry,
                        std::vector<std::string>& warnings) {
  nlohmann::json json = {{"name", root.Name()}, {"active", root.ActiveSelf()}};
  nlohmann::json components = nlohmann::json::array();
  for (const auto& component : root.Components()) {
    if (!component->IsAlive()) continue;
    if (const ComponentTypeBase* type = registry.FindFor(*component)) {
      components.push_back(type->Write(*component, context));
    } else {
      warnings.push_back("'" + root.Name() + "' has a component of an unregistered type; it is left out");
    }
  }
  json["components"] = std::move(components);
  nlohmann::json children = nlohmann::json::array();
  for (const SceneObject* child : root.Children()) {
    if (child->IsAlive()) children.push_back(SaveTree(*child, context, registry, warnings));
  }
  json["children"] = std::move(children);
  return json;
}

InstantiateResult Clone(const SceneObject& original, const InstantiateOptions& options) {
  InstantiateResult result;
  if (!original.IsAlive()) {
    result.error = "the original object is destroyed";
    LogError("instantiation failed: " + result.error);
    return result;
  }
  const ComponentRegistry& registry = RegistryOf(options);
  SaveContext save(original);
  std::vector<std::string> saveWarnings;
  nlohmann::json tree;
  try {
    tree = SaveTree(original, save, registry, saveWarnings);
  } catch (const std::exception& e) {
    result.error = std::string("the original could not be written: ") + e.what();
    LogError("instantiation failed: " + result.error);
    return result;
  }
  // The load context is made from the save context, so the reading side can use what writing
  // gathered.
  LoadContext context = save.MakeLoadContext(options.resolver);
  // Passed into the context so that Finish returns and logs them together with the build's own
  // warnings.
  for (auto& warning : saveWarnings) context.Warn(std::move(warning));
  TreeBuilder builder(original.GetScene(), registry, context);
  // The saved values are local to the original's parent, so the copy is first built beside the
  // original to get the same world position, then moved. An original at local x = 2 under a plain
  // parent at 5 is at 7, and its copy stays at 7 under the new parent.
  SceneObject* buildParent = options.keepWorldPosition ? original.Parent() : options.parent;
  return Finish(builder.Build(tree, buildParent), context, options, options.keepWorldPosition);
}

}  // namespace quill::platform
