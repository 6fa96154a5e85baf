/*
 * Gathers the start-up Lua registrations behind one call on one state.
 */
#include "startup/LuaExports.h"

namespace quill {

void RegisterStartupLua(platform::lua::State& state) {
  RegisterPromptDialogsLua(state);
  RegisterLaunchLua(state);
}

}  // namespace quill
