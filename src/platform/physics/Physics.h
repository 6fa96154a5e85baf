#pragma once
// Ray casts against the colliders of a scene (physics/Shapes.h): the nearest hit of an enabled
// collider on an active object whose layer is in the mask, within a distance. A ray whose origin or
// direction is not finite, or whose direction is zero, hits nothing. Main thread only.
#include <limits>
#include <optional>

#include "platform/Ref.h"
#include "platform/ui/Vector.h"

namespace quill::platform {

class Collider;
class Scene;
class SceneObject;

// Every layer except layer 2, the one reserved for objects that ray casts should not see.
inline constexpr int kIgnoreRaycastLayer = 2;
inline constexpr int kDefaultRaycastLayers = ~(1 << kIgnoreRaycastLayer);

struct RaycastHit {
  Vec3 point;
  Vec3 normal;
  double distance = 0;
  Ref<Collider> collider;
  SceneObject* Object() const;
};

std::optional<RaycastHit> Raycast(const Scene& scene, const Ray& ray,
                                  double maxDistance = std::numeric_limits<double>::infinity(),
                                  int layerMask = kDefaultRaycastLayers);

}  // namespace quill::platform
