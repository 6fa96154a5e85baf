#pragma once
// Press feedback for a standard button on the same object: the object shrinks to 92 % (x and y;
// z is set to 1) over 0.08 s while pressed and springs back over 0.08 s when released or left; it
// shrinks again when the pointer comes back while still pressed. A button that is not interactable
// snaps to the rest scale instead. The button's own transition is switched off.
//
// The button is looked for when the component is created and, failing that, when it starts (so the
// order of components in a prefab does not matter). Without a button the component does nothing:
// the object keeps its scale. Component of a scene object; main thread only.
#include "platform/Component.h"
#include "platform/Ref.h"
#include "platform/tween/Tween.h"
#include "platform/ui/ButtonWidget.h"
#include "platform/ui/Pointer.h"
#include "platform/ui/Vector.h"

namespace quill {

class ButtonScaler : public platform::Component,
                     public platform::PressReceiver,
                     public platform::ReleaseReceiver,
                     public platform::HoverEnterReceiver,
                     public platform::HoverExitReceiver {
 public:
  static constexpr float PRESSED_SCALE = 0.92f;
  static constexpr float TRANS_DURATION = 0.08f;

  bool isDown = false;
  platform::Vec3 initScale;
  platform::Vec3 pressedScale;

  platform::ButtonWidget* Button() const { return button_.Get(); }

  void OnCreate() override { FindButton(); }
  void OnStart() override;
  void OnPress(platform::PointerEvent& event) override;
  void OnRelease(platform::PointerEvent& event) override;
  void OnHoverEnter(platform::PointerEvent& event) override;
  void OnHoverExit(platform::PointerEvent& event) override;

 private:
  void FindButton();
  void ScaleTo(platform::Vec3 scale, bool animate);
  void ScaleStep();
  void ReverseStep();

  platform::Ref<platform::ButtonWidget> button_;
  platform::TweenHandle tween_;
};

}  // namespace quill
