/*
 * Exposes TableViewItem to Lua, with the same stored index reachable both as the field "index" and
 * through the property "Index".
 */
#include "platform/lua/Lua.h"
#include "ui/LuaExports.h"
#include "ui/TableViewItem.h"

namespace quill {

namespace lua = platform::lua;

void RegisterTableViewItemLua(lua::State& state) {
  lua::Class<TableViewItem>(state, "TableViewItem")
      .Base<platform::Component>()
      .Field("index", &TableViewItem::index)
      .Property("Index", &TableViewItem::Index, &TableViewItem::SetIndex);
}

}  // namespace quill
