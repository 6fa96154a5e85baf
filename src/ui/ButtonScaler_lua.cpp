/*
 * Makes ButtonScaler known to Lua scripts, with its two constants, its button and its three public
 * fields.
 */
#include "platform/lua/Lua.h"
#include "ui/ButtonScaler.h"
#include "ui/LuaExports.h"

namespace quill {

namespace lua = platform::lua;

void RegisterButtonScalerLua(lua::State& state) {
  // The constants are floats widened to double, so a script reads about 0.92000002 and should not
  // compare it with 0.92 for equality. The fields are bound by member pointer to the component's
  // own data, while `button` is given only a getter.
  lua::Class<ButtonScaler>(state, "ButtonScaler",
                           "press feedback for the button on the same object: it shrinks while pressed")
      .Base<platform::Component>()
      .Constant("PRESSED_SCALE", static_cast<double>(ButtonScaler::PRESSED_SCALE),
                "the share of the rest scale the object shrinks to while pressed (0.92)")
      .Constant("TRANS_DURATION", static_cast<double>(ButtonScaler::TRANS_DURATION),
                "the seconds the shrinking and the springing back take (0.08)")
      .Property("button", &ButtonScaler::Button, "the button on the same object, or nil: then it does nothing")
      .Field("isDown", &ButtonScaler::isDown, "whether the button is held down")
      .Field("initScale", &ButtonScaler::initScale, "the rest scale it springs back to")
      .Field("pressedScale", &ButtonScaler::pressedScale, "the scale while pressed");
}

}  // namespace quill
