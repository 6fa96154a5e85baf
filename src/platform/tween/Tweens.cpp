/*
 * Starts tweens of scene values on the current engine's runner. StartValue joins a getter and a
 * setter into two steps: begin stores the start value when the tween begins, and apply writes a
 * blend of it and the goal for each progress value. Start hands the finished tween to the runner
 * and returns a handle to it. Chains go on the same runner, so killing and counting cover both.
 */
#include "platform/tween/Tweens.h"

#include <memory>

#include "platform/Engine.h"
#include "platform/tween/TweenRunner.h"
#include "platform/ui/LayoutRect.h"
#include "platform/ui/OpacityGroup.h"
#include "platform/ui/Placement.h"

namespace quill::platform {

namespace {

TweenHandle Start(std::shared_ptr<Tween> tween) {
  TweenRunner::Of(Engine::Current()).Add(tween);
  return TweenHandle(tween);
}

// A tween of a value type V between the start value read at the beginning and `to`.
template <class V, class Get, class Set>
TweenHandle StartValue(const Living& target, V to, double seconds, Get get, Set set) {
  // Both closures share this one value: begin writes it and apply reads it. A copy captured by
  // each would leave apply without the start value.
  auto from = std::make_shared<V>();
  auto begin = [from, get] { *from = get(); };
  // Progress k blends linearly: from 2 to 10, k = 0.25 gives 4, and k = 1.1 overshoots to 10.8.
  auto apply = [from, to, set](double k) { set(*from + (to - *from) * k); };
  return Start(std::make_shared<ValueTween>(&target, seconds, begin, apply));
}

}  // namespace

TweenHandle TweenLocalPosition(Placement& target, Vec3 to, double seconds) {
  // The closures hold a plain pointer, which relies on the tween ending with its owner; StartValue
  // passes the target as that owner.
  Placement* p = &target;
  return StartValue(target, to, seconds, [p] { return p->LocalPosition(); },
                    [p](Vec3 v) { p->SetLocalPosition(v); });
}

TweenHandle TweenPosition(Placement& target, Vec3 to, double seconds) {
  Placement* p = &target;
  return StartValue(target, to, seconds, [p] { return p->WorldPosition(); },
                    [p](Vec3 v) { p->SetWorldPosition(v); });
}

TweenHandle TweenAnchoredPosition(LayoutRect& target, Vec2 to, double seconds) {
  LayoutRect* r = &target;
  return StartValue(target, to, seconds, [r] { return r->AnchoredPosition(); },
                    [r](Vec2 v) { r->SetAnchoredPosition(v); });
}

TweenHandle TweenLocalScale(Placement& target, Vec3 to, double seconds) {
  Placement* p = &target;
  return StartValue(target, to, seconds, [p] { return p->LocalScale(); },
                    [p](Vec3 v) { p->SetLocalScale(v); });
}

TweenHandle TweenOpacity(OpacityGroup& target, double to, double seconds) {
  OpacityGroup* g = &target;
  return StartValue(target, to, seconds, [g] { return g->Opacity(); },
                    [g](double v) { g->SetOpacity(v); });
}

TweenHandle TweenNumber(const Living* owner, std::function<double()> get,
                        std::function<void(double)> set, double to, double seconds) {
  auto from = std::make_shared<double>();
  // An empty getter starts from 0, and an empty setter below makes each step do nothing.
  auto begin = [from, get] { *from = get ? get() : 0; };
  auto apply = [from, to, set](double k) {
    if (set) set(*from + (to - *from) * k);
  };
  return Start(std::make_shared<ValueTween>(owner, seconds, begin, apply));
}

ChainHandle NewChain() {
  TweenRunner& runner = TweenRunner::Of(Engine::Current());
  auto chain = std::make_shared<TweenChain>();
  // The chain is added while still empty. It begins in the next frame, so steps added during this
  // frame are in place by then.
  runner.Add(chain);
  return ChainHandle(chain, &runner);
}

size_t KillTweensOf(const Living& target, bool complete) {
  // The locked token stays alive while its raw pointer is used for matching. Without a token the
  // answer is 0, before a runner would be created.
  const auto token = target.LifeHandle().lock();
  if (token == nullptr) return 0;
  return TweenRunner::Of(Engine::Current()).KillTweensOf(token.get(), complete);
}

size_t RunningTweenCount() { return TweenRunner::Of(Engine::Current()).RunningCount(); }

}  // namespace quill::platform
