/*
 * Lets Lua scripts set up, fill, query and scroll a TableView. Plain settings are bound to the
 * members themselves, object references go through getter and setter pairs, and Lua functions are
 * wrapped into std::function before the table view gets them. A script sets the layout fields
 * first and then calls InitTableView, because that call measures the lines in sight and shows the
 * first entries. Later changes go through InitList, ReLoad, AddItem, DelItem or Clear. Entry
 * indexes count from 0, as in C++, while ScrollToLineAdv counts lines from 1.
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

// Where a parameter is a Lua function, its Doc entry spells out the signature after the name,
// since the type LuaFunction tells a script writer nothing about the arguments. Keep that text in
// step with the types given to Wrap in the same binding.
void RegisterTableViewLua(lua::State& state) {
  using lua::Doc;
  // Scripts use these names in place of the numbers 0 and 1. The component registry has its own
  // list of the same names, so a new direction has to be added in both.
  lua::Enum<Arrangement>(state, "Arrangement",
                         {{"Horizontal", Arrangement::Horizontal}, {"Vertical", Arrangement::Vertical}});
  // A field write moves no item by itself: a new gap or margin shows when items are next placed.
  // ReloadData is bound twice under one name, and the lambdas choose the overload because a bare
  // member pointer would be ambiguous. For a vertical grid with viewCount 6 and maxPerLine 3,
  // GetViewItemCount gives 6 * 3 = 18 and GetLineNum gives 3; a horizontal one gives 18 and 6.
  // Reading liveItemCount builds the whole vector of live items to take its size, so a script
  // should keep the number rather than read it in a loop.
  lua::Class<TableView>(state, "TableView",
                        "a recycling list or grid over a scroll view: only the lines in sight exist as items, "
                        "cloned from a template and filled by a function")
      .Base<platform::Component>()
      .Field("arrangement", &TableView::arrangement, "`Arrangement.Vertical` (the default) or `Horizontal`")
      .Field("maxPerLine", &TableView::maxPerLine, "items per line (below 1 counts as 1)")
      .Field("cellWidthSpace", &TableView::cellWidthSpace, "the gap between cells across x")
      .Field("cellHeightSpace", &TableView::cellHeightSpace, "the gap between cells across y")
      .Field("viewCount", &TableView::viewCount, "the lines in sight, measured at set-up")
      .Field("onceCreateLine", &TableView::onceCreateLine,
             "lines of items created a frame (1 when an entrance animation is on)")
      .Field("extraViewCount", &TableView::extraViewCount, "lines of room added to the content's size")
      .Field("marginLeft", &TableView::marginLeft, "the room left of the first item")
      .Field("marginTop", &TableView::marginTop, "the room above the first item")
      .Property("scrollRect", [](const TableView& t) { return t.scrollRect.Get(); },
                [](TableView& t, ScrollWidget* s) { t.scrollRect = s; }, "the scroll view it follows")
      .Property("content", [](const TableView& t) { return t.content.Get(); },
                [](TableView& t, LayoutRect* c) { t.content = c; }, "the rectangle the items are placed in")
      .Property("itemPrefab", [](const TableView& t) { return t.itemPrefab.Get(); },
                [](TableView& t, SceneObject* o) { t.itemPrefab = o; }, "the template item, cloned for each item")
      .Field("itemFadeAnim", &TableView::itemFadeAnim, "whether new items fade in")
      .Field("itemScaleAnim", &TableView::itemScaleAnim, "whether new items grow from `fromScale`")
      .Field("fromScale", &TableView::fromScale, "the scale new items grow from")
      .Field("itemMoveAnim", &TableView::itemMoveAnim, "whether new items slide in from `moveOffset`")
      .Field("moveOffset", &TableView::moveOffset, "where new items slide in from, relative to their place")
      .Field("itemCreateDelay", &TableView::itemCreateDelay, "seconds between creating items")
      .Method("InitTableView",
              [](TableView& t, SceneObject* templateObject, int maxCount, lua::LuaFunction update) {
                // The member wants a std::function, so the Lua function is wrapped with the
                // argument types it will receive: the item object, then the data index. The table
                // view keeps the wrapper for later refreshes, so whatever the Lua closure captures
                // stays reachable as long as the table view holds it.
                t.InitTableView(templateObject, maxCount, Wrap<SceneObject*, int>(std::move(update)));
              },
              Doc("sets it up: hides the template, keeps `update` to fill each item and shows `maxCount` entries",
                  {"templateObject", "maxCount", "update: fun(item: SceneObject, index: integer)"}))
      .Method("InitList", &TableView::InitList,
              Doc("shows `dataCount` entries from the start, dropping the items of an earlier fill", {"dataCount"}))
      .Method("ReLoad", &TableView::ReLoad,
              Doc("rebuilds every item for `dataCount` entries, keeping the scroll position where it can",
                  {"dataCount"}))
      .Method("ReloadData", [](TableView& t) { t.ReloadData(); }, "fills every live item again")
      .Method("ReloadData", [](TableView& t, int position) { t.ReloadData(position); },
              Doc("fills again the live item at `position` (from 0, in creation order)", {"position"}))
      .Method("AddItem", &TableView::AddItem,
              Doc("inserts an entry at `dataIndex`; the ones after move down", {"dataIndex"}))
      .Method("DelItem", &TableView::DelItem,
              Doc("removes the entry at `dataIndex`; the ones after move up", {"dataIndex"}))
      .Method("Clear", &TableView::Clear, "removes every entry and its items")
      .Method("UpdateCount", &TableView::UpdateCount, "removes every listener of the scroll view's movement, its own included")
      .Method("GetItem", &TableView::GetItem,
              Doc("the live item that shows `dataIndex`, or nil", {"dataIndex"}))
      .Method("IndexOf", [](const TableView& t, SceneObject* o) { return t.IndexOf(o); },
              Doc("the place of an item among the live ones (from 0), or -1", {"item"}))
      .Method("IsExistDataByDataIndex", &TableView::IsExistDataByDataIndex,
              Doc("whether a live item shows `dataIndex`", {"dataIndex"}))
      .Method("GetCurScrollPerLineIndex", &TableView::GetCurScrollPerLineIndex,
              "the first line in sight (from 0)")
      .Method("GetLocalPositionByIndex", &TableView::GetLocalPositionByIndex,
              Doc("where the item of an entry sits in the content", {"index"}))
      .Method("GetViewItemCount", &TableView::GetViewItemCount, "how many items the lines in sight hold")
      .Method("GetLineNum", &TableView::GetLineNum,
              "items per line of a vertical list; lines in sight of a horizontal one")
      .Method("GetScrollPosition", &TableView::GetScrollPosition,
              "the scroll view's normalised position along the list")
      .Method("ScrollToPosition", &TableView::ScrollToPosition,
              Doc("sets the scroll view's normalised position along the list", {"position"}))
      // luaFunc is required: the scroll always ends in it.
      .Method("ScrollToIndex",
              [](TableView& t, int index, float scrolltime, lua::LuaFunction luaFunc) {
                // Tested before the table view is touched, so the script gets the error at its own
                // call and the content stays where it was, rather than learning of it when the
                // scroll ends.
                if (!luaFunc) throw lua::ScriptError("TableView.ScrollToIndex: luaFunc is required");
                t.ScrollToIndex(index, scrolltime, Wrap<int>(std::move(luaFunc)));
              },
              Doc("scrolls so the line of entry `index` is in sight over `scrolltime` seconds (0: at once), then "
                  "calls `luaFunc`, also when there is nothing to scroll",
                  {"index", "scrolltime", "luaFunc: fun(index: integer)"}))
      .Method("ScrollToLineAdv",
              [](TableView& t, int index, lua::LuaFunction scrollComplete, float duration,
                 int allignMode, float ignoreRange) {
                // The callback takes no arguments, hence the empty Wrap<>. It comes second in the
                // argument list, before the duration, whereas ScrollToIndex takes its callback
                // last; scripts that switch between the two must reorder their arguments.
                t.ScrollToLineAdv(index, Wrap<>(std::move(scrollComplete)), duration, allignMode,
                                  ignoreRange);
              },
              Doc("scrolls a vertical list to line `index` (from 1) at the bottom (-1), middle (0) or top (1) of "
                  "the view over `duration` seconds, then calls `scrollComplete`; nearer than `ignoreRange` it "
                  "only calls back",
                  {"index", "scrollComplete: fun()", "duration", "allignMode", "ignoreRange"}))
      .Method("SetUpdateRectItem", &TableView::SetUpdateRectItem,
              Doc("starts the routine that recycles and creates the items from that line on", {"scrollPerLineIndex"}))
      .Property("dataCount", &TableView::DataCount, "how many entries it shows")
      .Property("liveItemCount", [](const TableView& t) { return static_cast<int>(t.LiveItems().size()); },
                "how many item objects exist");
}

}  // namespace quill
