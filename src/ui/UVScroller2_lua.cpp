/*
 * Gives Lua the texture scroller's slot, speeds, running offsets and material. Members ending in 2
 * belong to the cutout texture and the others to the main one.
 */
#include "platform/lua/Lua.h"
#include "ui/LuaExports.h"
#include "ui/UVScroller2.h"

#include "ui/LuaOwnership.h"

namespace quill {

namespace lua = platform::lua;

void RegisterUVScroller2Lua(lua::State& state) {
  // The timeWent fields hold offsets, not seconds: at a speed of 0.5 they grow by 5 in ten seconds
  // of game time. They are writable, so a script can set an offset back to 0 and keep the speed.
  lua::Class<UVScroller2>(state, "UVScroller2",
                          "scrolls the main and cutout textures of one material of the renderer on its object")
      .Base<platform::Component>()
      .Field("targetMaterialSlot", &UVScroller2::targetMaterialSlot, "which of the renderer's materials scrolls")
      .Field("speedX", &UVScroller2::speedX, "the main texture's x offset per second of scaled game time")
      .Field("speedY", &UVScroller2::speedY, "the main texture's y offset per second (0.5 by default)")
      .Field("speedX2", &UVScroller2::speedX2, "the cutout texture's x offset per second")
      .Field("speedY2", &UVScroller2::speedY2, "the cutout texture's y offset per second (0.5 by default)")
      .Field("timeWentX", &UVScroller2::timeWentX, "the main texture's x offset so far (never wrapped)")
      .Field("timeWentY", &UVScroller2::timeWentY, "the main texture's y offset so far")
      .Field("timeWentX2", &UVScroller2::timeWentX2, "the cutout texture's x offset so far")
      .Field("timeWentY2", &UVScroller2::timeWentY2, "the cutout texture's y offset so far")
      .Field("material", &UVScroller2::material, "the material it writes to, or nil when there is none");
}

}  // namespace quill
