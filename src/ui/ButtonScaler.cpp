/*
 * Pointer events set isDown and choose between two scales cached when the button was found; every
 * scale change passes through ScaleTo, which holds the single running tween. Until FindButton has
 * succeeded, the steps return early.
 */
#include "ui/ButtonScaler.h"

#include "platform/SceneObject.h"
#include "platform/tween/Tweens.h"
#include "platform/ui/Placement.h"

namespace quill {

void ButtonScaler::FindButton() {
  platform::ButtonWidget* button = Object().GetComponent<platform::ButtonWidget>();
  if (button == nullptr) return;
  button_ = button;
  initScale = platform::Placement::Ensure(Object()).LocalScale();
  // A rest scale of (2, 1) gives a pressed scale of (1.84, 0.92).
  pressedScale = {initScale.x * PRESSED_SCALE, initScale.y * PRESSED_SCALE, 1};
  button->SetTransition(platform::ButtonTransition::None);
}

void ButtonScaler::OnStart() {
  if (button_.IsNull()) FindButton();
}

void ButtonScaler::ScaleTo(platform::Vec3 scale, bool animate) {
  // A tween still running would go on writing the scale and fight the new target.
  tween_.Kill();
  platform::Placement& placement = platform::Placement::Ensure(Object());
  if (animate) {
    tween_ = platform::TweenLocalScale(placement, scale, TRANS_DURATION);
  } else {
    placement.SetLocalScale(scale);
  }
}

void ButtonScaler::ScaleStep() {
  if (button_.IsNull()) return;
  if (button_->Interactable()) {
    ScaleTo(pressedScale, true);
  } else {
    ScaleTo(initScale, false);
  }
}

void ButtonScaler::ReverseStep() {
  if (button_.IsNull()) return;
  ScaleTo(initScale, button_->Interactable());
}

void ButtonScaler::OnPress(platform::PointerEvent&) {
  isDown = true;
  ScaleStep();
}

void ButtonScaler::OnRelease(platform::PointerEvent&) {
  isDown = false;
  ReverseStep();
}

void ButtonScaler::OnHoverEnter(platform::PointerEvent&) {
  if (isDown) ScaleStep();
}

// isDown is left set, because OnHoverEnter relies on it while the pointer is held.
void ButtonScaler::OnHoverExit(platform::PointerEvent&) { ReverseStep(); }

}  // namespace quill
