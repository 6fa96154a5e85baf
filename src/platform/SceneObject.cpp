/*
 * Maintains the tree links, activity and components of a scene object. Activity is derived by
 * walking up the parents, so changes that can turn a subtree inactive compare the state before and
 * after and tell the engine only on a real transition. Destruction has two stages:
 * EndLifeOfSubtree marks objects and components dead and collects the components, and the memory
 * is released later.
 */
#include "platform/SceneObject.h"

#include <algorithm>
#include <exception>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Scene.h"

namespace quill::platform {

SceneObject::SceneObject(Scene& scene, std::string name) : scene_(&scene), name_(std::move(name)) {}

SceneObject::~SceneObject() = default;

std::string SceneObject::Path() const {
  return parent_ != nullptr ? parent_->Path() + "/" + name_ : name_;
}

bool SceneObject::ActiveInHierarchy() const {
  for (const SceneObject* o = this; o != nullptr; o = o->parent_) {
    if (!o->active_) return false;
  }
  return true;
}

void SceneObject::SetActive(bool active) {
  if (active_ == active) return;
  // Taken before the flag changes. Under an inactive parent this is false, so switching the object
  // off does not notify the engine.
  const bool wasActive = ActiveInHierarchy();
  active_ = active;
  if (wasActive && !active) scene_->GetEngine().OnSubtreeDeactivated(*this);
}

bool SceneObject::IsSelfOrAncestorOf(const SceneObject* other) const {
  for (; other != nullptr; other = other->parent_) {
    if (other == this) return true;
  }
  return false;
}

void SceneObject::Detach() {
  if (parent_ == nullptr) return;
  std::erase(parent_->children_, this);
  parent_ = nullptr;
}

void SceneObject::SetParent(SceneObject* parent) {
  if (parent == parent_) return;
  // Accepting this object or a descendant as parent would close a loop, and the upward walks over
  // parent_ would never end.
  if (parent != nullptr && (IsSelfOrAncestorOf(parent) || !parent->IsAlive())) {
    LogError("cannot move '" + name_ + "' under '" + parent->Name() +
             "': it would become its own descendant or the parent is destroyed");
    return;
  }
  const bool wasActive = ActiveInHierarchy();
  Detach();
  parent_ = parent;
  if (parent != nullptr) parent->children_.push_back(this);
  // An object whose own flag stays true still becomes inactive when moved under an inactive
  // parent.
  if (wasActive && !ActiveInHierarchy()) scene_->GetEngine().OnSubtreeDeactivated(*this);
}

SceneObject* SceneObject::FindChild(std::string_view path) const {
  const SceneObject* current = this;
  while (!path.empty() && current != nullptr) {
    const size_t slash = path.find('/');
    const std::string_view name = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    const SceneObject* next = nullptr;
    for (const SceneObject* child : current->children_) {
      // The first live child with the name is taken. For "Panel/Button" the first round moves to
      // Panel and leaves "Button" in path; the second looks among Panel's children.
      if (child->IsAlive() && child->name_ == name) {
        next = child;
        break;
      }
    }
    current = next;
  }
  // An empty path never leaves this object and counts as not found.
  return const_cast<SceneObject*>(current == this ? nullptr : current);
}

bool SceneObject::Attach(std::unique_ptr<Component> component) {
  if (!IsAlive()) {
    LogError("cannot add a component to '" + name_ + "': the object is destroyed");
    return false;
  }
  Component* raw = component.get();
  raw->object_ = this;
  components_.push_back(std::move(component));
  // The component is linked, stored and known to the engine before OnCreate runs, so OnCreate can
  // already reach its object and sibling components.
  scene_->GetEngine().OnComponentAttached(raw);
  try {
    raw->OnCreate();
  } catch (const std::exception& e) {
    // A component whose OnCreate throws a standard exception stays attached, and the caller still
    // gets it.
    LogException(std::string("OnCreate of a component on '") + name_ + "' failed: " + e.what());
  }
  return true;
}

void SceneObject::EndLifeOfSubtree(std::vector<Component*>& endedComponents) {
  // Children go first, so components of descendants precede this object's own in the list. The
  // collected pointers stay valid because nothing is freed here.
  for (SceneObject* child : children_) child->EndLifeOfSubtree(endedComponents);
  for (auto& component : components_) {
    // A component that ended earlier is not reported a second time.
    if (!component->IsAlive()) continue;
    component->EndLife();
    endedComponents.push_back(component.get());
  }
  if (IsAlive()) EndLife();
}

void SceneObject::FreeDeadComponents() {
  std::erase_if(components_, [](const auto& c) { return !c->IsAlive(); });
}

}  // namespace quill::platform
