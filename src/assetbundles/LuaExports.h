#pragma once
// Registration of the content system's Lua faces (one function per *_lua.cpp).
namespace quill {

namespace platform::lua {
class State;
}

void RegisterAsyncOperationsLua(platform::lua::State& state);
void RegisterManifestLua(platform::lua::State& state);
void RegisterAssetsPathMappingLua(platform::lua::State& state);
void RegisterAssetBundleUtilityLua(platform::lua::State& state);
void RegisterAssetBundleManagerLua(platform::lua::State& state);

// Every face of this subsystem.
void RegisterAssetbundlesLua(platform::lua::State& state);

}  // namespace quill
