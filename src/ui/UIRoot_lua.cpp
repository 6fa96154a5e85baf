/*
 * Exposes UIRoot's three materials to Lua as plain fields; assigning one only stores it and
 * changes nothing on screen by itself.
 */
#include "platform/lua/Lua.h"
#include "ui/LuaExports.h"
#include "ui/UIRoot.h"

#include "ui/LuaOwnership.h"

namespace quill {

namespace lua = platform::lua;

void RegisterUIRootLua(lua::State& state) {
  lua::Class<UIRoot>(state, "UIRoot")
      .Base<platform::Component>()
      .Field("exposureMaterial", &UIRoot::exposureMaterial)
      .Field("defaultMaterial", &UIRoot::defaultMaterial)
      .Field("grayMaterial", &UIRoot::grayMaterial);
}

}  // namespace quill
