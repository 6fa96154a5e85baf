/*
 * Makes the renderer-listing component a Lua type of its own, with no members beyond those of
 * Component, since its work happens when it starts.
 */
#include "platform/lua/Lua.h"
#include "ui/GetRenders.h"
#include "ui/LuaExports.h"

namespace quill {

void RegisterGetRendersLua(platform::lua::State& state) {
  platform::lua::Class<GetRenders>(state, "GetRenders",
                                   "a diagnostic: when it starts, lists the renderers below its object on the "
                                   "console and moves their own materials to render queue 8000")
      .Base<platform::Component>();
}

}  // namespace quill
