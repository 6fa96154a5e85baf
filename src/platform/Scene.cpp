/*
 * Owns the scene's objects in one flat list in creation order, while the tree exists as parent and
 * child links between them. Lookups scan that list for a starting object and leave the walk below
 * it to SceneObject::FindChild. Destroyed objects stay in the list, skipped by lookups, until
 * FreeDead unlinks and erases them.
 */
#include "platform/Scene.h"

#include <algorithm>

#include "platform/Log.h"

namespace quill::platform {

Scene::~Scene() = default;

SceneObject* Scene::CreateObject(std::string name, SceneObject* parent) {
  objects_.push_back(std::make_unique<SceneObject>(*this, std::move(name)));
  SceneObject* object = objects_.back().get();
  // A refused parent, such as a destroyed one, leaves the new object at the top level; it is still
  // returned.
  if (parent != nullptr) object->SetParent(parent);
  return object;
}

SceneObject* Scene::Find(std::string_view path) const {
  if (path.starts_with('/')) return FindByPath(path.substr(1), true);
  return FindByPath(path, false);
}

SceneObject* Scene::FindByPath(std::string_view path, bool rootOnly) const {
  const size_t slash = path.find('/');
  const std::string_view first = path.substr(0, slash);
  // "A/B/C" splits into first "A" and rest "B/C". "A/" has an empty rest and finds A itself, while
  // "/" alone leaves first empty and finds nothing.
  const std::string_view rest =
      slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  if (first.empty()) return nullptr;
  for (const auto& object : objects_) {
    if (!object->IsAlive() || object->Name() != first || !object->ActiveInHierarchy()) continue;
    if (rootOnly && object->Parent() != nullptr) continue;
    if (rest.empty()) return object.get();
    SceneObject* found = object->FindChild(rest);
    // FindChild accepts inactive objects, so activity is checked here. On a miss the scan goes on
    // to the next object named first.
    if (found != nullptr && found->ActiveInHierarchy()) return found;
  }
  return nullptr;
}

SceneObject* Scene::FindRoot(std::string_view name, bool includeInactive) const {
  for (const auto& object : objects_) {
    if (object->IsAlive() && object->Parent() == nullptr && object->Name() == name &&
        (includeInactive || object->ActiveSelf())) {
      return object.get();
    }
  }
  return nullptr;
}

std::vector<SceneObject*> Scene::Roots() const {
  std::vector<SceneObject*> roots;
  for (const auto& object : objects_) {
    if (object->IsAlive() && object->Parent() == nullptr) roots.push_back(object.get());
  }
  return roots;
}

size_t Scene::ObjectCount() const {
  return static_cast<size_t>(std::count_if(objects_.begin(), objects_.end(),
                                           [](const auto& o) { return o->IsAlive(); }));
}

void Scene::FreeDead() {
  for (auto& object : objects_) {
    if (!object->IsAlive()) {
      // A live parent keeps no link to a freed child; dead ones go in this same pass.
      if (object->parent_ != nullptr && object->parent_->IsAlive()) object->Detach();
    } else {
      object->FreeDeadComponents();
    }
  }
  // Erasing comes last because the loop above reads parent_ of dead objects, which may themselves
  // be dead and must still be in memory.
  std::erase_if(objects_, [](const auto& o) { return !o->IsAlive(); });
}

}  // namespace quill::platform
