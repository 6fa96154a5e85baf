#pragma once
// The shell's classes as scripts see them. Each subsystem's Lua faces (its *_lua.cpp files, the
// library <subsystem>_lua) register its classes through one function its LuaExports.h declares;
// RegisterShellExports calls them all. Adding a subsystem's faces means adding its function to
// the call.
namespace quill {

namespace platform::lua {
class State;
}

void RegisterShellExports(platform::lua::State& state);

}  // namespace quill
