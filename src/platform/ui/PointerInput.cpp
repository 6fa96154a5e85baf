/*
 * Hit-tests screen points against the scene's visuals and keeps one state per pointer from which
 * the receiver components are called. Press, Move and Release first go through Locate, which
 * records the position and the top hit and sends the hover changes. BeginPress then fixes the
 * press, click and drag targets from the hit object, and the drag and release steps work on those
 * stored targets instead of searching anew under the pointer. FinishPress ends the press and sends
 * the closing events. Handlers run in the middle of these steps, so state is generally updated
 * before they are called.
 */
#include "platform/ui/PointerInput.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/Engine.h"
#include "platform/Scene.h"
#include "platform/SceneObject.h"
#include "platform/ui/LayoutRect.h"
#include "platform/ui/OpacityGroup.h"
#include "platform/ui/UiGeometry.h"
#include "platform/ui/UiSurface.h"
#include "platform/ui/Visual.h"

namespace quill::platform {

namespace {

// Ordered by creation, so the back is the newest; destroying an older input leaves the current one
// in place.
std::vector<PointerInput*>& LiveInputs() {
  static std::vector<PointerInput*> inputs;
  return inputs;
}

// Builds a separate list before any handler runs, so a handler that adds or removes components
// does not disturb the loop over them. The dynamic_cast goes sideways, from Component to a
// receiver interface that is not derived from it.
template <class R>
std::vector<std::pair<Component*, R*>> ReceiversOn(const SceneObject* object) {
  std::vector<std::pair<Component*, R*>> found;
  // A cleared or dead target yields an empty list, which makes Deliver do nothing.
  if (object == nullptr || !object->IsAlive()) return found;
  for (const auto& component : object->Components()) {
    if (auto* r = dynamic_cast<R*>(component.get()); r != nullptr && component->IsActiveAndEnabled()) {
      found.emplace_back(component.get(), r);
    }
  }
  return found;
}

// An object whose receivers are all disabled counts as having none, so the search goes on to its
// parent.
template <class R>
SceneObject* FirstReceiverFrom(SceneObject* from) {
  for (SceneObject* o = from; o != nullptr; o = o->Parent()) {
    if (!ReceiversOn<R>(o).empty()) return o;
  }
  return nullptr;
}

// Calls `call` on each receiver of the target that is still alive when its turn comes.
template <class R, class Call>
void Deliver(const Ref<SceneObject>& target, Call call) {
  for (auto [component, receiver] : ReceiversOn<R>(target.Get())) {
    if (component->IsAlive()) call(*receiver);
  }
}

// Ordered from the hit object to its root; empty for a null hit, which makes UpdateHover send
// exits only.
std::vector<Ref<SceneObject>> ChainFrom(SceneObject* hit) {
  std::vector<Ref<SceneObject>> chain;
  for (SceneObject* o = hit; o != nullptr; o = o->Parent()) chain.emplace_back(o);
  return chain;
}

// NaN has to be stopped early: it compares false with everything, so the distance test in
// StartDragIfMoved would let a drag begin.
bool Finite(Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

bool Contains(const std::vector<Ref<SceneObject>>& chain, const Ref<SceneObject>& object) {
  return std::any_of(chain.begin(), chain.end(), [&](const auto& o) { return o == object; });
}

}  // namespace

PointerInput::PointerInput(Scene& scene) : scene_(&scene) { LiveInputs().push_back(this); }

PointerInput::~PointerInput() { std::erase(LiveInputs(), this); }

PointerInput* PointerInput::Current() {
  return LiveInputs().empty() ? nullptr : LiveInputs().back();
}

double PointerInput::Now() const { return scene_->GetEngine().GetTime().unscaledTime; }

// An object takes its index before its children, so children lie above their parent and later
// siblings above earlier ones. An inactive object cuts off its whole subtree.
void PointerInput::CollectHits(SceneObject& object, Vec2 screen, int& drawIndex,
                               std::vector<Hit>& hits) const {
  if (!object.IsAlive() || !object.ActiveSelf()) return;
  for (Visual* visual : object.GetComponents<Visual>()) {
    // Rejecting a visual does not end the walk: the object's other visuals and its children are
    // still tested.
    if (!visual->Enabled() || !visual->BlocksPointer()) continue;
    const UiSurface* surface = visual->Surface();
    if (surface == nullptr || !surface->IsActiveAndEnabled()) continue;
    if (!OpacityGroup::AllowsPointer(object)) continue;
    const ViewCamera* camera = surface->EventCamera();
    if (visual->HitAt(screen, camera)) {
      hits.push_back({&object, camera, surface->EffectiveSortOrder(), drawIndex});
      // One accepted visual is enough; going on would list the object twice.
      break;
    }
  }
  ++drawIndex;
  const std::vector<SceneObject*> children = object.Children();
  for (SceneObject* child : children) CollectHits(*child, screen, drawIndex, hits);
}

std::vector<PointerInput::Hit> PointerInput::HitsAt(Vec2 screen) const {
  std::vector<Hit> hits;
  int drawIndex = 0;
  for (SceneObject* root : scene_->Roots()) CollectHits(*root, screen, drawIndex, hits);
  // Sorts top first. Hits with (order, index) of (0, 3), (1, 2) and (0, 7) come out as (1, 2), (0,
  // 7), (0, 3).
  std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
    if (a.sortOrder != b.sortOrder) return a.sortOrder > b.sortOrder;
    return a.drawIndex > b.drawIndex;
  });
  return hits;
}

