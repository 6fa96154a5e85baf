/*
 * Exposes the cache's read and write calls to Lua as a singleton class; Folder and the name check
 * stay native-only.
 */
#include "foundation/FileHandler.h"
#include "foundation/LuaExports.h"
#include "core/MonoSingleton_lua.h"
#include "platform/lua/Lua.h"

namespace quill {

namespace lua = platform::lua;

void RegisterFileHandlerLua(lua::State& state) {
  MonoSingletonClass<FileHandler>(state, "FileHandler")
      .Method("ReadAllText", &FileHandler::ReadAllText)
      .Method("WriteAllText", &FileHandler::WriteAllText);
}

}  // namespace quill
