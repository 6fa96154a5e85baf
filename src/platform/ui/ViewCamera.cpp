/*
 * Converts points between world space, the camera's own view space and screen pixels. Both
 * directions share one scale, world units per pixel, which is fixed for an orthographic camera and
 * grows in proportion to depth for a perspective one. Placement and screen size are read afresh on
 * each call, so a result holds only until the object moves or the screen is resized.
 */
#include "platform/ui/ViewCamera.h"

#include <cmath>
#include <numbers>

#include "platform/SceneObject.h"
#include "platform/ui/Placement.h"
#include "platform/ui/Screen.h"

namespace quill::platform {

void ViewCamera::SetFieldOfView(double degrees) {
  if (degrees > 0 && degrees < 180) fieldOfView_ = degrees;
}

Vec3 ViewCamera::WorldPosition() const { return Placement::WorldMatrixOf(&Object()).Translation(); }

Rotation ViewCamera::WorldRotation() const {
  const Placement* placement = Placement::Of(Object());
  return placement != nullptr ? placement->WorldRotation() : Rotation{};
}

double ViewCamera::PixelScale() const {
  const double halfHeight = CurrentScreen().height / 2.0;
  if (orthographic_) return orthographicSize_ / halfHeight;
  // Half the vertical angle in radians is degrees * pi / 360, and its tangent is half the view's
  // height at distance 1. At 60 degrees on a screen 1080 pixels high this is 0.577 / 540, about
  // 0.00107 units per pixel.
  return std::tan(fieldOfView_ * std::numbers::pi / 360.0) / halfHeight;
}

double ViewCamera::UnitsPerPixelAt(double distance) const {
  return orthographic_ ? PixelScale() : PixelScale() * distance;
}

Vec3 ViewCamera::WorldToScreenPoint(Vec3 world) const {
  const Vec3 view = WorldRotation().Inverse().Rotate(world - WorldPosition());
  const ScreenSize screen = CurrentScreen();
  const double perPixel = orthographic_ ? PixelScale() : PixelScale() * view.z;
  // A perspective point level with the camera has z 0 and would divide by zero, so it is put at
  // the screen centre. A point behind the camera has a negative z, which also mirrors its x and y
  // about the centre; look at z before using them.
  if (perPixel == 0) return {screen.width / 2.0, screen.height / 2.0, view.z};
  return {screen.width / 2.0 + view.x / perPixel, screen.height / 2.0 + view.y / perPixel, view.z};
}

Vec3 ViewCamera::ScreenToWorldPoint(Vec3 screenPoint) const {
  const ScreenSize screen = CurrentScreen();
  const double perPixel = UnitsPerPixelAt(screenPoint.z);
  const Vec3 view{(screenPoint.x - screen.width / 2.0) * perPixel,
                  (screenPoint.y - screen.height / 2.0) * perPixel, screenPoint.z};
  return WorldPosition() + WorldRotation().Rotate(view);
}

Ray ViewCamera::ScreenPointToRay(Vec2 screenPoint) const {
  const ScreenSize screen = CurrentScreen();
  const Vec3 offset{(screenPoint.x - screen.width / 2.0) * PixelScale(),
                    (screenPoint.y - screen.height / 2.0) * PixelScale(), 0};
  const Rotation rotation = WorldRotation();
  if (orthographic_) {
    // Orthographic rays are parallel: the pixel shifts the origin, not the direction.
    return {WorldPosition() + rotation.Rotate(offset), rotation.Rotate({0, 0, 1})};
  }
  // The perspective scale is per unit of distance, so `offset` lies on the plane at distance 1 and
  // adding z = 1 completes the direction.
  return {WorldPosition(), rotation.Rotate(offset + Vec3{0, 0, 1}).Normalised()};
}

}  // namespace quill::platform
