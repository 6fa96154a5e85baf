/*
 * Makes GetRenders known to Lua as a component without members of its own.
 */
#include "platform/lua/Lua.h"
#include "ui/GetRenders.h"
#include "ui/LuaExports.h"

namespace quill {

void RegisterGetRendersLua(platform::lua::State& state) {
  platform::lua::Class<GetRenders>(state, "GetRenders").Base<platform::Component>();
}

}  // namespace quill
