/*
 * Binds the press-to-carry component to Lua, exposing the one object it hands over.
 */
#include "platform/lua/Lua.h"
#include "ui/DragUICreatObj.h"
#include "ui/LuaExports.h"

namespace quill {

namespace lua = platform::lua;
using platform::SceneObject;

void RegisterDragUICreatObjLua(lua::State& state) {
  // `DragObj` is a weak reference: it reads as nil once the object is destroyed, and assigning it
  // does not keep the object alive.
  lua::Class<DragUICreatObj>(state, "DragUICreatObj",
                             "on a UI element inside a drag scroll view: pressing it makes the view carry `DragObj`")
      .Base<platform::Component>()
      .Property("DragObj", [](const DragUICreatObj& d) { return d.DragObj.Get(); },
                [](DragUICreatObj& d, SceneObject* o) { d.DragObj = o; }, "the object a press starts carrying");
}

}  // namespace quill
