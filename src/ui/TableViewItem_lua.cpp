/*
 * Gives Lua the index a table view marks its items with, as a field and as a property over Index
 * and SetIndex; both reach the same int.
 */
#include "platform/lua/Lua.h"
#include "ui/LuaExports.h"
#include "ui/TableViewItem.h"

namespace quill {

namespace lua = platform::lua;

void RegisterTableViewItemLua(lua::State& state) {
  lua::Class<TableViewItem>(state, "TableViewItem", "the mark a table view puts on each of its item objects")
      .Base<platform::Component>()
      .Field("index", &TableViewItem::index, "the data index the item shows, or -1 while it waits for reuse")
      .Property("Index", &TableViewItem::Index, &TableViewItem::SetIndex, "the same as `index`");
}

}  // namespace quill
