#pragma once
// The tweens of the scene's values, each started on the running engine's TweenRunner and
// beginning with the next frame (see Tween.h). `seconds` of 0 or less reaches the goal in the first
// frame. REQUIRES: an engine exists (Engine::Current()). Main thread only.
//
//   TweenLocalScale(panel, {1.1, 1.1, 0}, 0.15);                      // default easing
//   TweenLocalScale(item, {1, 1, 1}, 0.2).SetEase(Ease::OutBack);
//   NewChain().Then(TweenLocalScale(p, a, 0.15)).Then(TweenLocalScale(p, b, 0.1))
//             .OnFinished([] { ... });
#include <functional>

#include "platform/tween/Tween.h"
#include "platform/ui/Vector.h"

namespace quill::platform {

class LayoutRect;
class Living;
class OpacityGroup;
class Placement;

TweenHandle TweenLocalPosition(Placement& target, Vec3 to, double seconds);
// The position in the world.
TweenHandle TweenPosition(Placement& target, Vec3 to, double seconds);
TweenHandle TweenAnchoredPosition(LayoutRect& target, Vec2 to, double seconds);
TweenHandle TweenLocalScale(Placement& target, Vec3 to, double seconds);
TweenHandle TweenOpacity(OpacityGroup& target, double to, double seconds);
// Any number of any target: `get` reads the start value, `set` writes each new one. The tween
// dies with `owner` (none: it never dies that way).
TweenHandle TweenNumber(const Living* owner, std::function<double()> get,
                        std::function<void(double)> set, double to, double seconds);

// An empty chain to add steps to (ChainHandle::Then, ThenWait, ThenCall).
ChainHandle NewChain();

// Kills the running tweens and chains that animate `target`; with `complete` they jump to their
// goals and run their finish callbacks. Returns how many were killed.
size_t KillTweensOf(const Living& target, bool complete = false);
// Running tweens and chains of the current engine.
size_t RunningTweenCount();

}  // namespace quill::platform
