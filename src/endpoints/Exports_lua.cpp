#include "endpoints/LuaExports.h"

namespace quill {

void RegisterEndpointsLua(platform::lua::State& state) { RegisterURLSettingLua(state); }

}  // namespace quill
