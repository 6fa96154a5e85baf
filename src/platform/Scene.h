#pragma once
// The scene: owner of every scene object, with lookup by path and by component type.
//
// Owned by the Engine. Objects are kept in creation order; lookups skip destroyed objects and, unless
// asked otherwise, inactive ones. Main thread only.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SceneObject.h"

namespace quill::platform {

class Engine;

class Scene {
 public:
  explicit Scene(Engine& engine) : engine_(&engine) {}
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;
  ~Scene();

  // A new active object, at the top level or under `parent`.
  SceneObject* CreateObject(std::string name, SceneObject* parent = nullptr);

  // An active object by name or path. "Name" matches any active object so named; "A/B/C" walks
  // from an active object named A through its children; "/A/B" requires A at the top level.
  SceneObject* Find(std::string_view path) const;
  // A top-level object by name.
  SceneObject* FindRoot(std::string_view name, bool includeInactive = false) const;

  template <class T>
  T* FindComponentOfType(bool includeInactive = false) const {
    for (const auto& object : objects_) {
      if (!object->IsAlive() || (!includeInactive && !object->ActiveInHierarchy())) continue;
      if (T* t = object->GetComponent<T>()) return t;
    }
    return nullptr;
  }

  template <class T>
  std::vector<T*> FindComponentsOfType(bool includeInactive = false) const {
    std::vector<T*> found;
    for (const auto& object : objects_) {
      if (!object->IsAlive() || (!includeInactive && !object->ActiveInHierarchy())) continue;
      for (T* t : object->GetComponents<T>()) found.push_back(t);
    }
    return found;
  }

  std::vector<SceneObject*> Roots() const;
  // Live objects, active or not.
  size_t ObjectCount() const;
  const std::string& Name() const { return name_; }
  Engine& GetEngine() const { return *engine_; }

 private:
  friend class Engine;

  SceneObject* FindByPath(std::string_view path, bool rootOnly) const;
  // Frees destroyed objects and components; their OnDestroyed hooks have run.
  void FreeDead();

  Engine* engine_;
  std::string name_ = "Main";
  std::vector<std::unique_ptr<SceneObject>> objects_;
};

}  // namespace quill::platform
