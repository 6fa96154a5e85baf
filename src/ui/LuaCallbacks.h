#pragma once
// Lua functions handed to the widgets, as the std::functions the widgets hold. A Lua error inside
// one is thrown as a ScriptError, so it propagates out of the widget operation that made the call
// (and from there to the calling script); one that no script made was reported already and is
// thrown as a ReportedError. An empty handle gives an empty function. Used by the
// *_lua.cpp faces only.
#include <functional>
#include <string>

#include "platform/ReportedError.h"
#include "platform/lua/Lua.h"

namespace quill::ui_lua {

namespace lua = platform::lua;

inline void RaiseIfFailed(const lua::CallResult<void>& result) {
  if (result) return;
  // With no script below, the script host has printed and counted it: the frame loop says no more.
  if (result.Error().reported) throw platform::ReportedError(result.Error().message);
  throw lua::ScriptError(result.Error().message);
}

template <class... A>
std::function<void(A...)> Wrap(lua::LuaFunction f) {
  if (!f) return {};
  return [f = std::move(f)](A... args) { RaiseIfFailed(f.Call(args...)); };
}

}  // namespace quill::ui_lua
