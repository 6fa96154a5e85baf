/*
 * Exposes the scroll speed and the running offset to Lua. Writing vec2 moves the texture on the
 * next frame, which adds its step to it.
 */
#include "platform/lua/Lua.h"
#include "ui/LuaExports.h"
#include "ui/TextGradientColor.h"

namespace quill {

namespace lua = platform::lua;

void RegisterTextGradientColorLua(lua::State& state) {
  lua::Class<TextGradientColor>(state, "TextGradientColor")
      .Base<platform::Component>()
      .Constant("_DetailProp", std::string(TextGradientColor::_DetailProp))
      .Field("vec2", &TextGradientColor::vec2)
      .Field("speed", &TextGradientColor::speed);
}

}  // namespace quill
