/*
 * Exposes UIDepth to Lua with nothing beyond the shared depth members.
 */
#include "ui/DepthFaces.h"
#include "ui/LuaExports.h"
#include "ui/UIDepth.h"

namespace quill {

void RegisterUIDepthLua(platform::lua::State& state) {
  platform::lua::Class<UIDepth> cls(state, "UIDepth");
  ui_lua::DepthMembers(cls);
}

}  // namespace quill
