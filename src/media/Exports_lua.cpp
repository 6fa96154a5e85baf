/*
 * Registers the picture download and sound manager classes with Lua.
 */
#include "media/LuaExports.h"

namespace quill {

void RegisterMediaLua(platform::lua::State& state) {
  RegisterAsyncImageDownloadLua(state);
  RegisterSoundManagerLua(state);
}

}  // namespace quill
