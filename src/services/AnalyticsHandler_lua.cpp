/*
 * Binds AnalyticsHandler for scripts. The state, time, identifier and login methods reach the C++
 * object, while the event and user-property methods end in empty lambdas.
 */
#include "core/MonoSingleton_lua.h"
#include "platform/lua/Lua.h"
#include "services/AnalyticsHandler.h"
#include "services/LuaExports.h"

namespace quill {

namespace lua = platform::lua;
using Analytics = AnalyticsHandler;
using Table = std::optional<lua::LuaTable>;

// Those lambdas are written out because the script signatures differ from the C++ ones: LogEvent
// takes a table here as well as a name, and LogEventCS takes a script table in place of a
// std::map. The tables are never read.
void RegisterAnalyticsHandlerLua(lua::State& state) {
  // The event and user-property operations take their arguments and do nothing with them.
  MonoSingletonClass<Analytics>(state, "AnalyticsHandler")
      .Method("IsEnabled", &Analytics::IsEnabled)
      .Method("GetDateTime", &Analytics::GetDateTime)
      .Method("GetDistinctId", &Analytics::GetDistinctId)
      .Method("GetDeviceId", &Analytics::GetDeviceId)
      .Method("Login", [](Analytics& a, std::optional<std::string> account) { a.Login(account); })
      .Method("Logout", &Analytics::Logout)
      .Method("LogEventCS", [](Analytics&, std::optional<std::string>, Table) {})
      .Method("LogEvent", [](Analytics&, std::optional<std::string>, Table) {})
      .Method("UserSet", [](Analytics&, Table) {})
      .Method("UserUnset", [](Analytics&, Table) {})
      .Method("UserSetOnce", [](Analytics&, Table) {})
      .Method("UserAdd", [](Analytics&, Table) {})
      .Method("UserAppend", [](Analytics&, Table) {})
      .Method("UserDelete", [](Analytics&) {});
}

}  // namespace quill
