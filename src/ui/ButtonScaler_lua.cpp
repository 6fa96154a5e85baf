/*
 * Gives Lua the scaler's state: the two constants are widened from float to double, so 0.92
 * arrives as the nearest float rather than exactly, and button has a getter only, while the scales
 * are bound as fields.
 */
#include "platform/lua/Lua.h"
#include "ui/ButtonScaler.h"
#include "ui/LuaExports.h"

namespace quill {

namespace lua = platform::lua;

void RegisterButtonScalerLua(lua::State& state) {
  lua::Class<ButtonScaler>(state, "ButtonScaler")
      .Base<platform::Component>()
      .Constant("PRESSED_SCALE", static_cast<double>(ButtonScaler::PRESSED_SCALE))
      .Constant("TRANS_DURATION", static_cast<double>(ButtonScaler::TRANS_DURATION))
      .Property("button", &ButtonScaler::Button)
      .Field("isDown", &ButtonScaler::isDown)
      .Field("initScale", &ButtonScaler::initScale)
      .Field("pressedScale", &ButtonScaler::pressedScale);
}

}  // namespace quill