SceneObject* PointerInput::HitTest(Vec2 screen) const {
  const auto hits = HitsAt(screen);
  return hits.empty() ? nullptr : hits.front().object;
}

std::vector<SceneObject*> PointerInput::HitTestAll(Vec2 screen) const {
  std::vector<SceneObject*> objects;
  for (const Hit& hit : HitsAt(screen)) objects.push_back(hit.object);
  return objects;
}

// Creates the state on first use. Map references survive later insertions, so a handler that uses
// a new pointer id does not invalidate the caller's state.
PointerInput::PointerState& PointerInput::StateOf(int pointerId) {
  auto [it, added] = pointers_.try_emplace(pointerId);
  if (added) it->second.event.pointerId = pointerId;
  return it->second;
}

void PointerInput::Locate(PointerState& state, Vec2 screen) {
  const auto hits = HitsAt(screen);
  // Must come before the position is overwritten: going from (100, 50) to (130, 45) gives a delta
  // of (30, -5).
  state.event.delta = screen - state.event.position;
  state.event.position = screen;
  state.event.hit = hits.empty() ? nullptr : hits.front().object;
  state.hitCamera = hits.empty() ? nullptr : hits.front().camera;
  UpdateHover(state, state.event.hit.Get());
}

void PointerInput::UpdateHover(PointerState& state, SceneObject* hit) {
  std::vector<Ref<SceneObject>> chain = ChainFrom(hit);
  const std::vector<Ref<SceneObject>> old = std::move(state.hovered);
  // Stored before the handlers run, so a nested pointer call from one of them compares against the
  // new chain.
  state.hovered = chain;
  for (const auto& object : old) {
    if (!Contains(chain, object)) {
      Deliver<HoverExitReceiver>(object, [&](auto& r) { r.OnHoverExit(state.event); });
    }
  }
  // Enters go from the outermost object inward, while exits go from the innermost outward. Objects
  // in both chains hear nothing, so moving between two children of a panel does not exit the
  // panel.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!Contains(old, *it)) {
      Deliver<HoverEnterReceiver>(*it, [&](auto& r) { r.OnHoverEnter(state.event); });
    }
  }
}

// Expects the event's position and hit and the state's hitCamera to be set already. The three
// targets are searched separately and may be different objects.
void PointerInput::BeginPress(PointerState& state) {
  PointerEvent& e = state.event;
  SceneObject* hit = e.hit.Get();
  e.pressPosition = e.position;
  e.pressHit = hit;
  e.pressCamera = state.hitCamera;
  e.dragging = false;
  state.pressed = true;
  state.pressTarget = FirstReceiverFrom<PressReceiver>(hit);
  state.clickTarget = FirstReceiverFrom<ClickReceiver>(hit);
  state.dragTarget = FirstReceiverFrom<DragReceiver>(hit);
  state.eligibleForClick = true;

  const double now = Now();
  // Measured from the previous press, not from the first of the series: with an interval of 0.3,
  // presses on one target at 10.0, 10.2 and 10.6 count 1, 2, 1.
  const bool again = !state.clickTarget.IsNull() && state.clickTarget == state.lastClickTarget &&
                     now - state.lastClickTime < multiClickInterval_;
  e.clickCount = again ? e.clickCount + 1 : 1;
  e.clickTime = now;
  state.lastClickTarget = state.clickTarget;
  state.lastClickTime = now;
  Deliver<PressReceiver>(state.pressTarget, [&](auto& r) { r.OnPress(e); });
}

void PointerInput::StartDragIfMoved(PointerState& state) {
  PointerEvent& e = state.event;
  if (e.dragging || state.dragTarget.IsNull()) return;
  // Uses the whole offset from the press, so slow moves add up. With a threshold of 10, an offset
  // of (6, 8) has length 10 and starts the drag.
  if ((e.position - e.pressPosition).Length() < dragThreshold_) return;
  e.dragging = true;
  Deliver<DragStartReceiver>(state.dragTarget, [&](auto& r) { r.OnDragStart(e); });
  // Clearing pressTarget keeps FinishPress from releasing it a second time. A null press target
  // also differs from the drag target, so the click is dropped then too.
  if (!(state.dragTarget == state.pressTarget)) {
    Deliver<ReleaseReceiver>(state.pressTarget, [&](auto& r) { r.OnRelease(e); });
    state.pressTarget = nullptr;
    state.eligibleForClick = false;
  }
}

