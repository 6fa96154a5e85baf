#pragma once
// Registration of the start-up classes' Lua faces (one function per *_lua.cpp).
namespace quill {

namespace platform::lua {
class State;
}

void RegisterPromptDialogsLua(platform::lua::State& state);
void RegisterLaunchLua(platform::lua::State& state);

// Every face of this subsystem.
void RegisterStartupLua(platform::lua::State& state);

}  // namespace quill
