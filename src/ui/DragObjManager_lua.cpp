/*
 * Binds the carrying scroll view to Lua on top of the platform scroll view. Scripts reach the
 * latest view through `instance`, start carrying with OutObjInformation and learn of the release
 * through one callback.
 */
#include "platform/lua/Lua.h"
#include "ui/DragObjManager.h"
#include "ui/LuaCallbacks.h"
#include "ui/LuaExports.h"

namespace quill {

namespace lua = platform::lua;
using platform::SceneObject;

void RegisterDragObjManagerLua(lua::State& state) {
  // Both `instance` and `touchObj` read through weak references, so a destroyed object appears as
  // nil instead of a stale handle.
  lua::Class<DragObjManager>(state, "DragObjManager",
                             "a scroll view that can carry one object under the pointer instead of scrolling")
      .Base<platform::ScrollWidget>()
      .StaticProperty("instance", [] { return DragObjManager::Instance(); },
                      "the most recently created drag scroll view, or nil once it is destroyed")
      .Property("touchObj", [](const DragObjManager& d) { return d.touchObj.Get(); },
                [](DragObjManager& d, SceneObject* o) { d.touchObj = o; }, "the object carried, or nil")
      .Field("isTouch", &DragObjManager::isTouch, "whether it carries: drags then move `touchObj`, not the content")
      .Method("SetDragCallback", [](DragObjManager& d, lua::LuaFunction callback) {
        // The wrapped function takes a SceneObject pointer, and null reaches the script as nil.
        // Passing nil as the callback stores an empty function.
        d.SetDragCallback(ui_lua::Wrap<SceneObject*>(std::move(callback)));
      }, lua::Doc("sets the one function called with the carried object at the release that ends carrying "
                  "(nil clears it)", {"callback: fun(object: SceneObject?)"}))
      .Method("OutObjInformation", &DragObjManager::OutObjInformation,
              lua::Doc("starts carrying `object` (nil: carrying with nothing to carry)", {"object"}));
}

}  // namespace quill
