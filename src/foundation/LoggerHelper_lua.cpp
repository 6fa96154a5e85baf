/*
 * Binds LoggerHelper to Lua as a singleton class with its queueing method, together with the
 * enumeration that method takes as its first argument.
 */
#include "foundation/LoggerHelper.h"
#include "foundation/LuaExports.h"
#include "core/MonoSingleton_lua.h"
#include "platform/lua/Lua.h"

namespace quill {

namespace lua = platform::lua;

void RegisterLoggerHelperLua(lua::State& state) {
  using lua::Doc;
  MonoSingletonClass<LoggerHelper>(state, "LoggerHelper")
      .Summary("hands log messages from any thread to the main thread")
      .Method("LogToMainThread", &LoggerHelper::LogToMainThread,
              Doc("queues a message for the main thread: a `LOG_ERR` one is recorded as an error (and reported) "
                  "at the next frame, a `LOG` one is passed over", {"type", "msg"}));
  // Scripts get the C++ enumerators themselves, so renumbering LOG_TYPE needs no edit here, while
  // a new enumerator must be added to this list.
  lua::Enum<LoggerHelper::LOG_TYPE>(state, "LoggerHelper.LOG_TYPE",
                                    {{"LOG", LoggerHelper::LOG_TYPE::LOG},
                                     {"LOG_ERR", LoggerHelper::LOG_TYPE::LOG_ERR}});
}

}  // namespace quill
