// DeveloperHandler as scripts see it: the singleton through .Instance, IsDebugServer and
// SetDebugServer. Its typed settings accessors stay native.
#include "platform/lua/Lua.h"
#include "services/DeveloperHandler.h"

namespace quill {

namespace lua = platform::lua;

void RegisterDeveloperHandlerLua(lua::State& state) {
  lua::Class<DeveloperHandler>(state, "DeveloperHandler")
      .Singleton(&DeveloperHandler::Instance)
      .Method("IsDebugServer", &DeveloperHandler::IsDebugServer)
      .Method("SetDebugServer", &DeveloperHandler::SetDebugServer)
      .Method("Startup", [](DeveloperHandler& h) { h.Startup(); });
}

}  // namespace quill
