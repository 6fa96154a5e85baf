/*
 * Exposes LoggerHelper to Lua as a singleton class with LogToMainThread and its LOG_TYPE
 * enumeration, so script messages enter the same bounded list that Hand fills for native callers.
 */
#include "foundation/LoggerHelper.h"
#include "foundation/LuaExports.h"
#include "core/MonoSingleton_lua.h"
#include "platform/lua/Lua.h"

namespace quill {

namespace lua = platform::lua;

void RegisterLoggerHelperLua(lua::State& state) {
  MonoSingletonClass<LoggerHelper>(state, "LoggerHelper")
      .Method("LogToMainThread", &LoggerHelper::LogToMainThread);
  lua::Enum<LoggerHelper::LOG_TYPE>(state, "LoggerHelper.LOG_TYPE",
                                    {{"LOG", LoggerHelper::LOG_TYPE::LOG},
                                     {"LOG_ERR", LoggerHelper::LOG_TYPE::LOG_ERR}});
}

}  // namespace quill
