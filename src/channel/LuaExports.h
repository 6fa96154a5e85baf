#pragma once
// Registration of the channel subsystem's Lua faces (one function per *_lua.cpp);
// RegisterChannelLua calls them all. Built as the library channel_lua.
namespace quill::platform::lua {
class State;
}

namespace GameChannel {

void RegisterChannelManagerLua(quill::platform::lua::State& state);

void RegisterChannelLua(quill::platform::lua::State& state);

}  // namespace GameChannel
