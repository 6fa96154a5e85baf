#include "platform/lua/Errors.h"

#include <cstdio>

#include "platform/lua/Box.h"

namespace quill::platform::lua {

namespace {

std::string NumberText(lua_State* L, int index) {
  char text[48];
  if (lua_isinteger(L, index)) {
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(lua_tointeger(L, index)));
  } else {
    std::snprintf(text, sizeof text, "%.14g", static_cast<double>(lua_tonumber(L, index)));
  }
  return text;
}

}  // namespace

std::string GotName(lua_State* L, int index) {
  switch (lua_type(L, index)) {
    case LUA_TNONE:
      return "no value";
    case LUA_TNUMBER:
      return "number " + NumberText(L, index);
    case LUA_TUSERDATA:
      if (Box* box = BoxAt(L, index)) {
        return Live(*box) != nullptr ? box->cls->name : "destroyed " + box->cls->name;
      }
      if (const int type = luaL_getmetafield(L, index, "__name"); type != LUA_TNIL) {
        std::string name = type == LUA_TSTRING ? lua_tostring(L, -1) : "userdata";
        lua_pop(L, 1);
        return name;
      }
      return "userdata";
    default:
      return luaL_typename(L, index);
  }
}

int PushError(lua_State* L, std::string_view message) {
  lua_pushlstring(L, message.data(), message.size());
  return kRaise;
}

int RaiseError(lua_State* L) {
  // The script position of the nearest Lua caller: a setter runs below __newindex, a getter below
  // __index, so the script line may be a level or two further up than the bound function.
  lua_Debug frame;
  bool placed = false;
  for (int level = 1; level <= 3 && !placed && lua_getstack(L, level, &frame) != 0; ++level) {
    lua_getinfo(L, "Sl", &frame);
    if (frame.currentline > 0) {
      lua_pushfstring(L, "%s:%d: ", frame.short_src, frame.currentline);
      placed = true;
    }
  }
  if (!placed) lua_pushliteral(L, "");
  lua_insert(L, -2);
  lua_concat(L, 2);
  return lua_error(L);
}

}  // namespace quill::platform::lua
