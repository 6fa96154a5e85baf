/*
 * Gives Lua the class UIDepth, whose members all come from DepthMembers, the helper that also
 * fills the UIDepth_New face.
 */
#include "ui/DepthFaces.h"
#include "ui/LuaExports.h"
#include "ui/UIDepth.h"

namespace quill {

void RegisterUIDepthLua(platform::lua::State& state) {
  platform::lua::Class<UIDepth> cls(state, "UIDepth",
                                    "a fixed sorting order for an object, as a UI canvas of its own or on all "
                                    "its renderers; a dialog opens one above the highest one open");
  ui_lua::DepthMembers(cls);
}

}  // namespace quill
