#pragma once
// The pointer input dispatcher: turns presses, moves and releases at screen points into pointer
// events on the UI. Tests and the executable drive it; nothing reads a real device here.
//
// Hit test: among the Visuals that block the pointer, are seen-able (active, enabled, below an
// enabled surface, not under a group that lets the pointer through — opacity does not matter) and
// whose HitAt accepts the point (inside its rectangle and every ClipMask above it), the one on top: the highest effective sorting order, and within
// one order the one drawn last (depth-first scene order).
//
// Events, per pointer:
//   hover enter/exit  to the objects that the pointer enters and leaves (the hit object and its
//                     ancestors), after every press, move and release
//   press             to the first press receiver from the hit object up
//   drag start        once the pointer has moved `dragThreshold` pixels from the press, to the
//                     first drag receiver from the pressed object up; if that is not the press
//                     receiver's object, the press receiver is released at once and no click follows
//   drag move / end   to that drag receiver on every move and at the release
//   release           to the press receiver
//   click             at the release, to the first click receiver from the pressed object up, when
//                     it is also the first one from the object under the pointer at the release;
//                     clickCount counts presses on the same receiver less than
//                     `multiClickInterval` (unscaled) seconds apart
// Receivers are found as described in Pointer.h; a receiver destroyed meanwhile is skipped.
// A screen point that is not finite (NaN, infinity) is ignored: nothing moves, nothing is sent.
//
// Owned by its creator; the most recently created one is reachable through Current() while it
// lives. Main thread only.
#include <map>
#include <vector>

#include "platform/Ref.h"
#include "platform/ui/Pointer.h"

namespace quill::platform {

class Scene;
class Visual;

class PointerInput {
 public:
  explicit PointerInput(Scene& scene);
  ~PointerInput();
  PointerInput(const PointerInput&) = delete;
  PointerInput& operator=(const PointerInput&) = delete;

  static PointerInput* Current();

  void Press(Vec2 screen, int pointerId = 0);
  void Move(Vec2 screen, int pointerId = 0);
  void Release(Vec2 screen, int pointerId = 0);
  // Press and release at one point.
  void Tap(Vec2 screen, int pointerId = 0);
  // Press, release and click delivered to `target` as if the primary pointer hit it, without a
  // hit test (so nothing in front of it gets in the way).
  void Tap(SceneObject& target);
  // A press, moves in `steps` equal steps, and a release.
  void Drag(Vec2 from, Vec2 to, int steps = 5, int pointerId = 0);

  // The object on top at the point, or null; and every object hit there, top first.
  SceneObject* HitTest(Vec2 screen) const;
  std::vector<SceneObject*> HitTestAll(Vec2 screen) const;

  bool IsPressed(int pointerId = 0) const;
  Vec2 Position(int pointerId = 0) const;
  // True during the frame in which the pointer was last released.
  bool ReleasedThisFrame(int pointerId = 0) const;
  // How many times the pointer has been released so far: a component that compares it frame by
  // frame sees every release, also one raised between two frames.
  uint64_t ReleaseCount(int pointerId = 0) const;

  double DragThreshold() const { return dragThreshold_; }
  void SetDragThreshold(double pixels) { dragThreshold_ = pixels; }
  double MultiClickInterval() const { return multiClickInterval_; }
  void SetMultiClickInterval(double seconds) { multiClickInterval_ = seconds; }

 private:
  struct PointerState {
    PointerEvent event;
    bool pressed = false;
    Ref<SceneObject> pressTarget;
    Ref<SceneObject> clickTarget;
    Ref<SceneObject> dragTarget;
    bool eligibleForClick = false;
    std::vector<Ref<SceneObject>> hovered;
    Ref<SceneObject> lastClickTarget;
    double lastClickTime = -1e9;
    uint64_t releaseFrame = 0;
    uint64_t releases = 0;
    bool everReleased = false;
    const ViewCamera* hitCamera = nullptr;
  };

  struct Hit {
    SceneObject* object;
    const ViewCamera* camera;
    int sortOrder;
    int drawIndex;
  };
  std::vector<Hit> HitsAt(Vec2 screen) const;
  void CollectHits(SceneObject& object, Vec2 screen, int& drawIndex, std::vector<Hit>& hits) const;
  PointerState& StateOf(int pointerId);
  // Updates the event's position and hit, then hover enter/exit.
  void Locate(PointerState& state, Vec2 screen);
  void UpdateHover(PointerState& state, SceneObject* hit);
  void BeginPress(PointerState& state);
  void StartDragIfMoved(PointerState& state);
  void FinishPress(PointerState& state);
  double Now() const;

  Scene* scene_;
  std::map<int, PointerState> pointers_;
  double dragThreshold_ = 10;
  double multiClickInterval_ = 0.3;
};

}  // namespace quill::platform
