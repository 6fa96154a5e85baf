#include "foundation/FileHandler.h"
#include "foundation/LuaExports.h"
#include "platform/lua/Lua.h"

namespace quill {

namespace lua = platform::lua;

void RegisterFileHandlerLua(lua::State& state) {
  lua::Class<FileHandler>(state, "FileHandler")
      .Singleton(&FileHandler::Instance)
      .Method("ReadAllText", &FileHandler::ReadAllText)
      .Method("WriteAllText", &FileHandler::WriteAllText)
      .Method("Startup", &FileHandler::Startup);
}

}  // namespace quill
