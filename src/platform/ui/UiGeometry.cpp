/*
 * Converts between world and screen points and finds where a screen point lands on a rectangle.
 * Containment builds on the local point, which builds on the plane hit, so a missed plane passes
 * up as nullopt and ends as false.
 */
#include "platform/ui/UiGeometry.h"

#include <cmath>

#include "platform/ui/LayoutRect.h"
#include "platform/ui/ViewCamera.h"

namespace quill::platform {

namespace {
// Far enough in front of any overlay UI.
constexpr double kOverlayRayStart = -1e6;
}

Vec2 UiWorldToScreen(const ViewCamera* camera, Vec3 world) {
  if (camera == nullptr) return world.XY();
  return camera->WorldToScreenPoint(world).XY();
}

Ray UiScreenRay(const ViewCamera* camera, Vec2 screen) {
  if (camera == nullptr) return {{screen.x, screen.y, kOverlayRayStart}, {0, 0, 1}};
  return camera->ScreenPointToRay(screen);
}

std::optional<Vec3> ScreenToRectPlane(const LayoutRect& rect, Vec2 screen, const ViewCamera* camera) {
  const Matrix4 world = rect.WorldMatrix();
  const Vec3 origin = world.Translation();
  const Vec3 normal = Vec3::Cross(world.TransformDirection({1, 0, 0}), world.TransformDirection({0, 1, 0}));
  const Ray ray = UiScreenRay(camera, screen);
  const double facing = Vec3::Dot(normal, ray.direction);
  if (std::abs(facing) < 1e-12) return std::nullopt;
  // Solves for the distance at which the ray meets the plane; the normal's length cancels out, so
  // it need not be normalised. Without a camera, a rectangle facing the viewer at z = 0 gives 1e6,
  // which brings the hit back to z = 0.
  const double distance = Vec3::Dot(normal, origin - ray.origin) / facing;
  if (distance < 0) return std::nullopt;
  return ray.At(distance);
}

std::optional<Vec2> ScreenToRectLocal(const LayoutRect& rect, Vec2 screen, const ViewCamera* camera) {
  const auto hit = ScreenToRectPlane(rect, screen, camera);
  if (!hit) return std::nullopt;
  return rect.WorldToLocalMatrix().TransformPoint(*hit).XY();
}

bool RectContainsScreenPoint(const LayoutRect& rect, Vec2 screen, const ViewCamera* camera) {
  const auto local = ScreenToRectLocal(rect, screen, camera);
  return local.has_value() && rect.GetRect().Contains(*local);
}

}  // namespace quill::platform
