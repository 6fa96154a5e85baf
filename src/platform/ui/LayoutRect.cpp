/*
 * Computes a rectangle's size and place from its anchors, pivot and parent, afresh on each call.
 * Size and AnchorReference climb through the parents, and the position, offset and corner methods
 * build on them. On an object with a top-level UiSurface the surface supplies size, position,
 * rotation and scale instead, and the local setters do nothing.
 */
#include "platform/ui/LayoutRect.h"

#include <vector>

#include "platform/SceneObject.h"
#include "platform/ui/UiSurface.h"

namespace quill::platform {

const UiSurface* LayoutRect::DrivingSurface() const {
  const auto* surface = Object().GetComponent<UiSurface>();
  // A surface that is not top level drives nothing; its rectangle is laid out by its parent like
  // any other.
  return surface != nullptr && surface->IsTopLevel() ? surface : nullptr;
}

LayoutRect* LayoutRect::ParentRect() const {
  SceneObject* parent = Object().Parent();
  return parent != nullptr ? parent->GetComponent<LayoutRect>() : nullptr;
}

Vec2 LayoutRect::Size() const {
  if (const UiSurface* surface = DrivingSurface()) return surface->CanvasSize();
  const LayoutRect* parent = ParentRect();
  const Vec2 parentSize = parent != nullptr ? parent->Size() : Vec2{};
  // With a parent 800 wide, anchors at 0.25 and 0.75 and a size delta of 20, the width is 420.
  // Equal anchors, or no parent rectangle, leave just the size delta.
  return Vec2::Scale(parentSize, anchorMax_ - anchorMin_) + sizeDelta_;
}

Rect LayoutRect::GetRect() const {
  const Vec2 size = Size();
  const Vec2 pivot = DrivingSurface() != nullptr ? Vec2{0.5, 0.5} : pivot_;
  // The rectangle is relative to the pivot: width 200 with pivot 0.25 runs from -50 to 150.
  return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

Vec2 LayoutRect::AnchorReference() const {
  const LayoutRect* parent = ParentRect();
  if (parent == nullptr) return {};
  const Rect p = parent->GetRect();
  // The pivot picks the point between the two anchors from which the anchored position is
  // measured, in the parent's pivot-based coordinates.
  const Vec2 anchor = anchorMin_ + Vec2::Scale(anchorMax_ - anchorMin_, pivot_);
  return Vec2{p.x, p.y} + Vec2::Scale(p.Size(), anchor);
}

Vec2 LayoutRect::OffsetMin() const { return anchoredPosition_ - Vec2::Scale(sizeDelta_, pivot_); }

Vec2 LayoutRect::OffsetMax() const {
  return anchoredPosition_ + Vec2::Scale(sizeDelta_, Vec2{1, 1} - pivot_);
}

// Moves the lower edges and keeps the upper ones. At position 50, size delta 100 and pivot 0.5,
// the offsets are 0 and 100; setting the lower to 20 gives size delta 80 and position 60, so the
// upper stays 100.
void LayoutRect::SetOffsetMin(Vec2 offset) {
  const Vec2 change = offset - OffsetMin();
  sizeDelta_ = sizeDelta_ - change;
  anchoredPosition_ = anchoredPosition_ + Vec2::Scale(change, Vec2{1, 1} - pivot_);
}

void LayoutRect::SetOffsetMax(Vec2 offset) {
  const Vec2 change = offset - OffsetMax();
  sizeDelta_ = sizeDelta_ + change;
  anchoredPosition_ = anchoredPosition_ + Vec2::Scale(change, pivot_);
}

// Solves Size for the size delta: 300 wanted, with anchors spanning half of an 800 wide parent,
// gives -100. The anchored position is unchanged, so the rectangle grows or shrinks about its
// pivot.
void LayoutRect::SetSizeWithCurrentAnchors(Axis axis, double size) {
  const LayoutRect* parent = ParentRect();
  const Vec2 parentSize = parent != nullptr ? parent->Size() : Vec2{};
  if (axis == Axis::Horizontal) {
    sizeDelta_.x = size - parentSize.x * (anchorMax_.x - anchorMin_.x);
  } else {
    sizeDelta_.y = size - parentSize.y * (anchorMax_.y - anchorMin_.y);
  }
}

std::array<Vec3, 4> LayoutRect::WorldCorners() const {
  const Rect r = GetRect();
  const Matrix4 world = WorldMatrix();
  return {world.TransformPoint({r.XMin(), r.YMin()}), world.TransformPoint({r.XMin(), r.YMax()}),
          world.TransformPoint({r.XMax(), r.YMax()}), world.TransformPoint({r.XMax(), r.YMin()})};
}

Vec3 LayoutRect::LocalPosition() const {
  if (const UiSurface* surface = DrivingSurface()) return surface->CanvasPosition();
  const Vec2 p = AnchorReference() + anchoredPosition_;
  return {p.x, p.y, z_};
}

void LayoutRect::SetLocalPosition(Vec3 position) {
  if (DrivingSurface() != nullptr) return;
  // Stored relative to the anchor point, so the rectangle follows when the parent's size changes
  // later.
  anchoredPosition_ = position.XY() - AnchorReference();
  z_ = position.z;
}

Rotation LayoutRect::LocalRotation() const {
  if (const UiSurface* surface = DrivingSurface()) return surface->CanvasRotation();
  return Placement::LocalRotation();
}

void LayoutRect::SetLocalRotation(const Rotation& rotation) {
  if (DrivingSurface() == nullptr) Placement::SetLocalRotation(rotation);
}

Vec3 LayoutRect::LocalScale() const {
  if (const UiSurface* surface = DrivingSurface()) return surface->CanvasScale();
  return Placement::LocalScale();
}

void LayoutRect::SetLocalScale(Vec3 scale) {
  if (DrivingSurface() == nullptr) Placement::SetLocalScale(scale);
}

int LayoutRect::AddSizeListener(SizeListener listener) {
  sizeListeners_[nextListener_] = std::move(listener);
  return nextListener_++;
}

void LayoutRect::RemoveSizeListener(int id) { sizeListeners_.erase(id); }

// Takes the starting size as the baseline, so listeners hear only later changes.
void LayoutRect::OnStart() { lastSize_ = Size(); }

void LayoutRect::OnLateFrame() {
  const Vec2 size = Size();
  if (size == lastSize_) return;
  // Recorded before the listeners run, so a resize made by one of them is noticed in the next late
  // frame.
  lastSize_ = size;
  std::vector<SizeListener> listeners;
  for (const auto& [id, listener] : sizeListeners_) listeners.push_back(listener);
  for (const auto& listener : listeners) {
    if (listener) listener(size);
  }
}

}  // namespace quill::platform
