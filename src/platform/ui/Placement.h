#pragma once
// Placement: where a scene object sits — position, rotation and scale relative to its parent
// object, and the world transform that follows from the chain of parents. An object without a
// Placement sits at its parent's origin, unrotated and unscaled.
//
// LayoutRect (UI objects) derives from it and computes the local position from its anchors;
// code that moves things (tweens, placement helpers) works on Placement and so on both.
// Component of a scene object; main thread only.
#include "platform/Component.h"
#include "platform/ui/Vector.h"

namespace quill::platform {

class SceneObject;

class Placement : public Component {
 public:
  virtual Vec3 LocalPosition() const { return localPosition_; }
  virtual void SetLocalPosition(Vec3 position) { localPosition_ = position; }
  virtual Rotation LocalRotation() const { return localRotation_; }
  virtual void SetLocalRotation(const Rotation& rotation) { localRotation_ = rotation; }
  virtual Vec3 LocalScale() const { return localScale_; }
  virtual void SetLocalScale(Vec3 scale) { localScale_ = scale; }

  Matrix4 LocalMatrix() const;
  // The parents' world transform times LocalMatrix().
  Matrix4 WorldMatrix() const;
  // The inverse of WorldMatrix() (see Matrix4::ComposeInverse for zero scales).
  Matrix4 WorldToLocalMatrix() const;
  Vec3 WorldPosition() const { return WorldMatrix().Translation(); }
  // Moves the object so that its origin lands on `position` (as near as a parent scaled by zero
  // allows).
  void SetWorldPosition(Vec3 position);
  Rotation WorldRotation() const;
  // The product of the scales up the chain, ignoring rotations (exact without rotation).
  Vec3 LossyScale() const;

  // The placement of `object`, of `object`'s nearest ancestor, or null.
  static Placement* Of(const SceneObject& object);
  // The object's placement, created when it has none.
  static Placement& Ensure(SceneObject& object);
  // The world transform of an object (identity for none; objects without a placement inherit
  // their parent's), and its inverse.
  static Matrix4 WorldMatrixOf(const SceneObject* object);
  static Matrix4 WorldToLocalMatrixOf(const SceneObject* object);

 private:
  Vec3 localPosition_;
  Rotation localRotation_;
  Vec3 localScale_{1, 1, 1};
};

// Moves `object` under `parent` (nullptr: to the top level). With `keepWorld` its position,
// rotation and scale in the world stay as they were and its local values change; otherwise its
// local values stay and it moves with the new parent. A refused move (see SceneObject::SetParent)
// changes nothing.
void Reparent(SceneObject& object, SceneObject* parent, bool keepWorld);

}  // namespace quill::platform
