#pragma once
// Screen geometry of UI rectangles. `camera` is the camera the UI is seen through; null means a
// surface in Overlay mode, whose world units are screen pixels and which is seen straight on.
// Main thread only.
#include <optional>

#include "platform/ui/Vector.h"

namespace quill::platform {

class LayoutRect;
class ViewCamera;

// The screen point of a world point (z dropped).
Vec2 UiWorldToScreen(const ViewCamera* camera, Vec3 world);
// The ray through a screen point: from the camera, or (no camera) straight along +z from far in
// front of the UI.
Ray UiScreenRay(const ViewCamera* camera, Vec2 screen);
// Where the screen point's ray meets the plane of `rect`, in world space; nullopt when the ray
// runs parallel to the plane or the plane lies behind the ray's origin.
std::optional<Vec3> ScreenToRectPlane(const LayoutRect& rect, Vec2 screen, const ViewCamera* camera);
// The same point in the rectangle's local space (origin at its pivot).
std::optional<Vec2> ScreenToRectLocal(const LayoutRect& rect, Vec2 screen, const ViewCamera* camera);
// Whether the screen point falls inside the rectangle (edges included).
bool RectContainsScreenPoint(const LayoutRect& rect, Vec2 screen, const ViewCamera* camera);

}  // namespace quill::platform
