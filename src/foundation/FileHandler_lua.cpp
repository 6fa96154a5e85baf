/*
 * Binds ReadAllText and WriteAllText of FileHandler to a Lua state under the class name
 * "FileHandler". Each binding pairs the member function with its help text and argument names, so
 * a change to either method's parameters or failure behaviour has to be carried into its Doc.
 */
#include "foundation/FileHandler.h"
#include "foundation/LuaExports.h"
#include "core/MonoSingleton_lua.h"
#include "platform/lua/Lua.h"

namespace quill {

namespace lua = platform::lua;

void RegisterFileHandlerLua(lua::State& state) {
  using lua::Doc;
  MonoSingletonClass<FileHandler>(state, "FileHandler")
      .Summary("named text files of the scripts, in a cache folder the system may clear between runs")
      .Method("ReadAllText", &FileHandler::ReadAllText,
              Doc("the whole text of a named file (\"save\" is save.txt); \"\" (logged) when it does not exist, "
                  "cannot be read, or its name would leave the folder", {"fileName"}))
      .Method("WriteAllText", &FileHandler::WriteAllText,
              Doc("replaces a named file's text in one step (\"save\" is save.txt); a failure is only written to "
                  "the console", {"fileName", "data"}));
}

}  // namespace quill
