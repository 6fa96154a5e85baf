// Set-up, data changes and queries of the table view; scrolling and the refresh routine are in
// TableViewScroll.cpp.
#include "ui/TableView.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/Log.h"
#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/ui/LayoutRect.h"
#include "platform/ui/ScrollWidget.h"

namespace quill {

using platform::LayoutRect;
using platform::SceneObject;
using platform::Vec2;
using platform::Vec3;

namespace {

// floor(value / step) as a line number: 0 for anything that is not a positive finite quotient.
int LineOf(double value, double step) {
  // Written as negated comparisons so that NaN is caught too.
  if (!(step > 0) || !(value > 0)) return 0;
  const double line = std::floor(value / step);
  return line < std::numeric_limits<int>::max() / 2 ? static_cast<int>(line) : std::numeric_limits<int>::max() / 2;
}

}  // namespace

void TableView::OnCreate() {
  scrollRect = Object().GetComponent<platform::ScrollWidget>();
  // A content rectangle assigned beforehand is kept; the child path is only the fallback.
  if (content.IsNull()) {
    SceneObject* child = Object().FindChild("Viewport/Content");
    content = child != nullptr ? child->GetComponent<LayoutRect>() : nullptr;
  }
  rectTransform_ = Object().GetComponent<LayoutRect>();
  if (LayoutRect* own = rectTransform_.Get()) {
    // Gives the content the view's size across the scroll direction, which CheckArgeIsNull uses
    // for its offsets; SetUpdateContentSize later overwrites the length along it.
    if (LayoutRect* c = content.Get()) c->SetSizeDelta(own->SizeDelta());
    sizeListener_ = own->AddSizeListener([this](Vec2) {
      if (IsActiveAndEnabled() && !itemPrefab.IsNull()) MeasureViewCount();
    });
  }
}

// The listeners capture `this`, so they have to come off before the component goes. The rectangle
// or scroll view may already be destroyed, hence the null tests.
void TableView::OnDestroyed() {
  StopRoutine(co_);
  if (LayoutRect* own = rectTransform_.Get()) own->RemoveSizeListener(sizeListener_);
  if (platform::ScrollWidget* scroll = scrollRect.Get()) scroll->RemoveValueListener(scrollListener_);
  updateFunc_ = nullptr;
}

// --- set-up ------------------------------------------------------------------------------------

void TableView::InitTableView(SceneObject* templateObject, int maxCount, UpdateFunc update) {
  itemPrefab = templateObject;
  if (templateObject != nullptr) templateObject->SetActive(false);
  MeasureViewCount();
  // One enabled item animation is enough to override the configured onceCreateLine.
  if (itemFadeAnim || itemScaleAnim || itemMoveAnim) onceCreateLine = 1;
  // Stored before InitList, which starts the refresh that fills items through it.
  updateFunc_ = std::move(update);
  if (CheckArgeIsNull()) InitList(maxCount);
}

// Returns true when nothing is missing. It also caches the cell size and offsets that placing and
// content sizing read, so it must run again after the template or the content width changes; a
// failed check leaves the old values.
bool TableView::CheckArgeIsNull() {
  if (content.IsNull()) return platform::LogError("content null"), false;
  if (scrollRect.IsNull()) return platform::LogError("scrollRect null"), false;
  if (itemPrefab.IsNull()) return platform::LogError("itemPrefab null"), false;
  const LayoutRect* cell = itemPrefab->GetComponent<LayoutRect>();
  if (cell == nullptr) return platform::LogError("itemPrefab has no layout rectangle"), false;
  cellWidth_ = static_cast<float>(cell->SizeDelta().x);
  cellHeight_ = static_cast<float>(cell->SizeDelta().y);
  // Centres of the first cell, measured from the content's middle. With content 500 wide and cells
  // 100 wide, offx_ is -200, which puts the cell's left edge at -250, flush with the content.
  // offy_ mirrors this upwards for horizontal lists.
  offx_ = static_cast<float>((content->SizeDelta().x - cellWidth_) * -0.5);
  offy_ = static_cast<float>((content->SizeDelta().y - cellHeight_) * 0.5);
  return true;
}

void TableView::MeasureViewCount() {
  const LayoutRect* own = rectTransform_.Get();
  const LayoutRect* cell = itemPrefab.IsNull() ? nullptr : itemPrefab->GetComponent<LayoutRect>();
  if (own == nullptr || cell == nullptr) return;
  const bool vertical = arrangement == Arrangement::Vertical;
  const double view = vertical ? own->Size().y : own->Size().x;
  const double step = (vertical ? cell->Size().y : cell->Size().x) + Gap();
  // Rounds up so that a partly visible line counts: a view of 450 with cells of 100 and a gap of
  // 10 gives 4.09, so 5 lines.
  const double lines = std::ceil(view / step);
  // A step of zero makes the quotient infinite or NaN; testing before the cast turns that, and
  // absurdly large counts, into 0.
  viewCount = step > 0 && lines > 0 && lines < 1e6 ? static_cast<int>(lines) : 0;
}

void TableView::SetDataCount(int count) {
  count = std::max(count, 0);
  if (count == dataCount_) return;
  dataCount_ = count;
  LayoutRect* c = content.Get();
  if (c == nullptr) return;
  // Pins the content at its start edge, so a change of length extends the far end and the anchored
  // position measures the distance scrolled, as GetCurScrollPerLineIndex expects.
  const Vec2 point = arrangement == Arrangement::Vertical ? Vec2{0.5, 1} : Vec2{0, 0.5};
  c->SetAnchors(point, point);
  c->SetPivot(point);
}

void TableView::SetUpdateContentSize() {
  LayoutRect* c = content.Get();
  if (c == nullptr) return;
  // Divides as double so that a part-filled line counts: 10 entries at 3 per line need 4 lines.
  // With cells of 100, a gap of 10 and no extra lines or margin, a vertical list becomes 430 long.
  const int n = std::max(0, static_cast<int>(std::ceil(dataCount_ / static_cast<double>(PerLine()))) + extraViewCount);
  // Without the zero case an empty list would be shortened by one gap.
  const double gaps = n == 0 ? 0 : Gap() * (n - 1);
  Vec2 size = c->SizeDelta();
  if (arrangement == Arrangement::Vertical) {
    size.y = gaps + cellHeight_ * static_cast<double>(n) + marginTop;
  } else {
    size.x = gaps + cellWidth_ * static_cast<double>(n) + marginLeft;
  }
  c->SetSizeDelta(size);
}

void TableView::InitList(int dataCount) {
  if (!CheckArgeIsNull()) return;
  if (dataCount > 0) {
    SetDataCount(dataCount);
    // Items of an earlier fill would stay on screen unowned; they go.
    DestroyAllItems();
    RestartRefresh(0);
    scrollRect->RemoveAllValueListeners();
    AttachScrollListener();
  }
  SetUpdateContentSize();
}

void TableView::ReLoad(int dataCount) {
  // Detached first, so that moving the content below does not trigger OnValueChanged while the
  // items are gone.
  if (platform::ScrollWidget* scroll = scrollRect.Get()) scroll->RemoveAllValueListeners();
  CheckArgeIsNull();
  DestroyAllItems();
  SetDataCount(dataCount);
  if (platform::ScrollWidget* scroll = scrollRect.Get()) scroll->SetNormalisedPosition({0, GetScrollPosition()});
  SetUpdateContentSize();
  // Size and position must be settled before the next line, which derives the first line from the
  // content's position.
  KeepContentInRange();
  RestartRefresh(GetCurScrollPerLineIndex());
  AttachScrollListener();
}

// Covers the recycled items as well as the shown ones; entries whose object is already gone are
// just dropped.
void TableView::DestroyAllItems() {
  platform::Engine& engine = GetEngine();
  for (auto it = listItem_.rbegin(); it != listItem_.rend(); ++it) {
    if (TableViewItem* item = it->Get()) engine.Destroy(&item->Object());
  }
  for (const auto& queued : unUseItem_) {
    if (TableViewItem* item = queued.Get()) engine.Destroy(&item->Object());
  }
  listItem_.clear();
  unUseItem_.clear();
}

void TableView::AttachScrollListener() {
  platform::ScrollWidget* scroll = scrollRect.Get();
  if (scroll == nullptr) return;
  // Removing the previous registration keeps repeated calls from stacking listeners.
  scroll->RemoveValueListener(scrollListener_);
  scrollListener_ = scroll->AddValueListener([this](Vec2) { OnValueChanged(); });
}

void TableView::UpdateCount() {
  if (platform::ScrollWidget* scroll = scrollRect.Get()) scroll->RemoveAllValueListeners();
}

// --- data changes --------------------------------------------------------------------------------

void TableView::ReloadData() {
  // The callback may change listItem_, so the loop runs over a snapshot and skips items that an
  // earlier call destroyed.
  const auto items = LiveItems();
  for (TableViewItem* item : items) {
    if (item->IsAlive()) CallUpdate(*item);
  }
}

// Takes a position in listItem_, not a data index. Dead references are erased first, so the
// dereference finds a live item.
void TableView::ReloadData(int position) {
  ForgetDeadItems();
  if (position < 0 || position >= static_cast<int>(listItem_.size())) return;
  CallUpdate(*listItem_[static_cast<size_t>(position)]);
}

void TableView::AddItem(int dataIndex) {
  // An index equal to the count is allowed and appends.
  if (dataIndex < 0 || dataIndex > dataCount_) return;
  ForgetDeadItems();
  SetDataCount(dataCount_ + 1);
  // The entries from dataIndex on move one place down; their items keep what they show and move
  // with it. The refresh then recycles what fell out of the range and fills the new entry.
  for (const auto& ref : listItem_) {
    if (ref->index >= dataIndex) {
      ref->index += 1;
      Place(*ref);
    }
  }
  SetUpdateContentSize();
  RestartRefresh(GetCurScrollPerLineIndex());
}

void TableView::DelItem(int dataIndex) {
  if (dataIndex < 0 || dataIndex >= dataCount_) return;
  ForgetDeadItems();
  // Both counts are taken before the deletion, because the choice between recycling and destroying
  // compares them.
  const size_t n = listItem_.size();
  const int c = dataCount_;
  SetDataCount(c - 1);
  // Runs backwards so that erasing does not shift the positions still to be visited.
  for (size_t i = listItem_.size(); i-- > 0;) {
    TableViewItem& item = *listItem_[i];
    if (item.index == dataIndex) {
      listItem_.erase(listItem_.begin() + static_cast<std::ptrdiff_t>(i));
      // With 8 items for 20 entries the freed item is queued for reuse; with 5 for 5 each entry
      // had its own, so the item is destroyed.
      if (static_cast<int>(n) < c) {
        // A negative index marks an item without an entry; Place and SetPostion ignore it.
        item.index = -1;
        unUseItem_.push_back(&item);
      } else {
        GetEngine().Destroy(&item.Object());
      }
    } else if (item.index > dataIndex) {
      item.index -= 1;
      Place(item);
    }
  }
  SetUpdateContentSize();
  RestartRefresh(GetCurScrollPerLineIndex());
}

void TableView::Clear() {
  SetDataCount(0);
  // Unlike DestroyAllItems, this leaves the recycled items in unUseItem_.
  for (auto it = listItem_.rbegin(); it != listItem_.rend(); ++it) {
    if (TableViewItem* item = it->Get()) GetEngine().Destroy(&item->Object());
  }
  listItem_.clear();
  SetUpdateContentSize();
  RestartRefresh(GetCurScrollPerLineIndex());
}

// --- queries -------------------------------------------------------------------------------------

std::vector<TableViewItem*> TableView::LiveItems() const {
  std::vector<TableViewItem*> items;
  for (const auto& ref : listItem_) {
    if (TableViewItem* item = ref.Get()) items.push_back(item);
  }
  return items;
}

// Null means that no live item shows this entry at present, not that the entry is missing from the
// data.
SceneObject* TableView::GetItem(int dataIndex) const {
  for (const auto& ref : listItem_) {
    if (TableViewItem* item = ref.Get(); item != nullptr && item->index == dataIndex) return &item->Object();
  }
  return nullptr;
}

// Gives the position in listItem_, which can differ from the item's data index.
int TableView::IndexOf(const SceneObject* itemObj) const {
  if (itemObj == nullptr) return -1;
  for (size_t i = 0; i < listItem_.size(); ++i) {
    if (TableViewItem* item = listItem_[i].Get(); item != nullptr && &item->Object() == itemObj) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

bool TableView::IsExistDataByDataIndex(int dataIndex) const { return GetItem(dataIndex) != nullptr; }

int TableView::GetCurScrollPerLineIndex() const {
  const LayoutRect* c = content.Get();
  if (c == nullptr) return 0;
  const Vec2 p = c->AnchoredPosition();
  // The content moves up (positive y) or left (negative x) as it scrolls, hence the sign below. At
  // y = 230 with cells of 100 and a space of 10, the first line is 2.
  if (arrangement == Arrangement::Vertical) return LineOf(p.y, cellHeight_ + cellHeightSpace);
  if (arrangement == Arrangement::Horizontal) return LineOf(-p.x, cellWidth_ + cellWidthSpace);
  return 0;
}

Vec3 TableView::GetLocalPositionByIndex(int index) const {
  const int perLine = PerLine();
  const int q = index / perLine;
  const int r = index - q * perLine;
  if (arrangement == Arrangement::Vertical) {
    return {offx_ + (cellWidth_ + cellWidthSpace) * static_cast<double>(r) + marginLeft,
            -(cellHeight_ + cellHeightSpace) * static_cast<double>(q) - marginTop, 0};
  }
  if (arrangement == Arrangement::Horizontal) {
    return {(cellWidth_ + cellWidthSpace) * static_cast<double>(q) + marginLeft,
            offy_ - (cellHeight_ + cellHeightSpace) * static_cast<double>(r) - marginTop, 0};
  }
  return {};
}

double TableView::GetScrollPosition() const {
  const platform::ScrollWidget* scroll = scrollRect.Get();
  if (scroll == nullptr) return 0;
  return arrangement == Arrangement::Vertical ? scroll->VerticalPosition() : scroll->HorizontalPosition();
}

// --- placing and filling items -------------------------------------------------------------------

void TableView::Place(TableViewItem& item) {
  if (item.index < 0) return;
  LayoutRect* rect = item.Object().GetComponent<LayoutRect>();
  if (rect == nullptr) return;
  const Vec2 point = arrangement == Arrangement::Horizontal ? Vec2{0, 0.5} : Vec2{0.5, 1};
  // Anchors and pivot come first because the anchored position is measured from them; they match
  // the origin that offx_ and offy_ assume.
  rect->SetAnchors(point, point);
  rect->SetPivot(point);
  rect->SetAnchoredPosition(GetLocalPositionByIndex(item.index).XY());
}

void TableView::SetPostion(TableViewItem& item) {
  if (item.index < 0) return;
  // Placed before filling, so the callback sees the item at its final position.
  Place(item);
  CallUpdate(item);
}

void TableView::CallUpdate(TableViewItem& item) {
  if (updateFunc_) {
    // A copy: the function may replace itself (InitTableView from inside a fill).
    const UpdateFunc update = updateFunc_;
    update(&item.Object(), item.index);
  }
}

// Must run before loops that dereference the references unchecked, as in AddItem and DelItem.
void TableView::ForgetDeadItems() {
  std::erase_if(listItem_, [](const auto& ref) { return ref.IsNull(); });
  std::erase_if(unUseItem_, [](const auto& ref) { return ref.IsNull(); });
}

Vec2 TableView::ViewSize() const {
  const LayoutRect* own = rectTransform_.Get();
  return own != nullptr ? own->Size() : Vec2{};
}

}  // namespace quill
