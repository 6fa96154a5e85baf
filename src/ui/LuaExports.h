#pragma once
// Registration of the UI widgets' Lua faces (one function per *_lua.cpp). RegisterUiLua calls them
// all; it expects the platform's engine types (SceneObject, Component) to be registered first.
namespace quill {

namespace platform::lua {
class State;
}

// The platform's UI model as the widgets' scripts see it: vectors, rays, layout rectangles,
// cameras, texts, buttons, scroll views, colliders, and finding, adding and instantiating
// components and objects by name.
void RegisterPlatformUiLua(platform::lua::State& state);
// The drawing, layout and physics components prefabs carry (called by RegisterPlatformUiLua).
void RegisterPlatformComponentsLua(platform::lua::State& state);
void RegisterTableViewItemLua(platform::lua::State& state);
void RegisterTableViewLua(platform::lua::State& state);
void RegisterCustomButtonLua(platform::lua::State& state);
void RegisterButtonScalerLua(platform::lua::State& state);
void RegisterDragObjManagerLua(platform::lua::State& state);
void RegisterDragUICreatObjLua(platform::lua::State& state);
void RegisterUIGuideEventPenetrateLua(platform::lua::State& state);
void RegisterUIDepthLua(platform::lua::State& state);
void RegisterUIDepth_NewLua(platform::lua::State& state);
void RegisterUIRootLua(platform::lua::State& state);
void RegisterSetShaderLayerLua(platform::lua::State& state);
void RegisterTextGradientColorLua(platform::lua::State& state);
void RegisterUVScroller2Lua(platform::lua::State& state);
void RegisterGetRendersLua(platform::lua::State& state);

void RegisterUiLua(platform::lua::State& state);

}  // namespace quill
