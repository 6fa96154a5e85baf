/*
 * Decides whether the mask takes a pointer test, and runs the callback when the pointer falls in
 * the hole.
 */
#include "ui/UIGuideEventPenetrate.h"

#include "platform/ui/LayoutRect.h"
#include "platform/ui/UiGeometry.h"

namespace quill {

bool UIGuideEventPenetrate::IsRaycastLocationValid(platform::Vec2 sp,
                                                   const platform::ViewCamera* eventCamera) {
  const platform::LayoutRect* hole = trans.Get();
  // Comes before the isResCast test, so a missing hole blocks even with isResCast false.
  if (hole == nullptr) return true;
  if (!isResCast) return false;
  if (!platform::RectContainsScreenPoint(*hole, sp, eventCamera)) return true;
  if (onClickCallback_) {
    // A copy is called because the callback may replace or clear the stored one while it runs.
    const std::function<void()> callback = onClickCallback_;
    callback();
  }
  return false;
}

}  // namespace quill
