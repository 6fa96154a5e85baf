/*
 * Exposes UIDepth_New to Lua with the shared depth members, adding SetOrder on top.
 */
#include "ui/DepthFaces.h"
#include "ui/LuaExports.h"
#include "ui/UIDepth_New.h"

namespace quill {

void RegisterUIDepth_NewLua(platform::lua::State& state) {
  platform::lua::Class<UIDepth_New> cls(state, "UIDepth_New");
  ui_lua::DepthMembers(cls).Method("SetOrder", &UIDepth_New::SetOrder);
}

}  // namespace quill
