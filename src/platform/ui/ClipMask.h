#pragma once
// A rectangular mask: what is drawn below its object (the object's own visuals and all its
// descendants, nested surfaces included) shows only inside the mask's rectangle, and the pointer
// hits those visuals only there. Nested masks intersect. A scroll view's viewport carries one so
// its content is clipped to the view.
//
// The clip is the screen-aligned bounding box of the rectangle's corners on screen (the rectangle
// itself unless it is rotated or seen in perspective); drawing and pointer tests use the same box,
// so what is hidden is never hit. A disabled mask, or one on an object without a LayoutRect or
// outside any UiSurface, has no effect. Component of a scene object; main thread only.
#include <optional>

#include "platform/Component.h"
#include "platform/ui/Vector.h"

namespace quill::platform {

class SceneObject;

class ClipMask : public Component {
 public:
  // The clip box in screen pixels (from the lower-left corner, y upward); nullopt when the mask has
  // no effect. An empty box (zero width or height) hides everything.
  std::optional<Rect> ScreenBounds() const;

  // The intersection of the clip boxes of the enabled masks on `object` and its ancestors; nullopt
  // when none applies.
  static std::optional<Rect> ClipOf(const SceneObject& object);
  // False when a mask on the object or an ancestor hides the screen point.
  static bool AllowsPointerAt(const SceneObject& object, Vec2 screen);
  // The overlap of two boxes (zero width or height when they do not overlap).
  static Rect Intersect(const Rect& a, const Rect& b);
};

}  // namespace quill::platform
