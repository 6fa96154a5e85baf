#pragma once
// A scene object: a named node of the scene tree that carries components.
//
// Ownership: the Scene owns every object (create them with Scene::CreateObject); an object owns its
// components; parent and child links do not own. Destroy objects with Engine::Destroy; afterwards
// every Ref to the object, its components and its descendants tests null, and the memory goes at
// the end of the frame. Main thread only.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Component.h"
#include "platform/Ref.h"

namespace quill::platform {

class Scene;

class SceneObject : public Living {
 public:
  SceneObject(Scene& scene, std::string name);
  ~SceneObject();

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  // "Parent/Child/This" from the top of the tree.
  std::string Path() const;

  bool ActiveSelf() const { return active_; }
  // Active itself and every ancestor active.
  bool ActiveInHierarchy() const;
  // Deactivating stops the routines of every component in this subtree.
  void SetActive(bool active);

  SceneObject* Parent() const { return parent_; }
  const std::vector<SceneObject*>& Children() const { return children_; }
  // nullptr moves the object to the top level. A parent that is this object or one of its
  // descendants, or a destroyed one, is refused (logged); the object stays where it is.
  void SetParent(SceneObject* parent);

  // Objects marked to survive, and their descendants, are kept by a scene load.
  bool SurvivesSceneLoad() const { return survivesSceneLoad_; }
  void MarkSurviveSceneLoad() { survivesSceneLoad_ = true; }

  // A descendant by relative path ("Panel/Button"); active and inactive children alike.
  SceneObject* FindChild(std::string_view path) const;

  // Creates a component, runs its OnCreate, and returns it. On a destroyed object nothing is
  // created, an error is logged, and nullptr is returned.
  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    auto component = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = component.get();
    return Attach(std::move(component)) ? raw : nullptr;
  }

  template <class T>
  T* GetComponent() const {
    for (const auto& c : components_) {
      if (auto* t = dynamic_cast<T*>(c.get()); t != nullptr && c->IsAlive()) return t;
    }
    return nullptr;
  }

  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> found;
    for (const auto& c : components_) {
      if (auto* t = dynamic_cast<T*>(c.get()); t != nullptr && c->IsAlive()) found.push_back(t);
    }
    return found;
  }

  // This object first, then its descendants depth first.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!IsAlive() || (!includeInactive && !ActiveInHierarchy())) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (SceneObject* child : children_) {
      if (T* t = child->GetComponentInChildren<T>(includeInactive)) return t;
    }
    return nullptr;
  }

  const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }
  Scene& GetScene() const { return *scene_; }

 private:
  friend class Scene;
  friend class Engine;

  bool Attach(std::unique_ptr<Component> component);
  bool IsSelfOrAncestorOf(const SceneObject* other) const;
  void Detach();
  void EndLifeOfSubtree(std::vector<Component*>& endedComponents);
  void FreeDeadComponents();

  Scene* scene_;
  std::string name_;
  bool active_ = true;
  bool survivesSceneLoad_ = false;
  SceneObject* parent_ = nullptr;
  std::vector<SceneObject*> children_;
  std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace quill::platform
