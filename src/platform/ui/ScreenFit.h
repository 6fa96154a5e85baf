#pragma once
// Screen fit: the scale factor of a top-level UiSurface on the same object.
//
// ConstantScale uses `constantScale`. MatchReference scales the UI designed for
// `referenceResolution` to the screen: with sw = screen width / reference width and
// sh = screen height / reference height, the factor is sw^(1 - match) * sh^match — match 0 follows
// the width, 1 the height, values between blend them geometrically. Match is clamped to 0..1.
// Component of a scene object; main thread only.
#include "platform/Component.h"
#include "platform/ui/Vector.h"

namespace quill::platform {

enum class FitMode { ConstantScale, MatchReference };

class ScreenFit : public Component {
 public:
  FitMode Mode() const { return mode_; }
  void SetMode(FitMode mode) { mode_ = mode; }
  Vec2 ReferenceResolution() const { return reference_; }
  // Sizes of 0 or less are refused (kept as they were).
  void SetReferenceResolution(Vec2 resolution);
  double Match() const { return match_; }
  void SetMatch(double match);
  double ConstantScale() const { return constantScale_; }
  void SetConstantScale(double scale) { constantScale_ = scale > 0 ? scale : constantScale_; }

  double ScaleFactor() const;

 private:
  FitMode mode_ = FitMode::MatchReference;
  Vec2 reference_{1920, 1080};
  double match_ = 0;
  double constantScale_ = 1;
};

}  // namespace quill::platform
