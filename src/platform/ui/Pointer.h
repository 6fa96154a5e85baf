#pragma once
// Pointer events and the interfaces that receive them. A component takes an event kind by also
// deriving from its receiver; PointerInput delivers each event to the receiving components of the
// first object, from the object under the pointer up through its ancestors, that has one.
//
// HitFilter lets a component veto pointer tests on its object and the objects below it: a pointer
// test at a point passes only if every filter on the hit object and its ancestors (up to its
// surface's object) accepts it. Main thread only.
#include "platform/Ref.h"
#include "platform/ui/Vector.h"

namespace quill::platform {

class SceneObject;
class ViewCamera;

struct PointerEvent {
  int pointerId = 0;            // 0: the primary pointer (left mouse button, first touch)
  Vec2 position;                // screen pixels, from the lower-left corner
  Vec2 delta;                   // movement since the previous event of this pointer
  Vec2 pressPosition;           // where the current press began
  int clickCount = 0;           // 1 for a single click, 2 for a double click, ...
  double clickTime = 0;         // unscaled time of the press that counted the click
  bool dragging = false;
  const ViewCamera* pressCamera = nullptr;  // camera of the surface hit at the press (null: overlay)
  Ref<SceneObject> hit;         // the object under the pointer for this event, if any
  Ref<SceneObject> pressHit;    // the object that was under the pointer at the press
};

class PressReceiver {
 public:
  virtual void OnPress(PointerEvent& event) = 0;
 protected:
  ~PressReceiver() = default;
};

class ReleaseReceiver {
 public:
  virtual void OnRelease(PointerEvent& event) = 0;
 protected:
  ~ReleaseReceiver() = default;
};

class HoverEnterReceiver {
 public:
  virtual void OnHoverEnter(PointerEvent& event) = 0;
 protected:
  ~HoverEnterReceiver() = default;
};

class HoverExitReceiver {
 public:
  virtual void OnHoverExit(PointerEvent& event) = 0;
 protected:
  ~HoverExitReceiver() = default;
};

// A press and release on the same receiver, without a drag taken by another object in between.
class ClickReceiver {
 public:
  virtual void OnClick(PointerEvent& event) = 0;
 protected:
  ~ClickReceiver() = default;
};

class DragStartReceiver {
 public:
  virtual void OnDragStart(PointerEvent& event) = 0;
 protected:
  ~DragStartReceiver() = default;
};

class DragReceiver {
 public:
  virtual void OnDragMove(PointerEvent& event) = 0;
 protected:
  ~DragReceiver() = default;
};

class DragEndReceiver {
 public:
  virtual void OnDragEnd(PointerEvent& event) = 0;
 protected:
  ~DragEndReceiver() = default;
};

class HitFilter {
 public:
  // True when the object may be hit at `screen` seen through `camera` (null: overlay).
  virtual bool AcceptsPointerAt(Vec2 screen, const ViewCamera* camera) = 0;
 protected:
  ~HitFilter() = default;
};

}  // namespace quill::platform
