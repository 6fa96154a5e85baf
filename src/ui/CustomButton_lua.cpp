/*
 * Binds the press-reporting button to Lua as a kind of platform button, with its press state as
 * fields and one setter for the callback. A script function is wrapped into a std::function and
 * kept by the widget, which calls it with a word for each report.
 */
#include "platform/lua/Lua.h"
#include "ui/CustomButton.h"
#include "ui/LuaCallbacks.h"
#include "ui/LuaExports.h"

namespace quill {

namespace lua = platform::lua;

void RegisterCustomButtonLua(lua::State& state) {
  lua::Class<CustomButton>(state, "CustomButton",
                           "a button that reports each press to one callback as a word, for single, double and "
                           "long presses")
      .Base<platform::ButtonWidget>()
      .Field("isStartPress", &CustomButton::isStartPress, "whether the pointer is held down on it")
      .Field("curPointDownTime", &CustomButton::curPointDownTime,
             "the game time, in seconds, at which the pointer went down")
      .Field("longPressTime", &CustomButton::longPressTime,
             "the seconds a hold takes to report \"long_press\" (0.6)")
      .Field("longPressTrigger", &CustomButton::longPressTrigger,
             "whether this press has reported \"long_press\" (its click then reports nothing)")
      .Method("SetClickCallback", [](CustomButton& b, lua::LuaFunction callback) {
        // The explicit argument type gives the wrapper the signature void(const std::string&).
        // Wrap turns nil into an empty function, which is how nil clears the callback.
        b.SetClickCallback(ui_lua::Wrap<const std::string&>(std::move(callback)));
      }, lua::Doc("sets the one callback (nil clears it); it receives \"single_press\", \"double_press\", "
                  "\"long_press\", \"up_press\" or \"exit_press\"", {"callback: fun(word: string)"}));
}

}  // namespace quill
