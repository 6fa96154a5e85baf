/*
 * Exposes the button's press state as fields, so a script can change longPressTime per button, and
 * wraps a Lua function into the std::function that SetClickCallback stores in place of the earlier
 * one.
 */
#include "platform/lua/Lua.h"
#include "ui/CustomButton.h"
#include "ui/LuaCallbacks.h"
#include "ui/LuaExports.h"

namespace quill {

namespace lua = platform::lua;

void RegisterCustomButtonLua(lua::State& state) {
  lua::Class<CustomButton>(state, "CustomButton")
      .Base<platform::ButtonWidget>()
      .Field("isStartPress", &CustomButton::isStartPress)
      .Field("curPointDownTime", &CustomButton::curPointDownTime)
      .Field("longPressTime", &CustomButton::longPressTime)
      .Field("longPressTrigger", &CustomButton::longPressTrigger)
      .Method("SetClickCallback", [](CustomButton& b, lua::LuaFunction callback) {
        b.SetClickCallback(ui_lua::Wrap<const std::string&>(std::move(callback)));
      });
}

}  // namespace quill
