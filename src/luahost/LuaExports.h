#pragma once
// The shell's classes as scripts see them. Each subsystem's Lua faces (its *_lua.cpp files, the
// library <subsystem>_lua) register its classes through one function; RegisterShellExports calls
// them all. Adding a subsystem's faces means adding its function here and to the call.
namespace quill {

namespace platform::lua {
class State;
}

// Scene objects, components, assets and bundles, routine handles.
void RegisterPlatformTypesLua(platform::lua::State& state);
void RegisterAssetbundlesLua(platform::lua::State& state);
void RegisterFoundationLua(platform::lua::State& state);
void RegisterStartupLua(platform::lua::State& state);
void RegisterLuahostLua(platform::lua::State& state);

void RegisterShellExports(platform::lua::State& state);

}  // namespace quill
