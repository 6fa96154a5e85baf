#pragma once
// Collider shapes that ray casts hit, laid out in their object's local space and carried into the
// world by the object's Placement (position, rotation and scale):
//   BoxCollider     a box: `center`, `size` (3D)
//   SphereCollider  a sphere: `center`, `radius`, scaled by the largest axis of the world scale
//   BoxCollider2D   a flat rectangle in the object's XY plane: `offset`, `size` (2D colliders of
//                   sprites and UI), hit from either side
// Components of scene objects; main thread only.
#include "platform/Collider.h"

namespace quill::platform {

class BoxCollider : public Collider {
 public:
  Vec3 center;
  Vec3 size{1, 1, 1};
  std::optional<ColliderHit> Intersect(const Ray& worldRay) const override;
};

class SphereCollider : public Collider {
 public:
  Vec3 center;
  double radius = 0.5;
  std::optional<ColliderHit> Intersect(const Ray& worldRay) const override;
};

class BoxCollider2D : public Collider {
 public:
  Vec2 offset;
  Vec2 size{1, 1};
  std::optional<ColliderHit> Intersect(const Ray& worldRay) const override;
};

}  // namespace quill::platform
