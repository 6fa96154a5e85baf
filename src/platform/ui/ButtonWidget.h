#pragma once
// A button: runs its click actions when clicked while interactable (its own switch and every
// OpacityGroup above it allow interaction) and active.
//
// Click actions run in the order they were added; an action may add or remove actions, which
// takes effect from the next click. The visual state follows the pointer (hovered, pressed) and
// is shown by the transition: Tint reports a state colour, Scale multiplies the object's scale by
// `pressedScale` while pressed and puts the rest scale back afterwards.
//
// Derived buttons may override the pointer handlers; they call the base handler to keep the
// visual state. Component of a scene object; main thread only.
#include <functional>
#include <map>

#include "platform/Component.h"
#include "platform/ui/Pointer.h"
#include "platform/ui/Vector.h"

namespace quill::platform {

enum class ButtonTransition { None, Tint, Scale };
enum class ButtonState { Normal, Highlighted, Pressed, Disabled };

class ButtonWidget : public Component,
                     public PressReceiver,
                     public ReleaseReceiver,
                     public HoverEnterReceiver,
                     public HoverExitReceiver,
                     public ClickReceiver {
 public:
  using ClickAction = std::function<void()>;

  // Returns an id for RemoveClickAction.
  int AddClickAction(ClickAction action);
  // False when no action has that id.
  bool RemoveClickAction(int id);
  void RemoveAllClickActions() { actions_.clear(); }
  size_t ClickActionCount() const { return actions_.size(); }

  bool InteractableSelf() const { return interactable_; }
  void SetInteractable(bool on);
  // Its own switch and the groups above it.
  bool Interactable() const;

  // What a click does: runs the actions when active, enabled and interactable. Returns whether
  // they ran.
  bool Click();

  ButtonTransition Transition() const { return transition_; }
  void SetTransition(ButtonTransition transition);
  double PressedScale() const { return pressedScale_; }
  void SetPressedScale(double scale) { pressedScale_ = scale; }
  ButtonState State() const;
  // The tint of the current state (white when the transition is not Tint).
  Colour StateColour() const;

  void OnPress(PointerEvent& event) override;
  void OnRelease(PointerEvent& event) override;
  void OnHoverEnter(PointerEvent& event) override;
  void OnHoverExit(PointerEvent& event) override;
  void OnClick(PointerEvent& event) override;

 private:
  void ApplyTransition();

  std::map<int, ClickAction> actions_;
  int nextAction_ = 1;
  bool interactable_ = true;
  ButtonTransition transition_ = ButtonTransition::Tint;
  double pressedScale_ = 0.9;
  bool pressed_ = false;
  bool hovered_ = false;
  bool scaledDown_ = false;
  Vec3 restScale_{1, 1, 1};
};

}  // namespace quill::platform
