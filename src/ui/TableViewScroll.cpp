// Scrolling of the table view: the scroll listener, the refresh routine that recycles and creates
// items, and the scroll-to operations.
#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "platform/Log.h"
#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/prefab/Instantiate.h"
#include "platform/tween/Tweens.h"
#include "platform/ui/LayoutRect.h"
#include "platform/ui/OpacityGroup.h"
#include "platform/ui/ScrollWidget.h"
#include "ui/TableView.h"

namespace quill {

using platform::LayoutRect;
using platform::NextFrame;
using platform::SceneObject;
using platform::Vec2;
using platform::Vec3;

namespace {

// Completion callbacks run from the animation runner; an error there is reported, not thrown into
// the frame loop.
void RunReported(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& e) {
    platform::LogError(std::string("TableView: a scroll completion failed: ") + e.what());
  }
}

int64_t ClampToInt(int64_t v) {
  return std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

}  // namespace

// Scrolling inside the same first line costs nothing. The stored line is set by the refresh
// routine itself, so while the component is inactive and no routine starts, a later event still
// sees a difference and tries again.
void TableView::OnValueChanged() {
  const int line = GetCurScrollPerLineIndex();
  if (line == curScrollPerLineIndex_) return;
  RestartRefresh(line);
}

// At most one refresh started here runs at a time: the old one is stopped first, because its range
// is out of date and it would go on creating items for it.
void TableView::RestartRefresh(int line) {
  StopRoutine(co_);
  co_ = {};
  if (IsActiveAndEnabled()) co_ = StartRoutine(RefreshRoutine(line));
}

platform::RoutineHandle TableView::SetUpdateRectItem(int scrollPerLineIndex) {
  RestartRefresh(scrollPerLineIndex);
  return co_;
}

// Recycling comes before creation so that the items just freed are there for TakeItem. A negative
// line waits one frame before anything is touched.
platform::Routine TableView::RefreshRoutine(int scrollPerLineIndex) {
  if (scrollPerLineIndex < 0) co_await NextFrame{};
  // The live range: viewCount + 1 lines from the first visible one.
  curScrollPerLineIndex_ = scrollPerLineIndex;
  const int64_t perLine = PerLine();
  const int64_t start = ClampToInt(perLine * scrollPerLineIndex);
  const int64_t end = ClampToInt(perLine * (static_cast<int64_t>(scrollPerLineIndex) + std::max(viewCount, 0) + 1));

  // Recycle what left the range.
  ForgetDeadItems();
  // Runs backwards because erasing an entry shifts only those after it, which have already been
  // checked.
  for (size_t i = listItem_.size(); i-- > 0;) {
    TableViewItem& item = *listItem_[i];
    if (item.index < start || item.index >= end) {
      item.index = -1;
      unUseItem_.push_back(&item);
      listItem_.erase(listItem_.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }

  // Create what entered it, spread over frames.
  double lastCreation = 0;
  // Counted by place in the range, not by items made: 3 a line and onceCreateLine 2 give 6, so the
  // pause follows offsets 5, 11 and so on. Zero or less pauses after each item.
  const int64_t batch = perLine * std::max(onceCreateLine, 0);
  // dataCount_ is read again on each pass because it can change while the routine is suspended.
  // Indexes that already have an item are skipped without a delay or a pause.
  for (int64_t d = std::max<int64_t>(start, 0); d < end && d < dataCount_; ++d) {
    const int index = static_cast<int>(d);
    if (IsExistDataByDataIndex(index)) continue;
    while (GetEngine().GetTime().time - lastCreation < itemCreateDelay) co_await NextFrame{};
    lastCreation = GetEngine().GetTime().time;
    CreateItem(index);
    if (batch <= 0 || (d - start) % batch == batch - 1) co_await NextFrame{};
  }
}

// Without an item to take, the index stays empty until a later refresh comes to it again.
void TableView::CreateItem(int dataIndex) {
  TableViewItem* item = TakeItem();
  if (item == nullptr) return;
  // A reused item may still be animating from its last entrance; it settles first.
  if (auto* rect = item->Object().GetComponent<LayoutRect>()) platform::KillTweensOf(*rect, true);
  if (auto* group = item->Object().GetComponent<platform::OpacityGroup>()) platform::KillTweensOf(*group, true);
  // Must be set before SetPostion, which places and fills the item by its index.
  item->index = dataIndex;
  // Listed before it is filled, so that a fill that fails leaves an item the table still owns.
  listItem_.push_back(item);
  SetPostion(*item);
  // The fill runs outside code that may destroy the item. The entrance comes after placing because
  // its move animation takes the current position as its goal.
  if (item->IsAlive()) PlayEntrance(*item);
}

// Takes the item that has waited longest, dropping queue entries whose object has been destroyed,
// and clones the template only when the queue is empty.
TableViewItem* TableView::TakeItem() {
  while (!unUseItem_.empty()) {
    platform::Ref<TableViewItem> oldest = unUseItem_.front();
    unUseItem_.pop_front();
    if (TableViewItem* item = oldest.Get()) return item;
  }
  SceneObject* clone = AddChild(itemPrefab.Get(), content.Get());
  if (clone == nullptr) return nullptr;
  // The template may carry the mark itself, and then its clone must not get a second one.
  if (auto* existing = clone->GetComponent<TableViewItem>()) return existing;
  return clone->AddComponent<TableViewItem>();
}

SceneObject* TableView::AddChild(SceneObject* goPrefab, LayoutRect* parent) {
  if (goPrefab == nullptr || parent == nullptr) {
    platform::LogError("异常 TableView AddChild(goPrefab = null  || parent = null)");
    return nullptr;
  }
  platform::InstantiateOptions options;
  options.parent = &parent->Object();
  options.keepWorldPosition = false;
  const platform::InstantiateResult made = platform::Clone(*goPrefab, options);
  if (!made) {
    platform::LogError("TableView AddChild: " + made.error);
    return nullptr;
  }
  // The template may be kept inactive in the scene, and its clone would start that way too.
  made.root->SetActive(true);
  return made.root;
}

// Sets each chosen property to its starting value at once and animates it to the resting one. The
// fade needs no layout rectangle, so it is handled before the check for one.
void TableView::PlayEntrance(TableViewItem& item) {
  SceneObject& object = item.Object();
  if (itemFadeAnim) {
    auto* group = object.GetComponent<platform::OpacityGroup>();
    if (group == nullptr) group = object.AddComponent<platform::OpacityGroup>();
    if (group != nullptr) {
      group->SetOpacity(0);
      platform::TweenOpacity(*group, 1, 0.25);
    }
  }
  LayoutRect* rect = object.GetComponent<LayoutRect>();
  if (rect == nullptr) return;
  if (itemScaleAnim) {
    rect->SetLocalScale({fromScale, fromScale, fromScale});
    platform::TweenLocalScale(*rect, {1, 1, 1}, 0.2).SetEase(platform::Ease::OutBack);
  }
  if (itemMoveAnim) {
    const Vec3 p = rect->LocalPosition();
    rect->SetLocalPosition(p + moveOffset);
    platform::TweenLocalPosition(*rect, p, 0.2).SetEase(platform::Ease::OutBack);
  }
}

// Corrects only a position past the far end, as when the data has shrunk. With content 1000 and
// view 400, a vertical y of 750 becomes 600 and a horizontal x of -750 becomes -600.
void TableView::KeepContentInRange() {
  LayoutRect* c = content.Get();
  if (c == nullptr) return;
  const Vec2 view = ViewSize();
  Vec2 p = c->AnchoredPosition();
  if (arrangement == Arrangement::Vertical) {
    const double most = std::max(0.0, c->Size().y - view.y);
    // The negated comparison is also true for a value that is not a number, which then goes to 0.
    if (!(p.y <= most)) p.y = std::isnan(p.y) ? 0 : most;
  } else {
    const double least = std::min(0.0, view.x - c->Size().x);
    if (!(p.x >= least)) p.x = std::isnan(p.x) ? 0 : least;
  }
  c->SetAnchoredPosition(p);
}

// --- scrolling ---------------------------------------------------------------------------------

void TableView::ScrollToPosition(double pos) {
  platform::ScrollWidget* scroll = scrollRect.Get();
  if (scroll == nullptr) return;
  if (arrangement == Arrangement::Vertical) {
    scroll->SetVerticalPosition(pos);
  } else {
    scroll->SetHorizontalPosition(pos);
  }
}

void TableView::ScrollToIndex(int index, float scrolltime, IndexCallback luaFunc) {
  // Holds its own copy of luaFunc, since the animation finishes after this call has returned.
  const auto done = [luaFunc](int i) {
    if (luaFunc) luaFunc(i);
  };
  if (index < 0 || viewCount == 0) index = 0;
  if (index > dataCount_) return done(index);
  LayoutRect* c = content.Get();
  if (c == nullptr) {
    platform::LogError("content null");
    return done(index);
  }
  // The index is used as a count, giving the lines needed to hold that many items: 7 with 3 a line
  // gives 3.
  const double lines = std::ceil(index / static_cast<double>(PerLine()));
  const Vec2 view = ViewSize();
  Vec2 target = c->AnchoredPosition();
  if (arrangement != Arrangement::Horizontal) {
    // Brings the bottom of that line to the bottom of the view: 3 lines of height 100 with gaps of
    // 10 end at 320, so a view of 200 scrolls to 120. Lines that fit in the view give 0.
    const double f = cellHeight_ * lines + cellHeightSpace * (lines - 1);
    const double y = std::max(0.0, f - view.y);
    if (c->AnchoredPosition().y == y) return done(index);
    target.y = y;
  } else {
    target.x = std::max(-(lines - 1) * (cellWidth_ + cellWidthSpace), view.x - c->Size().x);
  }
  if (scrolltime > 0) {
    platform::TweenAnchoredPosition(*c, target, scrolltime).OnFinished([done, index] {
      RunReported([&] { done(index); });
    });
    return;
  }
  c->SetAnchoredPosition(target);
  done(index);
}

// Works on vertical lists only. The returns for a missing rectangle, another arrangement or
// missing content do not call scrollComplete. Remaining scroll movement is stopped first so that
// it does not compete with the new position.
void TableView::ScrollToLineAdv(int index, Callback scrollComplete, float duration, int allignMode,
                                float ignoreRange) {
  const auto done = [scrollComplete] {
    if (scrollComplete) scrollComplete();
  };
  if (rectTransform_.IsNull()) return;
  if (platform::ScrollWidget* scroll = scrollRect.Get()) scroll->StopMovement();
  if (arrangement != Arrangement::Vertical) return;
  LayoutRect* c = content.Get();
  if (c == nullptr) return;
  const double viewHeight = ViewSize().y;
  double t = (cellHeight_ + cellHeightSpace) * (static_cast<double>(index) - 1) + marginTop;
  // In a view of 400, that line gives 160 for -1 (at the bottom), 310 for 0 (centred) and 460 for
  // other values (at the top).
  if (allignMode == -1) {
    t -= viewHeight - cellHeight_;
  } else if (allignMode == 0) {
    t -= viewHeight * 0.5 - cellHeight_ * 0.5;
  }
  // Inside 0 .. content height - view height; a content shorter than the view stays at 0.
  t = std::max(0.0, std::min(t, c->Size().y - viewHeight));
  const Vec2 now = c->AnchoredPosition();
  // No positive float is smaller than this limit, so only a duration of exactly zero jumps. The
  // refresh is restarted even if the first line stays the same.
  if (std::abs(duration) < std::numeric_limits<float>::denorm_min()) {
    c->SetAnchoredPosition({now.x, t});
    RestartRefresh(GetCurScrollPerLineIndex());
    return done();
  }
  // Applies to animated scrolls only; a jump is made however short the distance.
  if (std::abs(t - now.y) <= ignoreRange) return done();
  platform::TweenAnchoredPosition(*c, {now.x, t}, duration).OnFinished([done] { RunReported(done); });
}

}  // namespace quill
