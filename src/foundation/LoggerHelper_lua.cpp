#include "foundation/LoggerHelper.h"
#include "foundation/LuaExports.h"
#include "platform/lua/Lua.h"

namespace quill {

namespace lua = platform::lua;

void RegisterLoggerHelperLua(lua::State& state) {
  lua::Class<LoggerHelper>(state, "LoggerHelper")
      .Singleton(&LoggerHelper::Instance)
      .Method("LogToMainThread", &LoggerHelper::LogToMainThread)
      .Method("Dispose", &LoggerHelper::Dispose)
      .Method("Startup", &LoggerHelper::Startup);
  lua::Enum<LoggerHelper::LOG_TYPE>(state, "LoggerHelper.LOG_TYPE",
                                    {{"LOG", LoggerHelper::LOG_TYPE::LOG},
                                     {"LOG_ERR", LoggerHelper::LOG_TYPE::LOG_ERR}});
}

}  // namespace quill
