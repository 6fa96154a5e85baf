/*
 * Advances the current state's time each frame and fires the timeline events which that step
 * passed. Play sets the state and time, OnFrame turns the frame's delta into one or more time
 * ranges, FireBetween picks the events in a range, and Fire delivers each to components and then
 * listeners. Handlers may play, stop, replace states or destroy the player, so time and flags are
 * updated before events go out and are checked again between them.
 */
#include "platform/ui/AnimationPlayer.h"

#include <algorithm>
#include <cmath>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"

namespace quill::platform {

void AnimationPlayer::AddState(AnimationState state) {
  // FireBetween walks the list front to back, so sorting here makes events fire in time order.
  // Events with equal times have no guaranteed order.
  std::sort(state.events.begin(), state.events.end(),
            [](const auto& a, const auto& b) { return a.time < b.time; });
  for (auto& existing : states_) {
    if (existing.name == state.name) {
      // Replacing the state being played keeps its time; the next frame goes on with the new
      // length and events.
      existing = std::move(state);
      return;
    }
  }
  states_.push_back(std::move(state));
}

// The pointer leads into states_, so a later AddState can invalidate it or change what it shows.
const AnimationState* AnimationPlayer::FindState(const std::string& name) const {
  for (const auto& state : states_) {
    if (state.name == name) return &state;
  }
  return nullptr;
}

std::optional<double> AnimationPlayer::StateLength(const std::string& name) const {
  const AnimationState* state = FindState(name);
  if (state == nullptr) return std::nullopt;
  return state->length;
}

bool AnimationPlayer::Play(const std::string& name, double normalisedTime) {
  const AnimationState* state = FindState(name);
  if (state == nullptr) {
    LogWarning("animation state '" + name + "' not found on '" + Object().Name() + "'");
    return false;
  }
  current_ = name;
  // A fraction of 0.5 in a 4 second state starts at 2 seconds; negative fractions start at 0.
  time_ = std::max(normalisedTime, 0.0) * std::max(state->length, 0.0);
  playing_ = true;
  // Events at the starting time fire with the first frame, so that a handler added in the same
  // frame as the call still hears them.
  startPending_ = true;
  return true;
}

// The state name and time stay, so NormalisedTime still reports where it stopped.
void AnimationPlayer::Stop() { playing_ = false; }

double AnimationPlayer::NormalisedTime() const {
  const AnimationState* state = FindState(current_);
  if (state == nullptr) return 0;
  // A state without length counts as finished, which also avoids dividing by zero.
  return state->length > 0 ? time_ / state->length : 1;
}

void AnimationPlayer::OnStart() {
  // A Play made before the start wins over the default state.
  if (!defaultState_.empty() && !playing_) Play(defaultState_);
}

void AnimationPlayer::OnFrame() {
  if (!playing_) return;
  const AnimationState* found = FindState(current_);
  if (found == nullptr) {
    playing_ = false;
    return;
  }
  const AnimationState state = *found;  // a handler may add or replace states
  const Ref<AnimationPlayer> self(this);
  // The flag is cleared before any event fires, so a Play from a handler can set it again for the
  // next frame.
  const bool includeStart = std::exchange(startPending_, false);
  const double from = time_;
  const double to = time_ + GetEngine().GetTime().deltaTime * speed_;
  if (state.length <= 0) {
    playing_ = false;
    // The range from 0 to 0 with its start included fires just the events at time 0.
    FireBetween(state, 0, 0, true);
    return;
  }
  if (!state.loop) {
    time_ = std::min(to, state.length);
    if (time_ >= state.length) playing_ = false;
    FireBetween(state, from, time_, includeStart);
    return;
  }
  // Looping: walk the passes the frame covers; an event fires once per pass.
  time_ = to;
  // With length 2, a step from 3.5 to 4.5 starts at pass 2: it covers 1.5 to 2 there, then 0 to
  // 0.5 in the pass at 4. A step ending exactly on 4 fires the events at 0 at once, and the next
  // frame excludes them.
  double passStart = std::floor(from / state.length) * state.length;
  for (bool first = true; self && passStart <= to; first = false) {
    if (!playing_ || current_ != state.name) return;
    const double localFrom = first ? from - passStart : 0;
    const double localTo = std::min(to - passStart, state.length);
    FireBetween(state, localFrom, localTo, first ? includeStart : true);
    passStart += state.length;
  }
}

void AnimationPlayer::FireBetween(const AnimationState& state, double from, double to,
                                  bool includeStart) {
  const Ref<AnimationPlayer> self(this);
  for (const AnimationEvent& event : state.events) {
    const bool after = includeStart ? event.time >= from : event.time > from;
    if (!after || event.time > to) continue;
    // An earlier event's handler may have destroyed the player or switched state; the remaining
    // events are then dropped.
    if (!self || current_ != state.name) return;
    Fire(state.name, event);
  }
}

void AnimationPlayer::Fire(const std::string& stateName, const AnimationEvent& event) {
  bool received = false;
  // Weak references let a component destroyed by an earlier handler be skipped, and the copied
  // list stays valid when components come or go.
  std::vector<Ref<Component>> components;
  for (const auto& c : Object().Components()) components.emplace_back(c.get());
  for (const Ref<Component>& c : components) {
    if (c && c->ReceiveMessage(event.function, event.argument)) received = true;
  }
  // Listeners are copied too: one added during delivery waits for the next event, and one removed
  // still hears this one.
  std::vector<EventListener> listeners;
  for (const auto& [id, listener] : listeners_) listeners.push_back(listener);
  for (const auto& listener : listeners) {
    if (listener) listener(stateName, event);
  }
  if (!received && listeners.empty()) {
    LogWarning("animation event '" + event.function + "' of state '" + stateName + "' on '" +
               Object().Name() + "' has no receiver");
  }
}

int AnimationPlayer::AddEventListener(EventListener listener) {
  listeners_[nextListener_] = std::move(listener);
  return nextListener_++;
}

void AnimationPlayer::RemoveEventListener(int id) { listeners_.erase(id); }

}  // namespace quill::platform
