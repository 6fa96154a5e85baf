#pragma once
// Easing curves: map the linear progress t (0..1) of a tween to the progress of its value. Every
// curve gives 0 at t = 0 and 1 at t = 1; the Back curves overshoot (OutBack passes 1 before it
// settles, InBack dips below 0 first). Pure functions; any thread.
namespace quill::platform {

enum class Ease {
  Linear,
  InQuad,
  OutQuad,
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InBack,
  OutBack,
  InOutBack,
};

// What a tween uses unless told otherwise.
inline constexpr Ease kDefaultEase = Ease::OutQuad;

// The overshoot of the Back curves (about a 10% overshoot for OutBack).
inline constexpr double kBackOvershoot = 1.70158;

// `t` is clamped to 0..1.
double Evaluate(Ease ease, double t);

}  // namespace quill::platform
