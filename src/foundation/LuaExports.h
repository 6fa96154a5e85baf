#pragma once
// Registration of the foundation utilities' Lua faces (one function per *_lua.cpp).
namespace quill {

namespace platform::lua {
class State;
}

void RegisterLoggerHelperLua(platform::lua::State& state);
void RegisterFileHandlerLua(platform::lua::State& state);
void RegisterGameUtilityLua(platform::lua::State& state);
void RegisterEngineObjectExtentionLua(platform::lua::State& state);
void RegisterSimpleHttpLua(platform::lua::State& state);

// Every face of this subsystem.
void RegisterFoundationLua(platform::lua::State& state);

}  // namespace quill
