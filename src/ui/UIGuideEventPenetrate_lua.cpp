/*
 * Gives Lua the tutorial mask: a script sets the hole and the callback, and can run the pointer
 * test itself.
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
  // AcceptsPointerAt, which the pointer system calls, is not bound; it only forwards to
  // IsRaycastLocationValid, so scripts get the same answer from that.
  lua::Class<UIGuideEventPenetrate>(state, "UIGuideEventPenetrate",
                                    "a tutorial mask that takes the pointer everywhere but inside one hole, where "
                                    "the pointer reaches the UI underneath")
      .Base<platform::Component>()
      .Property("trans", [](const UIGuideEventPenetrate& g) { return g.trans.Get(); },
                [](UIGuideEventPenetrate& g, LayoutRect* r) { g.trans = r; },
                "the hole's rectangle; nil: the mask takes the pointer everywhere")
      .Field("isResCast", &UIGuideEventPenetrate::isResCast, "false lets the pointer through everywhere")
      .Method("SetClickCallback", [](UIGuideEventPenetrate& g, lua::LuaFunction callback) {
        // There is one callback slot, so a second call replaces the first function. Clearing with
        // nil relies on Wrap giving an empty std::function for it.
        g.SetClickCallback(ui_lua::Wrap<>(std::move(callback)));
      }, lua::Doc("sets the one function called when a pointer test passes through the hole (a tap can call "
                  "it more than once); nil clears it", {"callback: fun()"}))
      .Method("IsRaycastLocationValid",
              [](UIGuideEventPenetrate& g, platform::Vec2 sp, platform::ViewCamera* eventCamera) {
                // Not a plain query: a point inside the hole fires the callback here just as a
                // real pointer test does.
                return g.IsRaycastLocationValid(sp, eventCamera);
              }, lua::Doc("true when the mask takes the pointer at a screen point, false when it passes",
                          {"screenPoint", "eventCamera"}));
}

}  // namespace quill
