/*
 * Gives Lua the class UIDepth_New: the members shared with UIDepth, plus SetOrder.
 */
#include "ui/DepthFaces.h"
#include "ui/LuaExports.h"
#include "ui/UIDepth_New.h"

namespace quill {

void RegisterUIDepth_NewLua(platform::lua::State& state) {
  platform::lua::Class<UIDepth_New> cls(state, "UIDepth_New",
                                        "`UIDepth` with an order that can be changed later; its dialogs stack "
                                        "apart from `UIDepth`'s");
  // DepthMembers returns something that takes further members, so SetOrder is chained onto it and
  // stays out of the UIDepth face.
  ui_lua::DepthMembers(cls).Method(
      "SetOrder", &UIDepth_New::SetOrder,
      platform::lua::Doc("sets `order` and applies it at once (the open dialogs are not changed)", {"order"}));
}

}  // namespace quill
