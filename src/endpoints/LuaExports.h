#pragma once
// Registration of the endpoint table's Lua face.

namespace quill {
namespace platform::lua {
class State;
}

void RegisterURLSettingLua(platform::lua::State& state);

// Every face of this subsystem.
void RegisterEndpointsLua(platform::lua::State& state);

}  // namespace quill
