#pragma once
// A scroll view: moves a content rectangle inside a viewport rectangle by pointer drags, with
// simple inertia, and reports every change of the content's position.
//
// Positions are normalised per axis: 0 shows the content's left (bottom) edge at the viewport's
// left (bottom) edge, 1 its right (top) edge at the viewport's right (top) edge. Along an axis on
// which the content is not larger than the viewport the position reads 0 and cannot be set.
// The content is kept inside those bounds (clamped movement).
//
// While dragged, the content follows the pointer on the enabled axes, and the velocity tracks
// the drag. Released with inertia on, it keeps moving at that velocity, which decays by
// `decelerationRate` per second, stops below 1 unit per second and at the bounds.
// Value listeners are called in the late-frame phase of every frame in which the content's
// anchored position differs from the last one reported, whoever moved it.
//
// The viewport defaults to the scroll view's own rectangle. Component of a scene object; main
// thread only.
#include <functional>
#include <map>
#include <optional>

#include "platform/Component.h"
#include "platform/Ref.h"
#include "platform/ui/Pointer.h"
#include "platform/ui/Vector.h"

namespace quill::platform {

class LayoutRect;

class ScrollWidget : public Component,
                     public DragStartReceiver,
                     public DragReceiver,
                     public DragEndReceiver {
 public:
  using ValueListener = std::function<void(Vec2 normalisedPosition)>;

  LayoutRect* Content() const { return content_.Get(); }
  // The content's position at this call is the starting point of the change reports.
  void SetContent(LayoutRect* content);
  // The set viewport, or the scroll view's own rectangle.
  LayoutRect* Viewport() const;
  void SetViewport(LayoutRect* viewport) { viewport_ = viewport; }

  bool Horizontal() const { return horizontal_; }
  void SetHorizontal(bool on) { horizontal_ = on; }
  bool Vertical() const { return vertical_; }
  void SetVertical(bool on) { vertical_ = on; }
  bool Inertia() const { return inertia_; }
  void SetInertia(bool on) { inertia_ = on; }
  double DecelerationRate() const { return decelerationRate_; }
  void SetDecelerationRate(double rate) { decelerationRate_ = rate; }

  Vec2 Velocity() const { return velocity_; }
  void SetVelocity(Vec2 velocity) { velocity_ = velocity; }
  // Stops the inertial movement.
  void StopMovement() { velocity_ = {}; }
  bool IsDragging() const { return dragging_; }

  Vec2 NormalisedPosition() const;
  void SetNormalisedPosition(Vec2 position);
  double HorizontalPosition() const { return NormalisedPosition().x; }
  void SetHorizontalPosition(double position);
  double VerticalPosition() const { return NormalisedPosition().y; }
  void SetVerticalPosition(double position);

  int AddValueListener(ValueListener listener);
  void RemoveValueListener(int id);
  void RemoveAllValueListeners() { listeners_.clear(); }
  size_t ValueListenerCount() const { return listeners_.size(); }

  void OnDragStart(PointerEvent& event) override;
  void OnDragMove(PointerEvent& event) override;
  void OnDragEnd(PointerEvent& event) override;
  void OnLateFrame() override;

 private:
  struct Bounds {
    Vec2 contentMin, contentMax, viewMin, viewMax;
  };
  // Content and viewport corners in the viewport's local space.
  std::optional<Bounds> Measure() const;
  void SetAxisPosition(int axis, double position);
  // Moves the content to `anchored`, kept inside the bounds; returns the axes that hit a bound.
  std::pair<bool, bool> MoveContent(Vec2 anchored);
  std::optional<Vec2> PointerInViewport(const PointerEvent& event) const;
  void NotifyIfMoved();

  Ref<LayoutRect> content_;
  Ref<LayoutRect> viewport_;
  bool horizontal_ = true;
  bool vertical_ = true;
  bool inertia_ = true;
  double decelerationRate_ = 0.135;
  Vec2 velocity_;
  bool dragging_ = false;
  Vec2 dragStartPointer_;
  Vec2 dragStartContent_;
  Vec2 previousContent_;
  std::optional<Vec2> reported_;
  std::map<int, ValueListener> listeners_;
  int nextListener_ = 1;
};

}  // namespace quill::platform
