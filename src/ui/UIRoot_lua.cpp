/*
 * Gives Lua the three materials kept on the UI root; the screen fit itself has no setting here.
 */
#include "platform/lua/Lua.h"
#include "ui/LuaExports.h"
#include "ui/UIRoot.h"

#include "ui/LuaOwnership.h"

namespace quill {

namespace lua = platform::lua;

void RegisterUIRootLua(lua::State& state) {
  // The ratio is cut to an integer before it is compared: 1920 x 1080 gives 1 and fits by width,
  // 2400 x 1080 gives 2 and fits by height.
  lua::Class<UIRoot>(state, "UIRoot",
                     "fits the launch UI to the screen when it starts: by width on screens narrower than 2:1, "
                     "by height otherwise")
      .Base<platform::Component>()
      .Field("exposureMaterial", &UIRoot::exposureMaterial, "a material kept for scripts; nothing here reads it")
      .Field("defaultMaterial", &UIRoot::defaultMaterial, "a material kept for scripts; nothing here reads it")
      .Field("grayMaterial", &UIRoot::grayMaterial, "a material kept for scripts (a grey-out look, say)");
}

}  // namespace quill
