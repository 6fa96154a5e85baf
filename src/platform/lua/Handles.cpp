/*
 * Keeps Lua values reachable from native code through registry references, and turns failed
 * protected calls into CallError values. A failing call runs TracebackHandler, which packs message
 * and traceback into a marked table; FailedCall has ErrorAt unpack it, clears the stack and then
 * offers the error to ReportUncaught. Handles reach Lua through the core of their shared link, so
 * they turn inert once that core is null. Table access is raw: no metamethod runs.
 */
#include "platform/lua/Handles.h"

#include "platform/Log.h"

namespace quill::platform::lua {

namespace {

// Only the address matters: as a light userdata key it tells the handler's own table from a table
// a script raised as its error.
char kTracebackMark;

}  // namespace

int TracebackHandler(lua_State* L) {
  if (lua_type(L, 1) != LUA_TSTRING) {
    if (luaL_callmeta(L, 1, "__tostring") == 0 || lua_type(L, -1) != LUA_TSTRING) {
      lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
    }
    lua_replace(L, 1);
  }
  // Drops what an unusable __tostring result may have left, so the message is alone in slot 1.
  lua_settop(L, 1);
  lua_createtable(L, 2, 1);
  lua_pushvalue(L, 1);
  lua_rawseti(L, -2, 1);
  // Level 1 starts the trace at the function running when the error was raised, leaving out this
  // handler at level 0.
  luaL_traceback(L, L, nullptr, 1);
  lua_rawseti(L, -2, 2);
  lua_pushboolean(L, 1);
  lua_rawsetp(L, -2, &kTracebackMark);
  return 1;
}

void PlaceHandler(lua_State* L) {
  lua_pushcfunction(L, &TracebackHandler);
  static_assert(kHandlerSlot == 1);
}

CallError ErrorAt(lua_State* L, int index) {
  // Fixed to an absolute index, since the pushes below would shift a negative one.
  index = lua_absindex(L, index);
  CallError error;
  if (lua_type(L, index) == LUA_TTABLE && lua_rawgetp(L, index, &kTracebackMark) != LUA_TNIL) {
    lua_rawgeti(L, index, 1);
    lua_rawgeti(L, index, 2);
    size_t size = 0;
    const char* text = lua_tolstring(L, -2, &size);
    error.message.assign(text != nullptr ? text : "", text != nullptr ? size : 0);
    text = lua_tolstring(L, -1, &size);
    error.traceback.assign(text != nullptr ? text : "", text != nullptr ? size : 0);
    lua_pop(L, 3);
    return error;
  }
  // The failed mark lookup left a nil on top, pushed only for a table.
  if (lua_type(L, index) == LUA_TTABLE) lua_pop(L, 1);
  if (lua_type(L, index) == LUA_TSTRING) {
    size_t size = 0;
    const char* text = lua_tolstring(L, index, &size);
    error.message.assign(text, size);
  } else {
    error.message = std::string("(error object is a ") + luaL_typename(L, index) + " value)";
  }
  return error;
}

CallError LuaFunction::InvalidCall() {
  return CallError{"the Lua function handle is empty or its state is closed", ""};
}

CallError LuaFunction::FailedCall(lua_State* L, int handlerSlots) {
  CallError error = ErrorAt(L, -1);
  error.stopped = CoreOf(L).bound.stopped;
  // The error and any handler go first, so the observer runs on a stack as it was before the call.
  lua_pop(L, 1 + handlerSlots);
  error.reported = ReportUncaught(L, error);
  return error;
}

bool ReportUncaught(lua_State* L, const CallError& error) {
  Core& core = CoreOf(L);
  // Deeper calls return their error to the script that made the native call.
  if (core.depth > 1 || !core.uncaughtError) return false;
  try {
    core.uncaughtError(error);
  } catch (...) {  // the observer's own failure must not turn into a second error
  }
  return true;
}

LuaRef::LuaRef(lua_State* L, int index) {
  if (lua_isnoneornil(L, index)) return;
  link_ = CoreOf(L).link;
  lua_pushvalue(L, index);
  ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
}

// Each handle needs a registry slot of its own, since each destructor frees its slot. Copying an
// inert handle leaves ref_ at LUA_NOREF.
LuaRef::LuaRef(const LuaRef& other) : link_(other.link_) {
  if (lua_State* L = other.MainState()) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, other.ref_);
    ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
  }
}

LuaRef& LuaRef::operator=(const LuaRef& other) {
  if (this != &other) *this = LuaRef(other);
  return *this;
}

LuaRef::LuaRef(LuaRef&& other) noexcept
    : link_(std::move(other.link_)), ref_(std::exchange(other.ref_, LUA_NOREF)) {}

LuaRef& LuaRef::operator=(LuaRef&& other) noexcept {
  if (this != &other) {
    Release();
    link_ = std::move(other.link_);
    ref_ = std::exchange(other.ref_, LUA_NOREF);
  }
  return *this;
}

void LuaRef::Release() {
  if (lua_State* L = MainState()) luaL_unref(L, LUA_REGISTRYINDEX, ref_);
  ref_ = LUA_NOREF;
  link_.reset();
}

void LuaRef::Push(lua_State* L) const {
  if (!IsValid()) {
    lua_pushnil(L);
    return;
  }
  // A reference number means something only in its own registry; elsewhere it could name an
  // unrelated value.
  if (&CoreOf(L) != link_->core) {
    LogError("a Lua handle was pushed into another Lua state; nil passed instead");
    lua_pushnil(L);
    return;
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
}

bool LuaRef::SameValue(const LuaRef& other) const {
  lua_State* L = MainState();
  if (L == nullptr || other.MainState() != L) return false;
  QUILL_LUA_STACK_GUARD(L, 0);
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
  lua_rawgeti(L, LUA_REGISTRYINDEX, other.ref_);
  // References to one value can have different numbers, so the values themselves are compared,
  // without __eq.
  const bool same = lua_rawequal(L, -1, -2) != 0;
  lua_pop(L, 2);
  return same;
}

LuaFunction LuaTable::GetFunction(std::string_view key) const {
  lua_State* L = MainState();
  if (L == nullptr) return {};
  QUILL_LUA_STACK_GUARD(L, 0);
  Push(L);
  lua_pushlstring(L, key.data(), key.size());
  LuaFunction function;
  if (lua_rawget(L, -2) == LUA_TFUNCTION) function = LuaFunction(L, -1);
  lua_pop(L, 2);
  return function;
}

LuaTable LuaTable::GetTable(std::string_view key) const {
  lua_State* L = MainState();
  if (L == nullptr) return {};
  QUILL_LUA_STACK_GUARD(L, 0);
  Push(L);
  lua_pushlstring(L, key.data(), key.size());
  LuaTable table;
  if (lua_rawget(L, -2) == LUA_TTABLE) table = LuaTable(L, -1);
  lua_pop(L, 2);
  return table;
}

bool LuaTable::SetMetatable(const LuaTable& metatable) const {
  lua_State* L = MainState();
  if (L == nullptr) return false;
  QUILL_LUA_STACK_GUARD(L, 0);
  Push(L);
  // An invalid metatable handle pushes nil, which removes the current metatable, and the result is
  // still true.
  metatable.Push(L);
  lua_setmetatable(L, -2);
  lua_pop(L, 1);
  return true;
}

size_t LuaTable::Length() const {
  lua_State* L = MainState();
  if (L == nullptr) return 0;
  QUILL_LUA_STACK_GUARD(L, 0);
  Push(L);
  const size_t length = lua_rawlen(L, -1);
  lua_pop(L, 1);
  return length;
}

}  // namespace quill::platform::lua
