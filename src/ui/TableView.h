#pragma once
// A recycling list or grid over a scroll view for the Lua side: only the lines that can be seen
// (plus one) exist as item objects, cloned from one template; each is placed where its data index
// puts it and filled by `updateFunc(item object, data index)`. When the first visible line changes,
// items that left the range go to a first-in first-out queue and are reused for the indexes that
// entered it. Creation is spread over frames (`onceCreateLine` lines a frame, or one item a frame),
// can be throttled by `itemCreateDelay`, and can play entrance animations.
//
// Geometry: the content rectangle is anchored at one point (top centre for Vertical, left middle
// for Horizontal); y grows upward, so scrolling a vertical list down raises the content's anchored
// y. Cells are the template's size delta.
//
// Ownership: the table view owns its item objects (children of `content`): it creates, recycles and
// destroys them. It holds `updateFunc` (a Lua function handle behind a std::function) and drops it
// when destroyed. Items destroyed by someone else are forgotten, never touched.
//
// Defined outcomes for bad input: `maxPerLine` below 1 counts as 1; a negative data count as 0;
// a viewport or cell of zero size gives a view count of 0 (one line of items); a content position
// that is not a number counts as the start; ScrollToIndex past the end calls back at once, a
// negative index scrolls for index 0. A template without a layout rectangle fails the set-up check
// like a missing one.
//
// An exception thrown by `updateFunc` or a completion callback (a Lua error) propagates out of the
// operation that made the call; inside the refresh routine it ends that routine, and the items left
// are created by the next refresh.
//
// Component of the scroll view's object; main thread only.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Ref.h"
#include "platform/Routine.h"
#include "platform/SceneObject.h"
#include "platform/ui/LayoutRect.h"
#include "platform/ui/ScrollWidget.h"
#include "platform/ui/Vector.h"
#include "ui/TableViewItem.h"

namespace quill {

enum class Arrangement : int32_t { Horizontal = 0, Vertical = 1 };

class TableView : public platform::Component {
 public:
  using UpdateFunc = std::function<void(platform::SceneObject* item, int index)>;
  using IndexCallback = std::function<void(int index)>;
  using Callback = std::function<void()>;

  // --- fields set in the scene or from Lua ---
  Arrangement arrangement = Arrangement::Vertical;
  int maxPerLine = 1;
  float cellWidthSpace = 0;
  float cellHeightSpace = 0;
  int viewCount = 5;
  int onceCreateLine = 5;
  int extraViewCount = 0;
  int marginLeft = 0;
  int marginTop = 0;
  platform::Ref<platform::ScrollWidget> scrollRect;
  platform::Ref<platform::LayoutRect> content;
  platform::Ref<platform::SceneObject> itemPrefab;
  bool itemFadeAnim = false;
  bool itemScaleAnim = false;
  float fromScale = 1;
  bool itemMoveAnim = false;
  platform::Vec3 moveOffset;
  float itemCreateDelay = 0;

  // --- set-up and data ---
  void InitTableView(platform::SceneObject* templateObject, int maxCount, UpdateFunc update);
  void InitList(int dataCount);
  void ReLoad(int dataCount);
  void ReloadData();
  void ReloadData(int position);
  void AddItem(int dataIndex);
  void DelItem(int dataIndex);
  void Clear();
  void UpdateCount();

  // --- queries ---
  platform::SceneObject* GetItem(int dataIndex) const;
  int IndexOf(const platform::SceneObject* itemObj) const;
  bool IsExistDataByDataIndex(int dataIndex) const;
  int GetCurScrollPerLineIndex() const;
  platform::Vec3 GetLocalPositionByIndex(int index) const;
  int GetViewItemCount() const { return viewCount * PerLine(); }
  int GetLineNum() const { return arrangement == Arrangement::Horizontal ? viewCount : maxPerLine; }
  double GetScrollPosition() const;

  // --- scrolling ---
  void ScrollToPosition(double pos);
  void ScrollToIndex(int index, float scrolltime, IndexCallback luaFunc);
  void ScrollToLineAdv(int index, Callback scrollComplete, float duration, int allignMode,
                       float ignoreRange);
  // The refresh routine; public so that scripts can start it (it runs as this component's routine).
  platform::RoutineHandle SetUpdateRectItem(int scrollPerLineIndex);

  // --- state for tests and the Lua face ---
  int DataCount() const { return dataCount_; }
  float CellWidth() const { return cellWidth_; }
  float CellHeight() const { return cellHeight_; }
  // Live items in creation order, and the recycled ones waiting.
  std::vector<TableViewItem*> LiveItems() const;
  size_t QueuedItemCount() const { return unUseItem_.size(); }
  bool IsRefreshing() const { return !co_.IsDone(); }

  void OnCreate() override;
  void OnDestroyed() override;

 private:
  int PerLine() const { return maxPerLine < 1 ? 1 : maxPerLine; }
  float Gap() const { return arrangement == Arrangement::Vertical ? cellHeightSpace : cellWidthSpace; }
  bool CheckArgeIsNull();
  void MeasureViewCount();
  void SetDataCount(int count);
  void SetUpdateContentSize();
  // Moves the item to the place of its index (a negative index: left alone).
  void Place(TableViewItem& item);
  // Place, then fill through updateFunc.
  void SetPostion(TableViewItem& item);
  void DestroyAllItems();
  void OnValueChanged();
  void AttachScrollListener();
  void RestartRefresh(int line);
  platform::Routine RefreshRoutine(int scrollPerLineIndex);
  void CreateItem(int dataIndex);
  TableViewItem* TakeItem();
  platform::SceneObject* AddChild(platform::SceneObject* goPrefab, platform::LayoutRect* parent);
  void PlayEntrance(TableViewItem& item);
  void ForgetDeadItems();
  // The content kept inside the range the current data allows.
  void KeepContentInRange();
  platform::Vec2 ViewSize() const;
  void CallUpdate(TableViewItem& item);

  platform::Ref<platform::LayoutRect> rectTransform_;
  float cellWidth_ = 100;
  float cellHeight_ = 100;
  int dataCount_ = 0;
  int curScrollPerLineIndex_ = -1;
  float offx_ = 0;
  float offy_ = 0;
  std::vector<platform::Ref<TableViewItem>> listItem_;
  std::deque<platform::Ref<TableViewItem>> unUseItem_;
  platform::RoutineHandle co_;
  UpdateFunc updateFunc_;
  int sizeListener_ = 0;
  int scrollListener_ = 0;
};

}  // namespace quill
