/*
 * Exposes the tutorial mask filter to Lua: the hole, the switch and the click callback, plus the
 * pointer test itself.
 */
#include "platform/lua/Lua.h"
#include "ui/LuaCallbacks.h"
#include "ui/LuaExports.h"
#include "platform/ui/ViewCamera.h"
#include "ui/UIGuideEventPenetrate.h"

namespace quill {

namespace lua = platform::lua;
using platform::LayoutRect;

void RegisterUIGuideEventPenetrateLua(lua::State& state) {
  lua::Class<UIGuideEventPenetrate>(state, "UIGuideEventPenetrate")
      .Base<platform::Component>()
      .Property("trans", [](const UIGuideEventPenetrate& g) { return g.trans.Get(); },
                [](UIGuideEventPenetrate& g, LayoutRect* r) { g.trans = r; })
      .Field("isResCast", &UIGuideEventPenetrate::isResCast)
      .Method("SetClickCallback", [](UIGuideEventPenetrate& g, lua::LuaFunction callback) {
        // Replaces any earlier function, since only one is held at a time.
        g.SetClickCallback(ui_lua::Wrap<>(std::move(callback)));
      })
      .Method("IsRaycastLocationValid",
              [](UIGuideEventPenetrate& g, platform::Vec2 sp, platform::ViewCamera* eventCamera) {
                // A call from a script is a full test: for a point in the hole it also fires the
                // callback.
                return g.IsRaycastLocationValid(sp, eventCamera);
              });
}

}  // namespace quill
