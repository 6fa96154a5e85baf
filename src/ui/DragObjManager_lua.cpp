/*
 * Binds the drag scroll view to Lua on top of ScrollWidget, with `instance` read through a getter
 * so that it follows the latest view.
 */
#include "platform/lua/Lua.h"
#include "ui/DragObjManager.h"
#include "ui/LuaCallbacks.h"
#include "ui/LuaExports.h"

namespace quill {

namespace lua = platform::lua;
using platform::SceneObject;

void RegisterDragObjManagerLua(lua::State& state) {
  lua::Class<DragObjManager>(state, "DragObjManager")
      .Base<platform::ScrollWidget>()
      .StaticProperty("instance", [] { return DragObjManager::Instance(); })
      .Property("touchObj", [](const DragObjManager& d) { return d.touchObj.Get(); },
                [](DragObjManager& d, SceneObject* o) { d.touchObj = o; })
      .Field("isTouch", &DragObjManager::isTouch)
      .Method("SetDragCallback", [](DragObjManager& d, lua::LuaFunction callback) {
        // A Lua error in the callback leaves OnFrame as a ScriptError, after the carrying state
        // was already cleared.
        d.SetDragCallback(ui_lua::Wrap<SceneObject*>(std::move(callback)));
      })
      .Method("OutObjInformation", &DragObjManager::OutObjInformation);
}

}  // namespace quill
