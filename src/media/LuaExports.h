#pragma once
// Registration of the picture cache's and the sound manager's Lua faces (one function per *_lua.cpp).

namespace quill {
namespace platform::lua {
class State;
}

void RegisterAsyncImageDownloadLua(platform::lua::State& state);
void RegisterSoundManagerLua(platform::lua::State& state);

// Every face of this subsystem.
void RegisterMediaLua(platform::lua::State& state);

}  // namespace quill
