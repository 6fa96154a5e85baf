/*
 * Decides when a suspended routine may continue and resumes it. A co_await that has to wait fills
 * the WaitState in the promise through await_suspend, stamped by BeginWait with the current frame,
 * fixed step and game time. Step later compares that state with the engine's time for the given
 * phase, and for a child wait it steps the child first.
 */
#include "platform/Routine.h"

#include "platform/Engine.h"

namespace quill::platform {

Routine& Routine::operator=(Routine&& other) noexcept {
  if (this != &other) {
    // Destroying a suspended frame also destroys the child Routine in its awaiter, so nested
    // routines end with it.
    if (coroutine_) coroutine_.destroy();
    coroutine_ = std::exchange(other.coroutine_, {});
  }
  return *this;
}

Routine::~Routine() {
  if (coroutine_) coroutine_.destroy();
}

bool Routine::IsDone() const { return !coroutine_ || coroutine_.promise().finished; }

void Routine::RethrowIfFailed() const {
  if (coroutine_ && coroutine_.promise().failure) {
    std::rethrow_exception(coroutine_.promise().failure);
  }
}

namespace detail {

static const Time& CurrentTime() {
  static const Time kNoEngine{};
  const Engine* engine = Engine::CurrentOrNull();
  return engine != nullptr ? engine->GetTime() : kNoEngine;
}

void BeginWait(WaitState& wait, double seconds) {
  const Time& time = CurrentTime();
  wait.frame = time.frameCount;
  wait.fixedStep = time.fixedStepCount;
  wait.until = time.time + seconds;
}

void WaitAwaiter::await_suspend(RoutineCoroutine coroutine) {
  WaitState& wait = coroutine.promise().wait;
  wait.kind = kind;
  wait.condition = std::move(condition);
  wait.child = {};
  BeginWait(wait, seconds);
}

void ChildAwaiter::await_suspend(RoutineCoroutine coroutine) {
  WaitState& wait = coroutine.promise().wait;
  wait.kind = WaitKind::Child;
  wait.condition = nullptr;
  wait.child = child.Coroutine();
  BeginWait(wait, 0);
}

static bool ReadyToResume(WaitState& wait, Phase phase) {
  const Time& time = CurrentTime();
  const bool laterFrame = phase == Phase::Frame && time.frameCount > wait.frame;
  switch (wait.kind) {
    case WaitKind::None: return phase == Phase::Frame;
    case WaitKind::Frame: return laterFrame;
    // A 0.5 s wait begun in frame 10 at time 2.0 has until = 2.5, so it needs a frame above 10 and
    // a time of 2.5, less the tolerance.
    case WaitKind::Seconds: return laterFrame && time.time + kTimeTolerance >= wait.until;
    case WaitKind::FixedStep:
      return phase == Phase::FixedStep && time.fixedStepCount > wait.fixedStep;
    case WaitKind::Condition: return laterFrame && wait.condition();
    case WaitKind::Child: return Step(wait.child, phase);
  }
  return false;
}

bool Step(RoutineCoroutine coroutine, Phase phase) {
  RoutinePromise& promise = coroutine.promise();
  if (promise.finished) return true;
  if (!ReadyToResume(promise.wait, phase)) return false;
  // Cleared before resuming, since the body may reach its next co_await inside resume() and set a
  // new wait that must survive.
  promise.wait.kind = WaitKind::None;
  coroutine.resume();
  return promise.finished;
}

}  // namespace detail
}  // namespace quill::platform
