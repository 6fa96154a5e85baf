/*
 * Runs the UI registrations in one fixed sequence, with the component types first. The platform's
 * UI classes come before the widget faces, so ScrollWidget is already registered when
 * RegisterDragObjManagerLua names it as a base.
 */
#include "ui/LuaExports.h"
#include "ui/UiComponentTypes.h"

namespace quill {

void RegisterUiLua(platform::lua::State& state) {
  // Scripts instantiate prefabs that carry the widgets.
  EnsureUiComponentTypes();
  RegisterPlatformUiLua(state);
  RegisterTableViewItemLua(state);
  RegisterTableViewLua(state);
  RegisterCustomButtonLua(state);
  RegisterButtonScalerLua(state);
  RegisterDragObjManagerLua(state);
  RegisterDragUICreatObjLua(state);
  RegisterUIGuideEventPenetrateLua(state);
  RegisterUIDepthLua(state);
  RegisterUIDepth_NewLua(state);
  RegisterUIRootLua(state);
  RegisterSetShaderLayerLua(state);
  RegisterTextGradientColorLua(state);
  RegisterUVScroller2Lua(state);
  RegisterGetRendersLua(state);
}

}  // namespace quill
