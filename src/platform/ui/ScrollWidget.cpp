/*
 * Scrolls by changing the content's anchored position, and measures content and viewport in the
 * viewport's local space. Drags and inertia go through MoveContent, which applies a move, measures
 * the result and pulls the content back if it passed an end; the position setters go straight to
 * SetAxisPosition. Once per late frame, OnLateFrame derives the velocity from a drag or spends it
 * as inertia, then lets NotifyIfMoved compare the anchored position with the last one reported.
 */
#include "platform/ui/ScrollWidget.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/ui/LayoutRect.h"
#include "platform/ui/UiGeometry.h"

namespace quill::platform {

namespace {
double& At(Vec2& v, int axis) { return axis == 0 ? v.x : v.y; }
double At(const Vec2& v, int axis) { return axis == 0 ? v.x : v.y; }
}  // namespace

LayoutRect* ScrollWidget::Viewport() const {
  if (LayoutRect* viewport = viewport_.Get()) return viewport;
  return Object().GetComponent<LayoutRect>();
}

std::optional<ScrollWidget::Bounds> ScrollWidget::Measure() const {
  const LayoutRect* content = content_.Get();
  const LayoutRect* viewport = Viewport();
  if (content == nullptr || viewport == nullptr) return std::nullopt;
  const Matrix4 toView = viewport->WorldToLocalMatrix();
  Bounds b;
  const Rect view = viewport->GetRect();
  b.viewMin = {view.XMin(), view.YMin()};
  b.viewMax = {view.XMax(), view.YMax()};
  // The corners travel through world space, so any scale or rotation between content and viewport
  // is included; the bounds are the upright box around the transformed corners.
  const auto corners = content->WorldCorners();
  b.contentMin = b.contentMax = toView.TransformPoint(corners[0]).XY();
  for (const Vec3& corner : corners) {
    const Vec2 p = toView.TransformPoint(corner).XY();
    b.contentMin = {std::min(b.contentMin.x, p.x), std::min(b.contentMin.y, p.y)};
    b.contentMax = {std::max(b.contentMax.x, p.x), std::max(b.contentMax.y, p.y)};
  }
  return b;
}

Vec2 ScrollWidget::NormalisedPosition() const {
  const auto b = Measure();
  if (!b) return {};
  Vec2 result;
  for (int axis = 0; axis < 2; ++axis) {
    // The hidden length is what does not fit in the view. Content from -100 to 300 in a view from
    // 0 to 200 hides 200, and its position is (0 + 100) / 200 = 0.5.
    const double hidden = (At(b->contentMax, axis) - At(b->contentMin, axis)) -
                          (At(b->viewMax, axis) - At(b->viewMin, axis));
    if (hidden > 0) At(result, axis) = (At(b->viewMin, axis) - At(b->contentMin, axis)) / hidden;
  }
  return result;
}

void ScrollWidget::SetAxisPosition(int axis, double position) {
  const auto b = Measure();
  LayoutRect* content = content_.Get();
  if (!b || content == nullptr) return;
  const double hidden = (At(b->contentMax, axis) - At(b->contentMin, axis)) -
                        (At(b->viewMax, axis) - At(b->viewMin, axis));
  if (hidden <= 0) return;
  // NormalisedPosition solved for the content's lower edge: with 200 hidden and the view starting
  // at 0, position 0.25 wants that edge at -50. The content is then shifted by the difference from
  // where the edge is now.
  const double wantedMin = At(b->viewMin, axis) - std::clamp(position, 0.0, 1.0) * hidden;
  Vec2 anchored = content->AnchoredPosition();
  At(anchored, axis) += wantedMin - At(b->contentMin, axis);
  content->SetAnchoredPosition(anchored);
}

void ScrollWidget::SetNormalisedPosition(Vec2 position) {
  SetAxisPosition(0, position.x);
  SetAxisPosition(1, position.y);
}

void ScrollWidget::SetHorizontalPosition(double position) { SetAxisPosition(0, position); }

void ScrollWidget::SetVerticalPosition(double position) { SetAxisPosition(1, position); }

std::pair<bool, bool> ScrollWidget::MoveContent(Vec2 anchored) {
  LayoutRect* content = content_.Get();
  if (content == nullptr) return {false, false};
  const Vec2 before = content->AnchoredPosition();
  // A disabled axis takes its old coordinate, so the comparison with `before` further down reports
  // no hit for it.
  if (!horizontal_) anchored.x = before.x;
  if (!vertical_) anchored.y = before.y;
  // Moved first and checked afterwards, because the bounds are measured from where the content
  // really is.
  content->SetAnchoredPosition(anchored);
  // Back inside the bounds: a position beyond 0..1 is pulled to the nearest end.
  const Vec2 position = NormalisedPosition();
  const auto b = Measure();
  bool hit[2] = {false, false};
  for (int axis = 0; axis < 2 && b; ++axis) {
    const double hidden = (At(b->contentMax, axis) - At(b->contentMin, axis)) -
                          (At(b->viewMax, axis) - At(b->viewMin, axis));
    const double p = At(position, axis);
    if (hidden <= 0) {
      // Nothing to scroll along this axis: the content stays where it was.
      Vec2 keep = content->AnchoredPosition();
      At(keep, axis) = At(before, axis);
      content->SetAnchoredPosition(keep);
      hit[axis] = At(anchored, axis) != At(before, axis);
    } else if (p < 0 || p > 1) {
      // The clamp inside SetAxisPosition does the pulling back: -0.2 ends at 0 and 1.3 at 1.
      SetAxisPosition(axis, p);
      hit[axis] = true;
    }
  }
  return {hit[0], hit[1]};
}

std::optional<Vec2> ScrollWidget::PointerInViewport(const PointerEvent& event) const {
  const LayoutRect* viewport = Viewport();
  if (viewport == nullptr) return std::nullopt;
  return ScreenToRectLocal(*viewport, event.position, event.pressCamera);
}

void ScrollWidget::OnDragStart(PointerEvent& event) {
  const auto pointer = PointerInViewport(event);
  if (!pointer || content_.IsNull()) return;
  dragging_ = true;
  velocity_ = {};
  dragStartPointer_ = *pointer;
  dragStartContent_ = content_->AnchoredPosition();
  previousContent_ = dragStartContent_;
}

void ScrollWidget::OnDragMove(PointerEvent& event) {
  if (!dragging_) return;
  const auto pointer = PointerInViewport(event);
  if (!pointer) return;
  // Computed from the start of the drag rather than from the last move, so clamping does not add
  // up to an offset: a pointer that went 50 units past an end must come back those 50 before the
  // content moves again.
  MoveContent(dragStartContent_ + (*pointer - dragStartPointer_));
}

// The velocity is kept, for the next late frame to continue with as inertia.
void ScrollWidget::OnDragEnd(PointerEvent& /*event*/) { dragging_ = false; }

void ScrollWidget::OnLateFrame() {
  LayoutRect* content = content_.Get();
  const double dt = GetEngine().GetTime().unscaledDeltaTime;
  if (content != nullptr && dt > 0) {
    if (dragging_) {
      const Vec2 moved = (content->AnchoredPosition() - previousContent_) * (1 / dt);
      // Smooths the velocity over several frames: a frame of 0.02 s moves it a fifth of the way to
      // the measured speed, one of 0.1 s or longer takes that speed whole.
      velocity_ = Vec2::Lerp(velocity_, moved, std::min(dt * 10, 1.0));
    } else if (inertia_ && velocity_.Length() > 0) {
      const auto [hitX, hitY] = MoveContent(content->AnchoredPosition() + velocity_ * dt);
      // Raising the rate to the frame time makes the decay independent of the frame rate: at
      // 0.135, 13.5% of the speed is left after one second, however many frames it had.
      velocity_ = velocity_ * std::pow(decelerationRate_, dt);
      if (hitX || !horizontal_) velocity_.x = 0;
      if (hitY || !vertical_) velocity_.y = 0;
      if (velocity_.Length() < 1) velocity_ = {};
    } else if (!inertia_) {
      velocity_ = {};
    }
    previousContent_ = content->AnchoredPosition();
  }
  NotifyIfMoved();
}

void ScrollWidget::NotifyIfMoved() {
  const LayoutRect* content = content_.Get();
  if (content == nullptr) return;
  const Vec2 now = content->AnchoredPosition();
  if (reported_ && *reported_ == now) return;
  // Recorded before the calls, so content moved by a listener counts as a new change in the next
  // late frame.
  reported_ = now;
  // Called from a copy, so a listener may add or remove listeners; one removed during the round is
  // still called in it.
  std::vector<ValueListener> listeners;
  for (const auto& [id, listener] : listeners_) listeners.push_back(listener);
  const Vec2 position = NormalisedPosition();
  for (const auto& listener : listeners) {
    if (listener) listener(position);
  }
}

void ScrollWidget::SetContent(LayoutRect* content) {
  content_ = content;
  reported_ = content != nullptr ? std::optional<Vec2>(content->AnchoredPosition()) : std::nullopt;
}

int ScrollWidget::AddValueListener(ValueListener listener) {
  listeners_[nextListener_] = std::move(listener);
  return nextListener_++;
}

void ScrollWidget::RemoveValueListener(int id) { listeners_.erase(id); }

}  // namespace quill::platform
