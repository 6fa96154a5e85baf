/*
 * Gives Lua the class SetShaderLayer, with its settings bound straight to the component's members
 * and the collected materials behind a getter alone. A script's write to a setting stores the
 * value and calls nothing.
 */
#include "platform/lua/Lua.h"
#include "ui/LuaExports.h"
#include "ui/SetShaderLayer.h"

#include "ui/LuaOwnership.h"

namespace quill {

namespace lua = platform::lua;

void RegisterSetShaderLayerLua(lua::State& state) {
  // The materials getter returns the list by value, so a script that adds or removes entries
  // changes its own copy and not the component's list.
  lua::Class<SetShaderLayer>(state, "SetShaderLayer",
                             "forces one render queue on the renderers' own materials of the object and its "
                             "active children (effects in front of or behind UI)")
      .Base<platform::Component>()
      .Field("rendererQOffset", &SetShaderLayer::rendererQOffset,
             "the render queue written, an absolute value (3000 by default)")
      .Field("runOnlyOnce", &SetShaderLayer::runOnlyOnce, "true writes it once, false every frame")
      .Field("hasRun", &SetShaderLayer::hasRun, "whether it has been written")
      .Property("materials", [](const SetShaderLayer& s) { return s.materials; },
                "the materials collected when the component was created");
}

}  // namespace quill
