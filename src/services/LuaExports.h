#pragma once
// Registration of the platform services' Lua faces (one function per *_lua.cpp);
// RegisterServicesLua calls them all.
namespace quill {

namespace platform::lua {
class State;
}

void RegisterAdHandlerLua(platform::lua::State& state);
void RegisterAttributionHandlerLua(platform::lua::State& state);
void RegisterAnalyticsHandlerLua(platform::lua::State& state);
void RegisterRemoteConfigHandlerLua(platform::lua::State& state);
void RegisterNotificationControlLua(platform::lua::State& state);
void RegisterDeveloperHandlerLua(platform::lua::State& state);

void RegisterServicesLua(platform::lua::State& state);

}  // namespace quill
