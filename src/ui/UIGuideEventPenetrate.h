#pragma once
// The pointer filter of a tutorial mask: the mask takes the pointer everywhere except inside one
// rectangle, the hole `trans`, where the pointer reaches the UI underneath and `onClickCallback`
// fires — once per pointer test, so a tap (press, release and hover tests) can fire it several
// times. With `isResCast` false the mask never takes the pointer; without a hole it always does.
// Component of the mask's object (which needs a visual to be hit at all); main thread only.
#include <functional>

#include "platform/Component.h"
#include "platform/Ref.h"
#include "platform/ui/LayoutRect.h"
#include "platform/ui/Pointer.h"

namespace quill {

class UIGuideEventPenetrate : public platform::Component, public platform::HitFilter {
 public:
  platform::Ref<platform::LayoutRect> trans;
  bool isResCast = true;

  // Replaces the callback; an empty one clears it.
  void SetClickCallback(std::function<void()> callback) { onClickCallback_ = std::move(callback); }
  // True when the mask takes the pointer at screen point `sp`, false when the pointer passes.
  bool IsRaycastLocationValid(platform::Vec2 sp, const platform::ViewCamera* eventCamera);

  bool AcceptsPointerAt(platform::Vec2 screen, const platform::ViewCamera* camera) override {
    return IsRaycastLocationValid(screen, camera);
  }
  void OnDestroyed() override { onClickCallback_ = nullptr; }

 private:
  std::function<void()> onClickCallback_;
};

}  // namespace quill
