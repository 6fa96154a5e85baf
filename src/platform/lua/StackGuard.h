#pragma once
// Checks that a piece of native code leaves the Lua stack as it promised: on leaving the scope the
// top must be the top at entry plus `delta`. A mismatch is written to the log stream as an assert
// with the place of the guard. Active where QUILL_LUA_STACK_CHECKS is on (every build type but
// Release); never place one where a Lua error may be raised, since Lua's longjmp would skip it.
#include <lua.hpp>

#include "platform/SourceLocation.h"

namespace quill::platform::lua {

class StackGuard {
 public:
  explicit StackGuard(lua_State* L, int delta = 0,
                      SourceLocation where = SourceLocation::current())
      : L_(L), expected_(lua_gettop(L) + delta), where_(where) {}
  ~StackGuard();
  StackGuard(const StackGuard&) = delete;
  StackGuard& operator=(const StackGuard&) = delete;

 private:
  lua_State* L_;
  int expected_;
  SourceLocation where_;
};

}  // namespace quill::platform::lua

#if defined(QUILL_LUA_STACK_CHECKS) && QUILL_LUA_STACK_CHECKS
#define QUILL_LUA_STACK_GUARD(L, delta) \
  ::quill::platform::lua::StackGuard quillLuaStackGuard_((L), (delta))
#else
#define QUILL_LUA_STACK_GUARD(L, delta) static_cast<void>(0)
#endif
