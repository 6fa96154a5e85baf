/*
 * Turns the current screen size into a UI scale factor, computed afresh at each call.
 */
#include "platform/ui/ScreenFit.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Screen.h"

namespace quill::platform {

void ScreenFit::SetReferenceResolution(Vec2 resolution) {
  if (resolution.x > 0 && resolution.y > 0) reference_ = resolution;
}

void ScreenFit::SetMatch(double match) { match_ = std::clamp(match, 0.0, 1.0); }

double ScreenFit::ScaleFactor() const {
  if (mode_ == FitMode::ConstantScale) return constantScale_;
  const ScreenSize screen = CurrentScreen();
  // Blending logarithms blends the ratios geometrically: ratios 2 and 0.5 at match 0.5 give
  // exponent 0, so factor 1.
  const double byWidth = std::log2(screen.width / reference_.x);
  const double byHeight = std::log2(screen.height / reference_.y);
  return std::exp2(byWidth + (byHeight - byWidth) * match_);
}

}  // namespace quill::platform
