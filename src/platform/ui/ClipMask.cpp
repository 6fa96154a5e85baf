/*
 * Projects a mask's rectangle to a screen box and folds the boxes of an object and its ancestors
 * into one clip for pointer tests. ClipOf walks up the parents, calling ScreenBounds on enabled
 * masks and narrowing with Intersect; AllowsPointerAt queries the result. Nothing is cached here,
 * so each call recomputes the boxes.
 */
#include "platform/ui/ClipMask.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/SceneObject.h"
#include "platform/ui/LayoutRect.h"
#include "platform/ui/UiGeometry.h"
#include "platform/ui/UiSurface.h"

namespace quill::platform {

std::optional<Rect> ClipMask::ScreenBounds() const {
  const auto* rect = Object().GetComponent<LayoutRect>();
  const UiSurface* surface = UiSurface::Of(Object());
  if (rect == nullptr || surface == nullptr) return std::nullopt;
  const ViewCamera* camera = surface->EventCamera();
  constexpr double kFar = std::numeric_limits<double>::infinity();
  // Inverted infinities let the first finite corner set all four edges.
  double left = kFar, right = -kFar, bottom = kFar, top = -kFar;
  for (const Vec3& corner : rect->WorldCorners()) {
    const Vec2 p = UiWorldToScreen(camera, corner);
    // A corner that has no place on screen (behind the camera) leaves nothing to show.
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return Rect{};
    left = std::min(left, p.x), right = std::max(right, p.x);
    bottom = std::min(bottom, p.y), top = std::max(top, p.y);
  }
  return Rect{left, bottom, right - left, top - bottom};
}

Rect ClipMask::Intersect(const Rect& a, const Rect& b) {
  const double left = std::max(a.XMin(), b.XMin());
  const double bottom = std::max(a.YMin(), b.YMin());
  const double right = std::min(a.XMax(), b.XMax());
  const double top = std::min(a.YMax(), b.YMax());
  // Spans 0..10 and 20..30 give left 20 and right 10; clamping -10 to 0 keeps the result empty
  // through further intersections.
  return {left, bottom, std::max(0.0, right - left), std::max(0.0, top - bottom)};
}

std::optional<Rect> ClipMask::ClipOf(const SceneObject& object) {
  std::optional<Rect> clip;
  for (const SceneObject* o = &object; o != nullptr; o = o->Parent()) {
    for (const ClipMask* mask : o->GetComponents<ClipMask>()) {
      if (!mask->IsAlive() || !mask->Enabled()) continue;
      const std::optional<Rect> box = mask->ScreenBounds();
      // A mask without a box is skipped; treating it as empty would hide everything.
      if (box) clip = clip ? Intersect(*clip, *box) : *box;
    }
  }
  return clip;
}

bool ClipMask::AllowsPointerAt(const SceneObject& object, Vec2 screen) {
  const std::optional<Rect> clip = ClipOf(object);
  if (!clip) return true;
  // Zero-sized clips reject every point before Contains is consulted.
  return clip->width > 0 && clip->height > 0 && clip->Contains(screen);
}

}  // namespace quill::platform
