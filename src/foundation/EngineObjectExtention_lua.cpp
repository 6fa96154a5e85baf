#include "foundation/EngineObjectExtention.h"
#include "foundation/LuaExports.h"
#include "platform/lua/Lua.h"

namespace quill {

namespace lua = platform::lua;

void RegisterEngineObjectExtentionLua(lua::State& state) {
  // Any value: nil, a destroyed scene object or component, or a released object is null.
  lua::Class<EngineObjectExtention>(state, "EngineObjectExtention")
      .RawStatic("IsNull", &lua::IsNullFunction);
}

}  // namespace quill
