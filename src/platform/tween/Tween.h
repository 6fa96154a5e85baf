#pragma once
// Tweens: values animated over scaled game time.
//
// A tween moves one value of one target from where it is when the tween begins to a goal, over a
// duration, along an easing curve (kDefaultEase unless set). It begins — takes its start value —
// in the first frame after the one in which it was created, and from then on advances by each
// frame's scaled delta, so a tween of 0.15 s at 60 frames per second reaches its goal exactly in
// the 9th frame after its creation. When it reaches the goal its finish callback runs once.
//
// A chain runs steps one after another: tweens, waits and calls. Time left over when a step
// finishes goes to the next step in the same frame, and each tween step takes its start value
// when it begins, so a chain of "to 1.1, then to 1" starts its second step at 1.1.
//
// A tween whose target is destroyed is killed: it stops where it is and its finish callback does
// not run. A chain is killed when the target of the step it is running is destroyed.
//
// Ownership: the TweenRunner of the engine (TweenRunner.h) owns running tweens; a chain owns its
// steps. Handles are weak and harmless once the tween is gone. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Ref.h"
#include "platform/tween/Easing.h"

namespace quill::platform {

class TweenRunner;

class Tween {
 public:
  enum class Status { Running, Finished, Killed };

  virtual ~Tween() = default;
  Tween(const Tween&) = delete;
  Tween& operator=(const Tween&) = delete;

  // Advances by `seconds`; once finished, `leftover` holds the seconds not used.
  Status Advance(double seconds, double& leftover);
  // Stops the tween; with `complete` it first jumps to its goal and runs its finish callback.
  void Kill(bool complete);

  Status GetStatus() const { return *status_; }
  // Shared with handles, so that they can tell how the tween ended after it is gone.
  std::shared_ptr<const Status> SharedStatus() const { return status_; }
  double Duration() const { return duration_; }
  double Elapsed() const { return elapsed_; }
  void SetEase(Ease ease) { ease_ = ease; }
  Ease GetEase() const { return ease_; }
  void SetOnFinished(std::function<void()> callback) { onFinished_ = std::move(callback); }

  // Whether this tween (or a step of this chain) animates the object owning `token`.
  virtual bool Targets(const LifeToken* token) const = 0;

  // Bookkeeping of the runner and of chains.
  uint64_t createdFrame = 0;
  bool inChain = false;

 protected:
  explicit Tween(double duration) : duration_(duration > 0 ? duration : 0) {}
  // Advances a begun tween; returns its new status (Finished with leftover set, or Killed).
  virtual Status Step(double seconds, double& leftover) = 0;
  virtual void CompleteNow() = 0;
  void Finish();

  double duration_;
  double elapsed_ = 0;
  Ease ease_ = kDefaultEase;

 private:
  std::shared_ptr<Status> status_ = std::make_shared<Status>(Status::Running);
  std::function<void()> onFinished_;
};

// One value of one target: `begin` takes the start value, `apply` sets the value for an eased
// progress (0 at the start value, 1 at the goal). Without a target (null) it never dies; with a
// target that is already destroyed it is dead from the start.
class ValueTween final : public Tween {
 public:
  ValueTween(const Living* target, double duration, std::function<void()> begin,
             std::function<void(double)> apply);
  bool Targets(const LifeToken* token) const override;

 private:
  Status Step(double seconds, double& leftover) override;
  void CompleteNow() override;
  bool TargetGone() const;

  std::weak_ptr<LifeToken> target_;
  bool hasTarget_;
  bool begun_ = false;
  std::function<void()> begin_;
  std::function<void(double)> apply_;
};

class TweenChain final : public Tween {
 public:
  TweenChain() : Tween(0) {}
  void Append(std::shared_ptr<Tween> step);
  bool Targets(const LifeToken* token) const override;
  size_t StepCount() const { return steps_.size(); }

 private:
  Status Step(double seconds, double& leftover) override;
  void CompleteNow() override;

  std::vector<std::shared_ptr<Tween>> steps_;
  size_t current_ = 0;
};

class TweenHandle {
 public:
  TweenHandle() = default;
  explicit TweenHandle(const std::shared_ptr<Tween>& tween);

  TweenHandle& SetEase(Ease ease);
  // Replaces the finish callback.
  TweenHandle& OnFinished(std::function<void()> callback);
  void Kill(bool complete = false);
  // Neither finished nor killed yet.
  bool IsActive() const;
  // Reached its goal (also after the runner has let it go).
  bool IsFinished() const;
  // The tween while it is running or held by a chain; null afterwards.
  std::shared_ptr<Tween> Get() const { return tween_.lock(); }

 private:
  std::weak_ptr<Tween> tween_;
  std::shared_ptr<const Tween::Status> status_;
};

// A handle to a chain with the operations that add steps. Steps are added before the chain
// begins (in the frame it was created in); later additions are refused.
class ChainHandle : public TweenHandle {
 public:
  ChainHandle() = default;
  ChainHandle(const std::shared_ptr<TweenChain>& chain, TweenRunner* runner);

  // Takes a tween that has not begun out of the runner and makes it the next step. A tween that
  // has begun, is already a step, or is gone is refused (logged); so is adding a chain to itself.
  ChainHandle& Then(const TweenHandle& step);
  ChainHandle& ThenWait(double seconds);
  ChainHandle& ThenCall(std::function<void()> call);

 private:
  bool CanAdd() const;

  std::weak_ptr<TweenChain> chain_;
  Ref<TweenRunner> runner_;
};

}  // namespace quill::platform
