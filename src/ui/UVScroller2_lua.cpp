/*
 * Gives Lua scripts the class UVScroller2, derived from Component, with its fields bound by member
 * pointer.
 */
#include "platform/lua/Lua.h"
#include "ui/LuaExports.h"
#include "ui/UVScroller2.h"

#include "ui/LuaOwnership.h"

namespace quill {

namespace lua = platform::lua;

void RegisterUVScroller2Lua(lua::State& state) {
  // The accumulated offsets and the material are bound too, so a script can read or reset them;
  // the component's prefab properties leave them out.
  lua::Class<UVScroller2>(state, "UVScroller2")
      .Base<platform::Component>()
      .Field("targetMaterialSlot", &UVScroller2::targetMaterialSlot)
      .Field("speedX", &UVScroller2::speedX)
      .Field("speedY", &UVScroller2::speedY)
      .Field("speedX2", &UVScroller2::speedX2)
      .Field("speedY2", &UVScroller2::speedY2)
      .Field("timeWentX", &UVScroller2::timeWentX)
      .Field("timeWentY", &UVScroller2::timeWentY)
      .Field("timeWentX2", &UVScroller2::timeWentX2)
      .Field("timeWentY2", &UVScroller2::timeWentY2)
      .Field("material", &UVScroller2::material);
}

}  // namespace quill
