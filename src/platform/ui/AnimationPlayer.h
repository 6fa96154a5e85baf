#pragma once
// An animation player: plays named states (animation clips) of a given length, looping or not,
// in scaled game time, and raises the animation events placed on a state's timeline.
//
// An event at time t fires in the frame in which the state's time passes t (once per loop for a
// looping state; an event at 0 fires when the state starts playing). It is delivered as a
// message: every component on this object with a handler for the event's function name receives
// the event's argument (Component::ReceiveMessage); with no handler a warning is logged. Event
// listeners added here hear every event too.
//
// The state named as the default starts playing when the player starts. A non-looping state stops
// at its end and stays there. Component of a scene object; main thread only.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Component.h"

namespace quill::platform {

struct AnimationEvent {
  double time = 0;           // seconds from the state's start
  std::string function;      // the message name
  std::string argument;
};

struct AnimationState {
  std::string name;
  double length = 1;         // seconds; 0 or less: ends at once
  bool loop = false;
  std::vector<AnimationEvent> events;
};

class AnimationPlayer : public Component {
 public:
  using EventListener = std::function<void(const std::string& state, const AnimationEvent& event)>;

  // Adds or replaces the state of that name.
  void AddState(AnimationState state);
  const AnimationState* FindState(const std::string& name) const;
  const std::vector<AnimationState>& States() const { return states_; }
  // The length of a state in seconds, nullopt for an unknown name.
  std::optional<double> StateLength(const std::string& name) const;

  const std::string& DefaultState() const { return defaultState_; }
  void SetDefaultState(std::string name) { defaultState_ = std::move(name); }
  double Speed() const { return speed_; }
  void SetSpeed(double speed) { speed_ = speed; }

  // Starts the named state from the beginning (or at `normalisedTime` of its length). An unknown
  // name logs a warning and changes nothing; returns whether the state started.
  bool Play(const std::string& name, double normalisedTime = 0);
  void Stop();
  bool IsPlaying() const { return playing_; }
  const std::string& CurrentState() const { return current_; }
  bool IsInState(const std::string& name) const { return !current_.empty() && current_ == name; }
  // Seconds into the current state, and as a fraction of its length (above 1 past the end of a
  // loop count: 2.5 is halfway through the third pass).
  double StateTime() const { return time_; }
  double NormalisedTime() const;

  int AddEventListener(EventListener listener);
  void RemoveEventListener(int id);

  void OnStart() override;
  void OnFrame() override;

 private:
  // Fires the events with from < time <= to (from exclusive unless `includeStart`).
  void FireBetween(const AnimationState& state, double from, double to, bool includeStart);
  void Fire(const std::string& stateName, const AnimationEvent& event);

  std::vector<AnimationState> states_;
  std::string defaultState_;
  std::string current_;
  double time_ = 0;
  double speed_ = 1;
  bool playing_ = false;
  bool startPending_ = false;
  std::map<int, EventListener> listeners_;
  int nextListener_ = 1;
};

}  // namespace quill::platform
