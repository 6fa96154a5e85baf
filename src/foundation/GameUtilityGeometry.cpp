// The screen-geometry helpers of GameUtility: thin wrappers over the platform's camera, physics and
// UI-rectangle geometry.
#include <cmath>

#include "foundation/GameUtility.h"
#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/physics/Physics.h"
#include "platform/ui/LayoutRect.h"
#include "platform/ui/TextWidget.h"
#include "platform/ui/UiGeometry.h"
#include "platform/ui/ViewCamera.h"

namespace quill {

using platform::Vec2;
using platform::Vec3;

// Leaves distance and layers to the defaults of platform::Raycast. The scene is fetched from the
// current engine at the call, so none is kept between calls.
std::optional<platform::RaycastHit> GameUtility::Raycast(const platform::Ray& ray) {
  return platform::Raycast(platform::Engine::Current().GetScene(), ray);
}

// The first remainder may be negative, so 32 is added and the remainder taken again: -1 gives -1,
// then 31, then 31, while 33 gives 1, then 33, then 1.
std::optional<platform::RaycastHit> GameUtility::Raycast(const platform::Ray& ray, double maxDistance,
                                                         int luaLayerMask) {
  // One layer number; a negative one wraps as a shift count does (-1 is layer 31).
  const int layer = ((luaLayerMask % 32) + 32) % 32;
  // The shift is unsigned because layer 31 does not fit a signed 1; the cast keeps the bit
  // pattern.
  return platform::Raycast(platform::Engine::Current().GetScene(), ray, maxDistance,
                           static_cast<int>(1u << layer));
}

Vec3 GameUtility::WorldToScreenPoint(const platform::ViewCamera* cam, Vec3 worldPoint) {
  // A null camera is passed on, since the UI projection gives it the Overlay meaning; the 3D
  // versions below answer zero instead.
  return Vec3(platform::UiWorldToScreen(cam, worldPoint));
}

Vec3 GameUtility::WorldToScreenPoint3D(const platform::ViewCamera* cam, Vec3 worldPoint) {
  return cam != nullptr ? cam->WorldToScreenPoint(worldPoint) : Vec3{};
}

Vec3 GameUtility::ScreenToWorldPoint3D(const platform::ViewCamera* cam, Vec3 pos) {
  return cam != nullptr ? cam->ScreenToWorldPoint(pos) : Vec3{};
}

platform::Ray GameUtility::ScreenPointToRay(const platform::ViewCamera* cam, Vec3 pos) {
  // Drops the z of `pos`; x and y alone choose the ray.
  return platform::UiScreenRay(cam, pos.XY());
}

Vec3 GameUtility::ScreenPointToWorld(const platform::LayoutRect* rect, Vec2 screenPoint,
                                     const platform::ViewCamera* cam) {
  if (rect == nullptr) return {};
  // A miss becomes the zero vector, which a real hit at the origin would also give.
  return platform::ScreenToRectPlane(*rect, screenPoint, cam).value_or(Vec3{});
}

bool GameUtility::RectangleContainsScreenPoint(const platform::LayoutRect* rect, Vec2 screenPoint,
                                               const platform::ViewCamera* cam) {
  return rect != nullptr && platform::RectContainsScreenPoint(*rect, screenPoint, cam);
}

Vec2 GameUtility::ScreenPointToLocalPointInRectangle(const platform::ViewCamera* cam,
                                                     const platform::LayoutRect* rect, Vec2 screenPoint) {
  if (rect == nullptr) return {};
  return platform::ScreenToRectLocal(*rect, screenPoint, cam).value_or(Vec2{});
}

// Example in Overlay mode, both rects unscaled, unrotated and with the pivot at the lower-left
// corner: `from` is 100 x 40 at (300, 200), `to` is 200 x 100 at (400, 300). Then c is (50, 20), s
// is (350, 220), l is (-50, -80), and taking off the centre (100, 50) gives (-150, -130).
Vec2 GameUtility::SwitchToRectTransform(const platform::ViewCamera* cam, const platform::LayoutRect* from,
                                        const platform::LayoutRect* to) {
  if (from == nullptr || to == nullptr) return {};
  // 1. The offset from `from`'s pivot to its centre.
  const platform::Rect r = from->GetRect();
  // GetRect is measured from the pivot, so XMin is 0 for a pivot on the left edge and minus half
  // the width for a centred one.
  const Vec2 c{r.width * 0.5 + r.XMin(), r.height * 0.5 + r.YMin()};
  // 2. `from`'s pivot on the screen, moved by that offset.
  const Vec2 s = platform::UiWorldToScreen(cam, from->WorldPosition()) + c;
  // 3. That point in `to`'s local space.
  const Vec2 l = platform::ScreenToRectLocal(*to, s, cam).value_or(Vec2{});
  // 4. Relative to `to`'s centre.
  const platform::Rect t = to->GetRect();
  // When step 3 misses the plane, l is (0, 0) and the result is the negated centre offset of `to`.
  return {l.x - (t.width * 0.5 + t.XMin()), l.y - (t.height * 0.5 + t.YMin())};
}

void GameUtility::ResizeTextWidth(platform::TextWidget* text) {
  if (text == nullptr) return;
  platform::LayoutRect* rect = text->Object().GetComponent<platform::LayoutRect>();
  if (rect == nullptr) return;
  rect->SetSizeWithCurrentAnchors(platform::Axis::Horizontal, text->PreferredWidth());
  // Reads the height after the width has been set and writes that same value back.
  rect->SetSizeWithCurrentAnchors(platform::Axis::Vertical, rect->Size().y);
}

}  // namespace quill
