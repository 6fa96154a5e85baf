// DeveloperHandler as scripts see it: the singleton through .Instance, IsDebugServer and
// SetDebugServer. Its typed settings accessors stay native.
#include "core/MonoSingleton_lua.h"
#include "platform/lua/Lua.h"
#include "services/DeveloperHandler.h"

namespace quill {

namespace lua = platform::lua;

void RegisterDeveloperHandlerLua(lua::State& state) {
  MonoSingletonClass<DeveloperHandler>(state, "DeveloperHandler",
                                       "the developer switch: whether the game runs against the debug server")
      .Method("IsDebugServer", &DeveloperHandler::IsDebugServer,
              "whether the debug server is selected (false until the handler's first frame)")
      .Method("SetDebugServer", &DeveloperHandler::SetDebugServer,
              lua::Doc("selects or leaves the debug server and stores it; the services follow at the next "
                       "launch",
                       {"value"}));
}

}  // namespace quill
