/*
 * Moves tweens and chains forward and lets handles steer them. Advance and Kill check the shared
 * status and then delegate to Step or CompleteNow; a chain implements these by calling Advance and
 * Kill on its own steps. Unused time travels back through `leftover`, which lets a chain feed it
 * to the next step. Handles reach a tween through a weak pointer and keep its status block to tell
 * how it ended.
 */
#include "platform/tween/Tween.h"

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/tween/TweenRunner.h"

namespace quill::platform {

Tween::Status Tween::Advance(double seconds, double& leftover) {
  leftover = 0;
  if (*status_ != Status::Running) return *status_;
  const Status next = Step(seconds < 0 ? 0 : seconds, leftover);
  if (next == Status::Killed) *status_ = Status::Killed;
  // If a callback inside Step killed this tween, Finish finds the status no longer Running and
  // leaves it Killed.
  if (next == Status::Finished) Finish();
  return *status_;
}

void Tween::Finish() {
  if (*status_ != Status::Running) return;
  *status_ = Status::Finished;
  // The status is already Finished here, so a Kill from the callback does nothing. Running it from
  // a local lets the callback replace onFinished_ without destroying itself.
  if (auto callback = std::move(onFinished_)) callback();
}

void Tween::Kill(bool complete) {
  if (*status_ != Status::Running) return;
  if (complete) {
    CompleteNow();
    Finish();
  } else {
    *status_ = Status::Killed;
  }
}

ValueTween::ValueTween(const Living* target, double duration, std::function<void()> begin,
                       std::function<void(double)> apply)
    : Tween(duration),
      target_(target != nullptr ? target->LifeHandle() : std::weak_ptr<LifeToken>()),
      hasTarget_(target != nullptr),
      begin_(std::move(begin)),
      apply_(std::move(apply)) {}

// A weak pointer that never had a target also reads as expired; hasTarget_ tells a wait from a
// tween whose target died.
bool ValueTween::TargetGone() const { return hasTarget_ && target_.expired(); }

bool ValueTween::Targets(const LifeToken* token) const {
  const auto locked = target_.lock();
  return locked != nullptr && locked.get() == token;
}

Tween::Status ValueTween::Step(double seconds, double& leftover) {
  if (TargetGone()) return Status::Killed;
  if (!begun_) {
    begun_ = true;
    if (begin_) begin_();
  }
  elapsed_ += seconds;
  // Game time is a sum of frame deltas: allow for its rounding at the goal.
  const bool done = elapsed_ >= duration_ - kTimeTolerance;
  // Finishing forces exactly 1.0, so the value lands on the goal, and a zero duration never
  // reaches the division.
  const double progress = done || duration_ <= 0 ? 1.0 : elapsed_ / duration_;
  if (apply_) apply_(Evaluate(ease_, progress));
  if (!done) return Status::Running;
  // A 0.15 s tween at 0.16 s leaves 0.01 s. One that finished within the tolerance, just short of
  // its duration, leaves 0 rather than a negative time.
  leftover = elapsed_ > duration_ ? elapsed_ - duration_ : 0;
  elapsed_ = duration_;
  return Status::Finished;
}

void ValueTween::CompleteNow() {
  if (TargetGone()) return;
  // A tween completed before its first frame still takes its start value before the goal is
  // applied.
  if (!begun_) {
    begun_ = true;
    if (begin_) begin_();
  }
  elapsed_ = duration_;
  if (apply_) apply_(1.0);
}

void TweenChain::Append(std::shared_ptr<Tween> step) {
  step->inChain = true;
  duration_ += step->Duration();
  steps_.push_back(std::move(step));
}

// Finished and future steps count too, so killing the tweens of any step's target ends the whole
// chain.
bool TweenChain::Targets(const LifeToken* token) const {
  for (const auto& step : steps_) {
    if (step->Targets(token)) return true;
  }
  return false;
}

// With steps of 0.1 s and 0.2 s, a delta of 0.15 finishes the first, leaves 0.05 for the second
// and brings elapsed_ to 0.15.
Tween::Status TweenChain::Step(double seconds, double& leftover) {
  double remaining = seconds;
  while (current_ < steps_.size()) {
    double left = 0;
    // elapsed_ is still 0 during the first step, so its callback can append steps; the copied
    // pointer stays valid if the vector reallocates.
    const std::shared_ptr<Tween> step = steps_[current_];
    const Status status = step->Advance(remaining, left);
    if (status == Status::Killed) return Status::Killed;
    if (status == Status::Running) {
      elapsed_ += remaining;
      return Status::Running;
    }
    elapsed_ += remaining - left;
    remaining = left;
    ++current_;
    if (GetStatus() != Status::Running) return GetStatus();  // a step's callback killed the chain
  }
  leftover = remaining;
  return Status::Finished;
}

void TweenChain::CompleteNow() {
  // Kill(true) runs the finish callbacks of the remaining steps in order and passes over those
  // that have already ended.
  for (; current_ < steps_.size(); ++current_) steps_[current_]->Kill(true);
  elapsed_ = duration_;
}

TweenHandle::TweenHandle(const std::shared_ptr<Tween>& tween)
    : tween_(tween), status_(tween != nullptr ? tween->SharedStatus() : nullptr) {}

TweenHandle& TweenHandle::SetEase(Ease ease) {
  if (auto tween = tween_.lock()) tween->SetEase(ease);
  return *this;
}

TweenHandle& TweenHandle::OnFinished(std::function<void()> callback) {
  if (auto tween = tween_.lock()) tween->SetOnFinished(std::move(callback));
  return *this;
}

void TweenHandle::Kill(bool complete) {
  if (auto tween = tween_.lock()) tween->Kill(complete);
}

bool TweenHandle::IsActive() const {
  // A runner that is destroyed drops its tweens with their status still Running, hence the extra
  // check for expiry.
  return status_ != nullptr && *status_ == Tween::Status::Running && !tween_.expired();
}

bool TweenHandle::IsFinished() const {
  return status_ != nullptr && *status_ == Tween::Status::Finished;
}

ChainHandle::ChainHandle(const std::shared_ptr<TweenChain>& chain, TweenRunner* runner)
    : TweenHandle(chain), chain_(chain), runner_(runner) {}

bool ChainHandle::CanAdd() const {
  auto chain = chain_.lock();
  return chain != nullptr && chain->GetStatus() == Tween::Status::Running && chain->Elapsed() == 0;
}

ChainHandle& ChainHandle::Then(const TweenHandle& step) {
  auto chain = chain_.lock();
  auto tween = step.Get();
  TweenRunner* runner = runner_.Get();
  // Release comes last because it changes the runner: a tween refused by an earlier test stays
  // there and keeps running. The local `tween` keeps it alive between leaving the runner and
  // joining the chain.
  if (!CanAdd() || tween == nullptr || runner == nullptr || tween->inChain || tween == chain ||
      tween->GetStatus() != Tween::Status::Running || tween->Elapsed() > 0 ||
      !runner->Release(tween.get())) {
    LogError("a tween chain takes only tweens that have not begun and are in no chain");
    return *this;
  }
  chain->Append(std::move(tween));
  return *this;
}

ChainHandle& ChainHandle::ThenWait(double seconds) {
  if (auto chain = chain_.lock(); chain != nullptr && CanAdd()) {
    chain->Append(std::make_shared<ValueTween>(nullptr, seconds, nullptr, nullptr));
  }
  return *this;
}

ChainHandle& ChainHandle::ThenCall(std::function<void()> call) {
  if (auto chain = chain_.lock(); chain != nullptr && CanAdd()) {
    // A step of zero duration finishes on its first Advance and passes all its time on, so the
    // call takes none of the chain's time.
    auto step = std::make_shared<ValueTween>(nullptr, 0, nullptr, nullptr);
    step->SetOnFinished(std::move(call));
    chain->Append(std::move(step));
  }
  return *this;
}

}  // namespace quill::platform
