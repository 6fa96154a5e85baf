/*
 * Keeps the button's pointer flags, derives its state from them and shows that state. Each pointer
 * handler changes one flag and calls ApplyTransition, which compares the new state with the scale
 * already applied. Clicks go separately through Click, which runs a copy of the actions.
 */
#include "platform/ui/ButtonWidget.h"

#include <vector>

#include "platform/SceneObject.h"
#include "platform/ui/OpacityGroup.h"
#include "platform/ui/Placement.h"

namespace quill::platform {

// Ids grow and are not reused, so the map's key order is the order of adding.
int ButtonWidget::AddClickAction(ClickAction action) {
  actions_[nextAction_] = std::move(action);
  return nextAction_++;
}

bool ButtonWidget::RemoveClickAction(int id) { return actions_.erase(id) > 0; }

void ButtonWidget::SetInteractable(bool on) {
  interactable_ = on;
  ApplyTransition();
}

bool ButtonWidget::Interactable() const {
  return interactable_ && OpacityGroup::AllowsInteraction(Object());
}

bool ButtonWidget::Click() {
  if (!IsActiveAndEnabled() || !Interactable()) return false;
  // Actions may change actions_ while running. The copy keeps the loop valid, and an action
  // removed midway still runs for this click.
  std::vector<ClickAction> actions;
  for (const auto& [id, action] : actions_) actions.push_back(action);
  Ref<ButtonWidget> self(this);
  for (const auto& action : actions) {
    if (self.IsNull()) break;  // an action destroyed the button
    if (action) action();
  }
  return true;
}

void ButtonWidget::SetTransition(ButtonTransition transition) {
  if (transition_ == transition) return;
  // The rest scale must return before the switch, since ApplyTransition does nothing for the other
  // transitions and would leave the button shrunk.
  if (scaledDown_) {
    if (auto* placement = Object().GetComponent<Placement>()) placement->SetLocalScale(restScale_);
    scaledDown_ = false;
  }
  transition_ = transition;
  ApplyTransition();
}

ButtonState ButtonWidget::State() const {
  // Disabled outranks pressed, and pressed outranks hovered. The flags survive disabling, so a
  // button enabled again while held reports Pressed.
  if (!Interactable()) return ButtonState::Disabled;
  if (pressed_) return ButtonState::Pressed;
  return hovered_ ? ButtonState::Highlighted : ButtonState::Normal;
}

Colour ButtonWidget::StateColour() const {
  if (transition_ != ButtonTransition::Tint) return {};
  switch (State()) {
    case ButtonState::Highlighted: return {0.96, 0.96, 0.96, 1};
    case ButtonState::Pressed: return {0.78, 0.78, 0.78, 1};
    case ButtonState::Disabled: return {0.78, 0.78, 0.78, 0.5};
    case ButtonState::Normal: break;
  }
  return {};
}

void ButtonWidget::ApplyTransition() {
  if (transition_ != ButtonTransition::Scale) return;
  auto* placement = Object().GetComponent<Placement>();
  if (placement == nullptr) return;
  const bool down = State() == ButtonState::Pressed;
  // The rest scale is saved only on entering the pressed state. Without the scaledDown_ check, a
  // hover event during a press would shrink the button again, from 0.9 to 0.81.
  if (down && !scaledDown_) {
    restScale_ = placement->LocalScale();
    placement->SetLocalScale(restScale_ * pressedScale_);
  } else if (!down && scaledDown_) {
    placement->SetLocalScale(restScale_);
  }
  scaledDown_ = down;
}

void ButtonWidget::OnPress(PointerEvent& /*event*/) {
  pressed_ = true;
  ApplyTransition();
}

void ButtonWidget::OnRelease(PointerEvent& /*event*/) {
  pressed_ = false;
  ApplyTransition();
}

void ButtonWidget::OnHoverEnter(PointerEvent& /*event*/) {
  hovered_ = true;
  ApplyTransition();
}

void ButtonWidget::OnHoverExit(PointerEvent& /*event*/) {
  hovered_ = false;
  ApplyTransition();
}

void ButtonWidget::OnClick(PointerEvent& event) {
  // Other pointers still change the visual state but run no actions.
  if (event.pointerId == 0) Click();
}

}  // namespace quill::platform