void PointerInput::FinishPress(PointerState& state) {
  PointerEvent& e = state.event;
  // 1. The press ends before any receiver hears of it: a receiver that raises (a script handler
  //    failing) leaves no press behind for the next one to finish again.
  const Ref<SceneObject> pressTarget = std::exchange(state.pressTarget, nullptr);
  const Ref<SceneObject> clickTarget = std::exchange(state.clickTarget, nullptr);
  const Ref<SceneObject> dragTarget = std::exchange(state.dragTarget, nullptr);
  const bool dragged = e.dragging;  // the next press starts without a drag whatever happens here
  // Decided before the release handlers can change the hierarchy. Pressing one child of a button
  // and releasing over another still clicks, as both searches end at the button.
  const bool click = state.eligibleForClick && !clickTarget.IsNull() &&
                     FirstReceiverFrom<ClickReceiver>(e.hit.Get()) == clickTarget;
  state.pressed = false;
  state.releaseFrame = scene_->GetEngine().GetTime().frameCount;
  state.everReleased = true;
  ++state.releases;
  // 2. The release, the click, the end of the drag.
  Deliver<ReleaseReceiver>(pressTarget, [&](auto& r) { r.OnRelease(e); });
  if (click) Deliver<ClickReceiver>(clickTarget, [&](auto& r) { r.OnClick(e); });
  if (dragged) Deliver<DragEndReceiver>(dragTarget, [&](auto& r) { r.OnDragEnd(e); });
  // Reset last, so that release, click and drag-end handlers can still read whether the press
  // became a drag.
  e.dragging = false;
}

void PointerInput::Press(Vec2 screen, int pointerId) {
  if (!Finite(screen)) return;
  PointerState& state = StateOf(pointerId);
  // A second press without a release closes the first one at its last known position and hit, so
  // its receivers still get their release.
  if (state.pressed) FinishPress(state);
  Locate(state, screen);
  BeginPress(state);
}

void PointerInput::Move(Vec2 screen, int pointerId) {
  if (!Finite(screen)) return;
  PointerState& state = StateOf(pointerId);
  Locate(state, screen);
  if (!state.pressed) return;
  // The move that crosses the threshold sends both the drag start and the first drag move.
  StartDragIfMoved(state);
  if (state.event.dragging) {
    Deliver<DragReceiver>(state.dragTarget, [&](auto& r) { r.OnDragMove(state.event); });
  }
}

void PointerInput::Release(Vec2 screen, int pointerId) {
  if (!Finite(screen)) return;
  PointerState& state = StateOf(pointerId);
  if (!state.pressed) {
    Locate(state, screen);
    return;
  }
  // An unchanged point sends no extra drag move, but the hit is looked up again because the scene
  // may have changed under a resting pointer, and the hit decides the click.
  if (screen == state.event.position) {
    Locate(state, screen);
  } else {
    Move(screen, pointerId);
  }
  FinishPress(state);
}

void PointerInput::Tap(Vec2 screen, int pointerId) {
  Press(screen, pointerId);
  Release(screen, pointerId);
}

void PointerInput::Drag(Vec2 from, Vec2 to, int steps, int pointerId) {
  // Both ends are checked first: with only `to` not finite, the press would happen and its release
  // be ignored, leaving the pointer pressed.
  if (!Finite(from) || !Finite(to)) return;
  Press(from, pointerId);
  const int n = std::max(steps, 1);
  for (int i = 1; i <= n; ++i) Move(Vec2::Lerp(from, to, static_cast<double>(i) / n), pointerId);
  Release(to, pointerId);
}

// Skips Locate, so no hover events are sent. Without a LayoutRect on the target the event keeps
// the pointer's last position.
void PointerInput::Tap(SceneObject& target) {
  PointerState& state = StateOf(0);
  if (state.pressed) FinishPress(state);
  Vec2 centre = state.event.position;
  const UiSurface* surface = UiSurface::Of(target);
  const ViewCamera* camera = surface != nullptr ? surface->EventCamera() : nullptr;
  if (const auto* rect = target.GetComponent<LayoutRect>()) {
    centre = UiWorldToScreen(camera, rect->WorldMatrix().TransformPoint(Vec3(rect->GetRect().Centre())));
  }
  state.event.delta = centre - state.event.position;
  state.event.position = centre;
  state.event.hit = &target;
  state.hitCamera = camera;
  BeginPress(state);
  FinishPress(state);
}

bool PointerInput::IsPressed(int pointerId) const {
  auto it = pointers_.find(pointerId);
  return it != pointers_.end() && it->second.pressed;
}

Vec2 PointerInput::Position(int pointerId) const {
  auto it = pointers_.find(pointerId);
  return it != pointers_.end() ? it->second.event.position : Vec2{};
}

// everReleased tells a release in frame 0 from the initial releaseFrame of 0.
bool PointerInput::ReleasedThisFrame(int pointerId) const {
  auto it = pointers_.find(pointerId);
  return it != pointers_.end() && it->second.everReleased &&
         it->second.releaseFrame == scene_->GetEngine().GetTime().frameCount;
}

}  // namespace quill::platform

namespace quill::platform {

// Looks up without creating a state, so an unknown pointer id reads as 0.
uint64_t PointerInput::ReleaseCount(int pointerId) const {
  auto it = pointers_.find(pointerId);
  return it != pointers_.end() ? it->second.releases : 0;
}

}  // namespace quill::platform
