#pragma once
// A camera: projects the world onto the screen and back, for pointer tests and the geometry
// helpers. It looks along +z of its object's Placement (rotated with it), with x to the right and
// y up; screen points are in pixels from the lower-left corner of the screen, and their z is the
// distance in front of the camera along its view direction.
//
// Perspective: `fieldOfView` is the vertical angle in degrees. Orthographic: `orthographicSize` is
// half the view's height in world units. Component of a scene object; main thread only.
#include <optional>

#include "platform/Component.h"
#include "platform/ui/Vector.h"

namespace quill::platform {

class ViewCamera : public Component {
 public:
  bool Orthographic() const { return orthographic_; }
  void SetOrthographic(bool on) { orthographic_ = on; }
  double FieldOfView() const { return fieldOfView_; }
  // Angles outside (0, 180) are refused.
  void SetFieldOfView(double degrees);
  double OrthographicSize() const { return orthographicSize_; }
  void SetOrthographicSize(double size) { orthographicSize_ = size > 0 ? size : orthographicSize_; }

  Vec3 WorldToScreenPoint(Vec3 world) const;
  Vec3 ScreenToWorldPoint(Vec3 screen) const;
  Ray ScreenPointToRay(Vec2 screen) const;

  // World units that one screen pixel covers at `distance` in front of the camera.
  double UnitsPerPixelAt(double distance) const;
  Vec3 WorldPosition() const;
  Rotation WorldRotation() const;

 private:
  // World units per pixel per unit of distance (perspective) or per pixel (orthographic).
  double PixelScale() const;

  bool orthographic_ = false;
  double fieldOfView_ = 60;
  double orthographicSize_ = 5;
};

}  // namespace quill::platform
