#pragma once
// A button that reports each press to one callback as a word instead of raising its click actions:
// "single_press" and "double_press" for clicks counted 1 and 2, "long_press" once the pointer has
// been held for more than `longPressTime` seconds of game time, "up_press" on release and
// "exit_press" when the pointer leaves. A click that follows a long press reports nothing. It keeps
// the standard button's visual states; reports come whether or not it is interactable.
//
// A tap gives "up_press" then "single_press"; a hold gives "long_press", then "up_press" and no
// click word; sliding off gives "exit_press" (then "up_press" at the release).
// Component of a scene object; main thread only.
#include <functional>
#include <string>

#include "platform/ui/ButtonWidget.h"

namespace quill {

class CustomButton : public platform::ButtonWidget {
 public:
  using ClickCallback = std::function<void(const std::string& word)>;

  bool isStartPress = false;
  float curPointDownTime = 0;
  float longPressTime = 0.6f;
  bool longPressTrigger = false;

  // Replaces the callback; an empty one clears it.
  void SetClickCallback(ClickCallback callback) { onClickComplete_ = std::move(callback); }

  void OnPress(platform::PointerEvent& event) override;
  void OnRelease(platform::PointerEvent& event) override;
  void OnHoverExit(platform::PointerEvent& event) override;
  void OnClick(platform::PointerEvent& event) override;
  void OnFrame() override;
  void OnDestroyed() override { onClickComplete_ = nullptr; }

 private:
  void Report(const std::string& word);
  double Now() const;

  ClickCallback onClickComplete_;
};

}  // namespace quill
