/*
 * Connects a component to the running engine by way of its scene object. Routines are handed to
 * the engine's scheduler with the component as their owner, so they can be stopped together.
 * Everything that reaches the engine goes through the object pointer, so the component must be
 * attached first.
 */
#include "platform/Component.h"

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"

namespace quill::platform {

Engine& Component::GetEngine() const { return object_->GetScene().GetEngine(); }

bool Component::IsActiveAndEnabled() const {
  return IsAlive() && enabled_ && object_->ActiveInHierarchy();
}

RoutineHandle Component::StartRoutine(Routine routine) {
  // The enabled switch is not tested, so a disabled component on an active object can still start
  // a routine.
  if (!IsAlive() || !object_->ActiveInHierarchy()) {
    LogError("cannot start a routine on '" + object_->Name() +
             "': the object is destroyed or inactive");
    return RoutineHandle(std::make_shared<RoutineStatus>(RoutineStatus{true, nullptr}));
  }
  return GetEngine().Routines().Start(this, std::move(routine));
}

void Component::StopRoutine(const RoutineHandle& handle) {
  GetEngine().Routines().Stop(handle, this);
}

void Component::StopAllRoutines() { GetEngine().Routines().StopAll(this); }

// With a delay of 2 and a period of 0.5, calls fall due at about 2, 2.5 and 3 seconds.
static Routine Repeat(std::function<void()> call, double delaySeconds, double periodSeconds) {
  co_await WaitSeconds{delaySeconds};
  call();
  while (periodSeconds > 0) {
    co_await WaitSeconds{periodSeconds};
    call();
  }
}

RoutineHandle Component::InvokeRepeating(std::function<void()> call, double delaySeconds,
                                         double periodSeconds) {
  return StartRoutine(Repeat(std::move(call), delaySeconds, periodSeconds));
}

void Component::SetMessageHandler(std::string method, MessageHandler handler) {
  messageHandlers_[std::move(method)] = std::move(handler);
}

bool Component::ReceiveMessage(std::string_view method, const std::string& argument) {
  auto it = messageHandlers_.find(std::string(method));
  // A handler stored as an empty function counts as none, because calling it would throw.
  if (it == messageHandlers_.end() || !it->second) return false;
  it->second(argument);
  return true;
}

}  // namespace quill::platform
