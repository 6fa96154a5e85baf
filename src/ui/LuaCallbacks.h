#pragma once
// Lua functions handed to the widgets, as the std::functions the widgets hold. A Lua error inside
// one is thrown as a ScriptError, so it propagates out of the widget operation that made the call
// (and from there to the calling script). An empty handle gives an empty function. Used by the
// *_lua.cpp faces only.
#include <functional>
#include <string>

#include "platform/lua/Lua.h"

namespace quill::ui_lua {

namespace lua = platform::lua;

inline void RaiseIfFailed(const lua::CallResult<void>& result) {
  if (!result) throw lua::ScriptError(result.Error().message);
}

template <class... A>
std::function<void(A...)> Wrap(lua::LuaFunction f) {
  if (!f) return {};
  return [f = std::move(f)](A... args) { RaiseIfFailed(f.Call(args...)); };
}

}  // namespace quill::ui_lua
