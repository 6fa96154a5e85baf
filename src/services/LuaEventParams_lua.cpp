/*
 * Copies a Lua table's text-keyed entries into C++ strings, so the event conversions need no Lua
 * stack. ReadEventTable walks the table and ValueText turns each value into text.
 */
#include "platform/lua/StackGuard.h"
#include "services/LuaEventParams.h"

namespace quill {

namespace {

std::optional<std::string> ValueText(lua_State* L, int index) {
  switch (lua_type(L, index)) {
    case LUA_TSTRING: {
      size_t size = 0;
      const char* data = lua_tolstring(L, index, &size);
      return std::string(data, size);
    }
    case LUA_TNUMBER: {
      // Converted on a copy: converting a slot that the traversal reads would confuse it.
      lua_pushvalue(L, index);
      size_t size = 0;
      const char* data = lua_tolstring(L, -1, &size);
      std::string text(data, size);
      lua_pop(L, 1);
      return text;
    }
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<TableEntries> ReadEventTable(const std::optional<platform::lua::LuaTable>& table) {
  if (!table || !table->IsValid()) return std::nullopt;
  lua_State* L = table->MainState();
  TableEntries entries;
  // Four slots: the table, the key, the value and the copy ValueText makes of a number.
  if (!lua_checkstack(L, 4)) return entries;
  QUILL_LUA_STACK_GUARD(L, 0);
  table->Push(L);
  const int at = lua_gettop(L);
  lua_pushnil(L);
  while (lua_next(L, at) != 0) {
    // The type is checked first because lua_tolstring would turn a number key into a string in
    // place and break lua_next.
    if (lua_type(L, -2) == LUA_TSTRING) {
      size_t size = 0;
      const char* key = lua_tolstring(L, -2, &size);
      entries.push_back({std::string(key, size), ValueText(L, -1)});
    }
    // Drops the value only; lua_next needs the key to go on.
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return entries;
}

}  // namespace quill
