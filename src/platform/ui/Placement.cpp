/*
 * Builds world transforms by recursing from an object to the root and combining local values on
 * the way back. Nothing is cached, so a change to an ancestor shows in the next call. The code
 * reads local values through the virtual getters, which lets derived placements compute theirs.
 * Reparenting uses these results to work out new local values under the other parent.
 */
#include "platform/ui/Placement.h"

#include "platform/SceneObject.h"

namespace quill::platform {

Matrix4 Placement::LocalMatrix() const {
  return Matrix4::Compose(LocalPosition(), LocalRotation(), LocalScale());
}

Matrix4 Placement::WorldMatrixOf(const SceneObject* object) {
  if (object == nullptr) return {};
  const Matrix4 parent = WorldMatrixOf(object->Parent());
  const auto* own = object->GetComponent<Placement>();
  return own != nullptr ? parent * own->LocalMatrix() : parent;
}

Matrix4 Placement::WorldToLocalMatrixOf(const SceneObject* object) {
  if (object == nullptr) return {};
  const Matrix4 parent = WorldToLocalMatrixOf(object->Parent());
  const auto* own = object->GetComponent<Placement>();
  if (own == nullptr) return parent;
  // Inverting parent * local swaps the factors, so the own inverse goes on the left: a world point
  // first enters the parent's space, then this one.
  return Matrix4::ComposeInverse(own->LocalPosition(), own->LocalRotation(), own->LocalScale()) * parent;
}

Matrix4 Placement::WorldMatrix() const { return WorldMatrixOf(&Object()); }

Matrix4 Placement::WorldToLocalMatrix() const { return WorldToLocalMatrixOf(&Object()); }

void Placement::SetWorldPosition(Vec3 position) {
  // Uses the parent's inverse because a local position is expressed in the parent's space, not in
  // the object's own.
  SetLocalPosition(WorldToLocalMatrixOf(Object().Parent()).TransformPoint(position));
}

Rotation Placement::WorldRotation() const {
  Rotation rotation = LocalRotation();
  for (const SceneObject* o = Object().Parent(); o != nullptr; o = o->Parent()) {
    if (const auto* p = o->GetComponent<Placement>()) rotation = p->LocalRotation() * rotation;
  }
  return rotation;
}

Vec3 Placement::LossyScale() const {
  Vec3 scale = LocalScale();
  for (const SceneObject* o = Object().Parent(); o != nullptr; o = o->Parent()) {
    if (const auto* p = o->GetComponent<Placement>()) scale = Vec3::Scale(scale, p->LocalScale());
  }
  return scale;
}

Placement* Placement::Of(const SceneObject& object) {
  for (const SceneObject* o = &object; o != nullptr; o = o->Parent()) {
    if (auto* p = o->GetComponent<Placement>()) return p;
  }
  return nullptr;
}

Placement& Placement::Ensure(SceneObject& object) {
  if (auto* p = object.GetComponent<Placement>()) return *p;
  return *object.AddComponent<Placement>();
}

namespace {
// A zero parent scale cannot be divided out, so the world value is kept: 6 under 2 gives 3, 6
// under 0 gives 6.
double Ratio(double a, double b) { return b != 0 ? a / b : a; }
}  // namespace

void Reparent(SceneObject& object, SceneObject* parent, bool keepWorld) {
  auto* placement = object.GetComponent<Placement>();
  if (!keepWorld || placement == nullptr) {
    object.SetParent(parent);
    return;
  }
  // World values must be read before SetParent, since they follow from the chain of parents.
  const Vec3 worldPosition = placement->WorldPosition();
  const Rotation worldRotation = placement->WorldRotation();
  const Vec3 worldScale = placement->LossyScale();
  SceneObject* before = object.Parent();
  object.SetParent(parent);
  // Asking for the parent it already has also leaves the parent unchanged; the second test keeps
  // that from counting as a refusal.
  if (object.Parent() == before && before != parent) return;  // refused

  Rotation parentRotation;
  Vec3 parentScale{1, 1, 1};
  if (parent != nullptr) {
    if (const auto* p = Placement::Of(*parent)) {
      parentRotation = p->WorldRotation();
      parentScale = p->LossyScale();
    }
  }
  placement->SetLocalRotation(parentRotation.Inverse() * worldRotation);
  placement->SetLocalScale({Ratio(worldScale.x, parentScale.x), Ratio(worldScale.y, parentScale.y),
                            Ratio(worldScale.z, parentScale.z)});
  placement->SetWorldPosition(worldPosition);
}

}  // namespace quill::platform
