/*
 * Follows one press through two flags: OnPress arms isStartPress, OnFrame trades it for
 * longPressTrigger once the time is up, and release or leaving disarms it. longPressTrigger
 * survives until the next press, which is how OnClick knows to stay silent.
 */
#include "ui/CustomButton.h"

#include "platform/Engine.h"

namespace quill {

double CustomButton::Now() const { return GetEngine().GetTime().time; }

void CustomButton::Report(const std::string& word) {
  if (onClickComplete_) {
    // A copy: the callback may replace itself.
    const ClickCallback callback = onClickComplete_;
    callback(word);
  }
}

void CustomButton::OnPress(platform::PointerEvent& event) {
  ButtonWidget::OnPress(event);
  curPointDownTime = static_cast<float>(Now());
  isStartPress = true;
  longPressTrigger = false;
}

void CustomButton::OnFrame() {
  // Pressed at 10.0 s, it reports in the first frame later than 10.6 s; clearing isStartPress
  // limits that to once per press.
  if (isStartPress && !longPressTrigger && Now() > curPointDownTime + longPressTime) {
    longPressTrigger = true;
    isStartPress = false;
    Report("long_press");
  }
}

void CustomButton::OnRelease(platform::PointerEvent& event) {
  ButtonWidget::OnRelease(event);
  isStartPress = false;
  Report("up_press");
}

void CustomButton::OnHoverExit(platform::PointerEvent& event) {
  ButtonWidget::OnHoverExit(event);
  isStartPress = false;
  Report("exit_press");
}

void CustomButton::OnClick(platform::PointerEvent& event) {
  if (longPressTrigger) return;
  // Counts of 3 and more report nothing.
  if (event.clickCount == 1) {
    Report("single_press");
  } else if (event.clickCount == 2) {
    Report("double_press");
  }
}

}  // namespace quill
