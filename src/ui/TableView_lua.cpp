/*
 * Exposes TableView to Lua: settings as plain fields, scene references as properties that unwrap
 * and rewrap their handles, and the operations as methods. Lua functions are wrapped as C++
 * callbacks on the way in, so TableView itself knows nothing of the script state. Writing a field
 * only stores the value; nothing is measured, placed or refreshed until an operation next reads
 * it.
 */
#include "platform/lua/Lua.h"
#include "ui/LuaCallbacks.h"
#include "ui/LuaExports.h"
#include "ui/TableView.h"

namespace quill {

namespace lua = platform::lua;
using platform::LayoutRect;
using platform::SceneObject;
using platform::ScrollWidget;
using ui_lua::Wrap;

// The fields are read at different moments. A running refresh takes maxPerLine, viewCount and
// onceCreateLine when it begins, but reads itemCreateDelay before each creation, so a change to
// the delay affects a refresh already under way.
void RegisterTableViewLua(lua::State& state) {
  lua::Enum<Arrangement>(state, "Arrangement",
                         {{"Horizontal", Arrangement::Horizontal}, {"Vertical", Arrangement::Vertical}});
  // ReloadData is registered once for each C++ overload, with lambdas because the bare member name
  // would be ambiguous. dataCount and liveItemCount have getters only, and the latter builds the
  // list of live items on each read.
  lua::Class<TableView>(state, "TableView")
      .Base<platform::Component>()
      .Field("arrangement", &TableView::arrangement)
      .Field("maxPerLine", &TableView::maxPerLine)
      .Field("cellWidthSpace", &TableView::cellWidthSpace)
      .Field("cellHeightSpace", &TableView::cellHeightSpace)
      .Field("viewCount", &TableView::viewCount)
      .Field("onceCreateLine", &TableView::onceCreateLine)
      .Field("extraViewCount", &TableView::extraViewCount)
      .Field("marginLeft", &TableView::marginLeft)
      .Field("marginTop", &TableView::marginTop)
      .Property("scrollRect", [](const TableView& t) { return t.scrollRect.Get(); },
                [](TableView& t, ScrollWidget* s) { t.scrollRect = s; })
      .Property("content", [](const TableView& t) { return t.content.Get(); },
                [](TableView& t, LayoutRect* c) { t.content = c; })
      .Property("itemPrefab", [](const TableView& t) { return t.itemPrefab.Get(); },
                [](TableView& t, SceneObject* o) { t.itemPrefab = o; })
      .Field("itemFadeAnim", &TableView::itemFadeAnim)
      .Field("itemScaleAnim", &TableView::itemScaleAnim)
      .Field("fromScale", &TableView::fromScale)
      .Field("itemMoveAnim", &TableView::itemMoveAnim)
      .Field("moveOffset", &TableView::moveOffset)
      .Field("itemCreateDelay", &TableView::itemCreateDelay)
      .Method("InitTableView",
              [](TableView& t, SceneObject* templateObject, int maxCount, lua::LuaFunction update) {
                // The wrapped function is kept and called again whenever an item is filled, not
                // just during this call.
                t.InitTableView(templateObject, maxCount, Wrap<SceneObject*, int>(std::move(update)));
              })
      .Method("InitList", &TableView::InitList)
      .Method("ReLoad", &TableView::ReLoad)
      .Method("ReloadData", [](TableView& t) { t.ReloadData(); })
      .Method("ReloadData", [](TableView& t, int position) { t.ReloadData(position); })
      .Method("AddItem", &TableView::AddItem)
      .Method("DelItem", &TableView::DelItem)
      .Method("Clear", &TableView::Clear)
      .Method("UpdateCount", &TableView::UpdateCount)
      .Method("GetItem", &TableView::GetItem)
      .Method("IndexOf", [](const TableView& t, SceneObject* o) { return t.IndexOf(o); })
      .Method("IsExistDataByDataIndex", &TableView::IsExistDataByDataIndex)
      .Method("GetCurScrollPerLineIndex", &TableView::GetCurScrollPerLineIndex)
      .Method("GetLocalPositionByIndex", &TableView::GetLocalPositionByIndex)
      .Method("GetViewItemCount", &TableView::GetViewItemCount)
      .Method("GetLineNum", &TableView::GetLineNum)
      .Method("GetScrollPosition", &TableView::GetScrollPosition)
      .Method("ScrollToPosition", &TableView::ScrollToPosition)
      // luaFunc is required: the scroll always ends in it.
      .Method("ScrollToIndex",
              [](TableView& t, int index, float scrolltime, lua::LuaFunction luaFunc) {
                // Checked before anything moves, so a script that forgets the function gets an
                // error and the list stays where it was.
                if (!luaFunc) throw lua::ScriptError("TableView.ScrollToIndex: luaFunc is required");
                // The callback gets the index after correction, so a scroll to -3 reports 0. It
                // may run before this call returns, when no animation is needed.
                t.ScrollToIndex(index, scrolltime, Wrap<int>(std::move(luaFunc)));
              })
      .Method("ScrollToLineAdv",
              [](TableView& t, int index, lua::LuaFunction scrollComplete, float duration,
                 int allignMode, float ignoreRange) {
                // The function comes before the duration here, unlike in ScrollToIndex, and is not
                // checked.
                t.ScrollToLineAdv(index, Wrap<>(std::move(scrollComplete)), duration, allignMode,
                                  ignoreRange);
              })
      .Method("SetUpdateRectItem", &TableView::SetUpdateRectItem)
      .Property("dataCount", &TableView::DataCount)
      .Property("liveItemCount", [](const TableView& t) { return static_cast<int>(t.LiveItems().size()); });
}

}  // namespace quill
