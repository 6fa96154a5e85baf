#pragma once
// The Lua faces of the host's own floor: scene objects, components, assets and bundles, routine
// handles, and the Lua manager. The faces of the subsystems above are declared in their own
// LuaExports.h and registered together by RegisterShellExports (shell_exports/ShellExports.h).
namespace quill {

namespace platform::lua {
class State;
}

void RegisterPlatformTypesLua(platform::lua::State& state);
void RegisterLuahostLua(platform::lua::State& state);

}  // namespace quill
