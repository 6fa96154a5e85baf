#pragma once
// A scroll view that can switch from scrolling its content to carrying one object under the
// pointer. While it carries (`isTouch`), drags move `touchObj` — its pivot follows the pointer on
// the plane of its rectangle, projected with the camera of the press — and the content stays put.
// At the next release of the primary pointer, `onDragComplete(touchObj)` receives the object if it
// still exists, and carrying ends either way. The pointer leaving the view ends the view's own drag.
//
// `instance` is the most recently created drag scroll view (DragUICreatObj reports to it); it
// tests null once that one is destroyed. Component of a scene object; main thread only.
#include <cstdint>
#include <functional>

#include "platform/Ref.h"
#include "platform/SceneObject.h"
#include "platform/ui/LayoutRect.h"
#include "platform/ui/ScrollWidget.h"

namespace quill {

class DragObjManager : public platform::ScrollWidget, public platform::HoverExitReceiver {
 public:
  using DragCallback = std::function<void(platform::SceneObject* object)>;

  static DragObjManager* Instance() { return instance_.Get(); }

  platform::Ref<platform::SceneObject> touchObj;
  bool isTouch = false;

  // Replaces the callback; an empty one clears it.
  void SetDragCallback(DragCallback callback) { onDragComplete_ = std::move(callback); }
  // Starts carrying `now` (null: carrying mode with nothing to carry).
  void OutObjInformation(platform::SceneObject* now);

  void OnCreate() override;
  void OnDragMove(platform::PointerEvent& event) override;
  void OnHoverExit(platform::PointerEvent& event) override;
  void OnFrame() override;
  void OnDestroyed() override { onDragComplete_ = nullptr; }

 private:
  static platform::Ref<DragObjManager> instance_;
  DragCallback onDragComplete_;
  uint64_t releasesSeen_ = 0;
};

}  // namespace quill
