// DeveloperHandler as scripts see it: the singleton through .Instance, IsDebugServer and
// SetDebugServer. Its typed settings accessors stay native.
#include "core/MonoSingleton_lua.h"
#include "platform/lua/Lua.h"
#include "services/DeveloperHandler.h"

namespace quill {

namespace lua = platform::lua;

void RegisterDeveloperHandlerLua(lua::State& state) {
  MonoSingletonClass<DeveloperHandler>(state, "DeveloperHandler")
      .Method("IsDebugServer", &DeveloperHandler::IsDebugServer)
      .Method("SetDebugServer", &DeveloperHandler::SetDebugServer);
}

}  // namespace quill
