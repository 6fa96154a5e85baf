/*
 * Decides when a carry ends by comparing the primary pointer's release count with the last one
 * seen, once a frame. OnCreate and OutObjInformation take the current count as the baseline,
 * OnDragMove moves the object in between, and OnFrame treats a changed count as the release.
 */
#include "ui/DragObjManager.h"

#include <cmath>

#include "platform/SceneObject.h"
#include "platform/ui/LayoutRect.h"
#include "platform/ui/PointerInput.h"
#include "platform/ui/UiGeometry.h"

namespace quill {

platform::Ref<DragObjManager> DragObjManager::instance_;

namespace {
uint64_t PrimaryReleases() {
  const platform::PointerInput* input = platform::PointerInput::Current();
  return input != nullptr ? input->ReleaseCount(0) : 0;
}
}  // namespace

void DragObjManager::OnCreate() {
  ScrollWidget::OnCreate();
  instance_ = this;
  releasesSeen_ = PrimaryReleases();
}

void DragObjManager::OutObjInformation(platform::SceneObject* now) {
  isTouch = true;
  touchObj = now;
  // Only a release from now on ends this carrying.
  releasesSeen_ = PrimaryReleases();
}

void DragObjManager::OnDragMove(platform::PointerEvent& event) {
  if (!isTouch) return ScrollWidget::OnDragMove(event);
  platform::SceneObject* carried = touchObj.Get();
  const auto* rect = carried != nullptr ? carried->GetComponent<platform::LayoutRect>() : nullptr;
  // With nothing movable the drag is still swallowed, so the content does not scroll in carrying
  // mode.
  if (rect == nullptr) return;
  const auto point = platform::ScreenToRectPlane(*rect, event.position, event.pressCamera);
  if (!point || !std::isfinite(point->x) || !std::isfinite(point->y) || !std::isfinite(point->z)) return;
  platform::Placement::Ensure(*carried).SetWorldPosition(*point);
}

void DragObjManager::OnHoverExit(platform::PointerEvent& event) { ScrollWidget::OnDragEnd(event); }

void DragObjManager::OnFrame() {
  const uint64_t releases = PrimaryReleases();
  if (releases == releasesSeen_) return;
  releasesSeen_ = releases;
  if (platform::SceneObject* carried = touchObj.Get()) {
    // Cleared first: the callback may start carrying again.
    touchObj = nullptr;
    isTouch = false;
    if (onDragComplete_) {
      // A copy keeps the running function alive if it calls SetDragCallback on this view.
      const DragCallback callback = onDragComplete_;
      callback(carried);
    }
    return;
  }
  // Reached when the object is null or already destroyed: the mode ends without a callback.
  touchObj = nullptr;
  isTouch = false;
}

}  // namespace quill
