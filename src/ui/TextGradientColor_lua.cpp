/*
 * Gives Lua the scrolling text gradient: its speed, the offset reached so far and the name of the
 * material property it moves.
 */
#include "platform/lua/Lua.h"
#include "ui/LuaExports.h"
#include "ui/TextGradientColor.h"

namespace quill {

namespace lua = platform::lua;

void RegisterTextGradientColorLua(lua::State& state) {
  // The offset is writable too, so a script can set the running value as well as the speed. The
  // property name is turned from a char pointer into a std::string before it is handed over as a
  // constant.
  lua::Class<TextGradientColor>(state, "TextGradientColor",
                                "scrolls the detail texture of the material its text draws with, so a gradient "
                                "moves across the letters")
      .Base<platform::Component>()
      .Constant("_DetailProp", std::string(TextGradientColor::_DetailProp),
                "the material property scrolled (\"_DetailTex\")")
      .Field("vec2", &TextGradientColor::vec2, "the offset reached so far")
      .Field("speed", &TextGradientColor::speed, "the offset added per second of scaled game time");
}

}  // namespace quill
