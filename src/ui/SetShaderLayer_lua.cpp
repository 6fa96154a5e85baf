/*
 * Gives scripts the queue value and both run flags; clearing `hasRun` makes a run-once component
 * write again. `materials` returns a copy of the list, though its elements are the shared
 * materials themselves.
 */
#include "platform/lua/Lua.h"
#include "ui/LuaExports.h"
#include "ui/SetShaderLayer.h"

#include "ui/LuaOwnership.h"

namespace quill {

namespace lua = platform::lua;

void RegisterSetShaderLayerLua(lua::State& state) {
  lua::Class<SetShaderLayer>(state, "SetShaderLayer")
      .Base<platform::Component>()
      .Field("rendererQOffset", &SetShaderLayer::rendererQOffset)
      .Field("runOnlyOnce", &SetShaderLayer::runOnlyOnce)
      .Field("hasRun", &SetShaderLayer::hasRun)
      .Property("materials", [](const SetShaderLayer& s) { return s.materials; });
}

}  // namespace quill
