#pragma once
// A layout rectangle: the placement of a UI object, laid out inside its parent's rectangle.
//
//   anchorMin, anchorMax  normalised points of the parent's rectangle; the rectangle's corners
//                         follow them (equal anchors: a fixed size, apart: it stretches)
//   pivot                 normalised point of the rectangle itself, the origin of its local space
//   anchoredPosition      the pivot's offset from the anchor reference point
//   sizeDelta             the size beyond the anchors' span (the size itself when they coincide)
//   offsetMin, offsetMax  the lower-left and upper-right corners' offsets from their anchors
//
// With the parent's rectangle P (in the parent's local space) and A = the point of P at
// lerp(anchorMin, anchorMax, pivot):
//   size          = P.size * (anchorMax - anchorMin) + sizeDelta
//   localPosition = A + anchoredPosition  (z kept separately)
//   GetRect()     = (-pivot * size, size) in the rectangle's own local space
// A rectangle whose parent has no rectangle uses an empty parent rectangle at the parent's origin
// (its size is its sizeDelta). On the object of a top-level UiSurface the surface drives the
// rectangle (screen size, position and scale); setters then change nothing.
//
// Component of a scene object; main thread only.
#include <array>
#include <functional>
#include <map>

#include "platform/ui/Placement.h"

namespace quill::platform {

class UiSurface;

enum class Axis { Horizontal = 0, Vertical = 1 };

class LayoutRect : public Placement {
 public:
  using SizeListener = std::function<void(Vec2 size)>;

  Vec2 AnchorMin() const { return anchorMin_; }
  Vec2 AnchorMax() const { return anchorMax_; }
  Vec2 Pivot() const { return pivot_; }
  Vec2 AnchoredPosition() const { return anchoredPosition_; }
  Vec2 SizeDelta() const { return sizeDelta_; }
  void SetAnchorMin(Vec2 v) { anchorMin_ = v; }
  void SetAnchorMax(Vec2 v) { anchorMax_ = v; }
  void SetAnchors(Vec2 min, Vec2 max) { anchorMin_ = min, anchorMax_ = max; }
  void SetPivot(Vec2 v) { pivot_ = v; }
  void SetAnchoredPosition(Vec2 v) { anchoredPosition_ = v; }
  void SetSizeDelta(Vec2 v) { sizeDelta_ = v; }

  Vec2 OffsetMin() const;
  Vec2 OffsetMax() const;
  // Each moves one corner and keeps the other where it is.
  void SetOffsetMin(Vec2 offset);
  void SetOffsetMax(Vec2 offset);

  Vec2 Size() const;
  Rect GetRect() const;
  // Sets the size along one axis, keeping the anchors (changes sizeDelta).
  void SetSizeWithCurrentAnchors(Axis axis, double size);
  // World positions of the corners: lower-left, upper-left, upper-right, lower-right.
  std::array<Vec3, 4> WorldCorners() const;
  // The parent object's rectangle, or null.
  LayoutRect* ParentRect() const;

  Vec3 LocalPosition() const override;
  void SetLocalPosition(Vec3 position) override;
  Rotation LocalRotation() const override;
  void SetLocalRotation(const Rotation& rotation) override;
  Vec3 LocalScale() const override;
  void SetLocalScale(Vec3 scale) override;

  // Called after a frame in which the size changed, while the rectangle is active. Returns an id
  // for RemoveSizeListener.
  int AddSizeListener(SizeListener listener);
  void RemoveSizeListener(int id);

  void OnStart() override;
  void OnLateFrame() override;

 private:
  // The surface driving this rectangle, when it sits on a top-level surface's object.
  const UiSurface* DrivingSurface() const;
  Vec2 AnchorReference() const;

  Vec2 anchorMin_{0.5, 0.5};
  Vec2 anchorMax_{0.5, 0.5};
  Vec2 pivot_{0.5, 0.5};
  Vec2 anchoredPosition_;
  Vec2 sizeDelta_{100, 100};
  double z_ = 0;
  std::map<int, SizeListener> sizeListeners_;
  int nextListener_ = 1;
  Vec2 lastSize_;
};

}  // namespace quill::platform
