/*
 * Tests the scene's colliders one by one and keeps the closest hit so far.
 */
#include "platform/physics/Physics.h"

#include <cmath>

#include "platform/Collider.h"
#include "platform/Scene.h"
#include "platform/SceneObject.h"

namespace quill::platform {

namespace {
bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}  // namespace

SceneObject* RaycastHit::Object() const {
  Collider* c = collider.Get();
  return c != nullptr ? &c->Object() : nullptr;
}

std::optional<RaycastHit> Raycast(const Scene& scene, const Ray& ray, double maxDistance, int layerMask) {
  // A NaN limit is refused here because the distance comparison below is false for NaN and would
  // let hits at any distance through.
  if (!Finite(ray.origin) || !Finite(ray.direction) || ray.direction.Length() == 0 ||
      std::isnan(maxDistance)) {
    return std::nullopt;
  }
  // With a unit direction the distances are world units, like maxDistance; the sphere's quadratic
  // also relies on it.
  const Ray unit{ray.origin, ray.direction.Normalised()};
  std::optional<RaycastHit> nearest;
  for (Collider* collider : scene.FindComponentsOfType<Collider>()) {
    if (!collider->IsActiveAndEnabled()) continue;
    // The range check comes first because shifting by a negative or too large layer is undefined.
    if (collider->layer < 0 || collider->layer > 31 || (layerMask & (1 << collider->layer)) == 0) continue;
    const auto hit = collider->Intersect(unit);
    if (!hit || hit->distance > maxDistance) continue;
    // On equal distances the collider found first stays.
    if (nearest && nearest->distance <= hit->distance) continue;
    nearest = RaycastHit{unit.At(hit->distance), hit->normal, hit->distance, collider};
  }
  return nearest;
}

}  // namespace quill::platform
