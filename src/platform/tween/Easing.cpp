/*
 * Maps clamped progress through one polynomial per curve, with helpers for the Back curves.
 */
#include "platform/tween/Easing.h"

#include <algorithm>

namespace quill::platform {

namespace {
constexpr double kS = kBackOvershoot;
constexpr double kS2 = kBackOvershoot * 1.525;  // the in-out curve's overshoot

double InBack(double t) { return t * t * ((kS + 1) * t - kS); }
double OutBack(double t) {
  // InBack turned around: 1 - InBack(1 - t). At t = 0.5, u is -0.5 and the result about 1.088,
  // already past the goal.
  const double u = t - 1;
  return u * u * ((kS + 1) * u + kS) + 1;
}
double InOutBack(double t) {
  const double u = t * 2;
  // Each half is a Back curve at half scale; both meet at 0.5 when t = 0.5.
  if (u < 1) return 0.5 * (u * u * ((kS2 + 1) * u - kS2));
  const double v = u - 2;
  return 0.5 * (v * v * ((kS2 + 1) * v + kS2) + 2);
}
}  // namespace

double Evaluate(Ease ease, double t) {
  t = std::clamp(t, 0.0, 1.0);
  switch (ease) {
    case Ease::Linear: return t;
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return t * (2 - t);
    case Ease::InOutQuad: return t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    case Ease::InCubic: return t * t * t;
    case Ease::OutCubic: {
      const double u = 1 - t;
      return 1 - u * u * u;
    }
    case Ease::InOutCubic: return t < 0.5 ? 4 * t * t * t : 1 - 4 * (1 - t) * (1 - t) * (1 - t);
    case Ease::InBack: return InBack(t);
    case Ease::OutBack: return OutBack(t);
    case Ease::InOutBack: return InOutBack(t);
  }
  // Reached only by a value outside the enumeration, which is treated as linear.
  return t;
}

}  // namespace quill::platform
