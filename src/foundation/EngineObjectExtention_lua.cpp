#include "foundation/EngineObjectExtention.h"
#include "foundation/LuaExports.h"
#include "platform/lua/Lua.h"

namespace quill {

namespace lua = platform::lua;

void RegisterEngineObjectExtentionLua(lua::State& state) {
  // Any value: nil, a destroyed scene object or component, or a released object is null.
  lua::Class<EngineObjectExtention>(state, "EngineObjectExtention", "the test for engine objects that are gone")
      .RawStatic("IsNull", &lua::IsNullFunction,
                 lua::Doc("true for nil, a destroyed scene object or component, and a released operation; false for "
                          "anything else",
                          {"value: any"}));
}

}  // namespace quill
