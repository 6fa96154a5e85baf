#pragma once
// A contact volume of a scene object. When another collider enters, stays in or leaves a trigger
// volume, the engine tells the components of both objects (Engine::RaiseTrigger); physics proper
// (who touches whom) is the caller's, a test's or the executable's.
//
// Colliders with a shape (physics/Shapes.h) can also be hit by ray casts (physics/Physics.h); the
// base has none. `layer` (0..31) is the physics layer ray casts filter by. Main thread only.
#include <optional>

#include "platform/Component.h"
#include "platform/ui/Vector.h"

namespace quill::platform {

struct ColliderHit {
  double distance = 0;  // along the ray, in world units
  Vec3 normal;          // the surface normal at the hit, unit length, facing the ray
};

class Collider : public Component {
 public:
  bool isTrigger = true;
  int layer = 0;

  // Where the ray (unit direction, world space) first meets the shape from outside, at a distance
  // of 0 or more; nullopt when it misses, starts inside the shape, or the shape has no extent.
  virtual std::optional<ColliderHit> Intersect(const Ray& /*worldRay*/) const { return std::nullopt; }
};

enum class TriggerPhase { Enter, Stay, Exit };

}  // namespace quill::platform
