#include "platform/lua/Libraries.h"

#include <algorithm>
#include <atomic>

#include "platform/lua/StackGuard.h"
#include "platform/lua/State.h"

namespace quill::platform::lua {

namespace {

constexpr const char* kLibraryTables[] = {"coroutine", "debug", "io",     "math", "os",
                                          "package",   "string", "table", "utf8"};

// The library's own load and loadfile, kept where no script reaches them (an upvalue or a
// registry entry would be one debug.getupvalue or debug.getregistry away). They are the same C
// functions in every state.
template <int modeSlot>
std::atomic<lua_CFunction> original{nullptr};

// Calls the library's function with its argument `modeSlot` set to "t": load(chunk, name, mode,
// env) and loadfile(name, mode, env). Arguments after the mode are passed as they came, none
// stays none (an env given as nil differs from no env).
template <int modeSlot>
int TextOnly(lua_State* L) {
  lua_settop(L, std::max(lua_gettop(L), modeSlot));
  lua_pushliteral(L, "t");
  lua_replace(L, modeSlot);
  lua_pushcfunction(L, original<modeSlot>.load(std::memory_order_relaxed));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// dofile(name) for Lua source only; errors go to the caller as the standard one's do.
int DoFileTextOnly(lua_State* L) {
  const char* name = luaL_optstring(L, 1, nullptr);
  lua_settop(L, 1);
  if (luaL_loadfilex(L, name, "t") != LUA_OK) return lua_error(L);
  lua_call(L, 0, LUA_MULTRET);
  return lua_gettop(L) - 1;
}

template <int modeSlot>
void MakeTextOnly(lua_State* L, const char* name) {
  lua_getglobal(L, name);
  original<modeSlot>.store(lua_tocfunction(L, -1), std::memory_order_relaxed);
  lua_pop(L, 1);
  lua_register(L, name, &TextOnly<modeSlot>);
}

void ClearField(lua_State* L, const char* table, const char* field) {
  lua_getglobal(L, table);
  if (lua_istable(L, -1)) {
    lua_pushnil(L);
    lua_setfield(L, -2, field);
  }
  lua_pop(L, 1);
}

void RemoveNativeSearchers(lua_State* L) {
  lua_getglobal(L, "package");
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return;
  }
  lua_pushliteral(L, "");
  lua_setfield(L, -2, "cpath");
  // The standard order: preload, Lua files, native libraries, all-in-one native libraries.
  lua_getfield(L, -1, "searchers");
  if (lua_istable(L, -1)) {
    for (auto i = static_cast<lua_Integer>(lua_rawlen(L, -1)); i >= 3; --i) {
      lua_pushnil(L);
      lua_rawseti(L, -2, i);
    }
  }
  lua_pop(L, 2);
}

std::vector<std::string> SortedKeys(lua_State* L, int index, bool functionsOnly) {
  std::vector<std::string> keys;
  index = lua_absindex(L, index);
  lua_pushnil(L);
  while (lua_next(L, index) != 0) {
    if (lua_type(L, -2) == LUA_TSTRING && (!functionsOnly || lua_isfunction(L, -1))) {
      keys.emplace_back(lua_tostring(L, -2));
    }
    lua_pop(L, 1);
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

}  // namespace

void OpenScriptLibraries(lua_State* L) {
  QUILL_LUA_STACK_GUARD(L, 0);
  luaL_openlibs(L);
  ClearField(L, "os", "execute");
  ClearField(L, "io", "popen");
  ClearField(L, "package", "loadlib");
  RemoveNativeSearchers(L);
  MakeTextOnly<3>(L, "load");
  MakeTextOnly<2>(L, "loadfile");
  lua_register(L, "dofile", &DoFileTextOnly);
}

std::vector<LibraryDescription> DescribeLibraries(const State& state) {
  lua_State* L = state.Raw();
  QUILL_LUA_STACK_GUARD(L, 0);
  std::vector<LibraryDescription> libraries;
  lua_pushglobaltable(L);
  libraries.push_back({"_G", SortedKeys(L, -1, true)});
  lua_pop(L, 1);
  for (const char* name : kLibraryTables) {
    if (lua_getglobal(L, name) == LUA_TTABLE) libraries.push_back({name, SortedKeys(L, -1, false)});
    lua_pop(L, 1);
  }
  return libraries;
}

}  // namespace quill::platform::lua
