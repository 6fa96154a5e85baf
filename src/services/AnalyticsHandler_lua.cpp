/*
 * Registers the analytics handler with the script engine. The state, time and identity queries and
 * Logout are bound straight to the C++ methods, and Login goes through a lambda that passes on an
 * optional account, so nil arrives as an empty value that the handler ignores. The event and
 * user-property operations end in empty lambdas and never reach the handler.
 */
#include "core/MonoSingleton_lua.h"
#include "platform/lua/Lua.h"
#include "services/AnalyticsHandler.h"
#include "services/LuaExports.h"

namespace quill {

namespace lua = platform::lua;
using Analytics = AnalyticsHandler;
using Table = std::optional<lua::LuaTable>;

// The script signatures of those operations differ from the C++ ones: LogEvent takes a table here
// but only a name in AnalyticsHandler, and UserSet takes a table here but nothing there. Giving
// the C++ methods a body would therefore change nothing for scripts until the lambdas call them.
// The names listed in a Doc follow the lambda's parameters after the handler, in order, so both
// must be changed together.
void RegisterAnalyticsHandlerLua(lua::State& state) {
  using lua::Doc;
  // The event and user-property operations take their arguments and do nothing with them.
  MonoSingletonClass<Analytics>(state, "AnalyticsHandler",
                                "product analytics: the SDK's identities and the player's account")
      .Method("IsEnabled", &Analytics::IsEnabled,
              "whether the analytics SDK is started (from the handler's first frame on)")
      .Method("GetDateTime", &Analytics::GetDateTime,
              "the local time as text, e.g. \"2026-03-07 09:05:04.012\"")
      .Method("GetDistinctId", &Analytics::GetDistinctId, "the distinct id the SDK reports the player under")
      .Method("GetDeviceId", &Analytics::GetDeviceId, "the device id the SDK reports")
      .Method("Login", [](Analytics& a, std::optional<std::string> account) { a.Login(account); },
              Doc("reports under the account id from now on; ignored for nil or before the SDK is started",
                  {"account"}))
      .Method("Logout", &Analytics::Logout, "forgets the account id; ignored before the SDK is started")
      .Method("LogEventCS", [](Analytics&, std::optional<std::string>, Table) {},
              Doc("takes an event with a table of properties and does nothing with it", {"name", "properties"}))
      .Method("LogEvent", [](Analytics&, std::optional<std::string>, Table) {},
              Doc("takes an event with a table of properties and does nothing with it", {"name", "properties"}))
      .Method("UserSet", [](Analytics&, Table) {},
              Doc("takes a table of user properties and does nothing with it", {"properties"}))
      .Method("UserUnset", [](Analytics&, Table) {},
              Doc("takes a table of user properties and does nothing with it", {"properties"}))
      .Method("UserSetOnce", [](Analytics&, Table) {},
              Doc("takes a table of user properties and does nothing with it", {"properties"}))
      .Method("UserAdd", [](Analytics&, Table) {},
              Doc("takes a table of user properties and does nothing with it", {"properties"}))
      .Method("UserAppend", [](Analytics&, Table) {},
              Doc("takes a table of user properties and does nothing with it", {"properties"}))
      .Method("UserDelete", [](Analytics&) {}, "does nothing");
}

}  // namespace quill
