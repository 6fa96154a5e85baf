/*
 * Binds AttributionHandler for scripts, turning the status that LogEvent returns into a script
 * error.
 */
#include "core/MonoSingleton_lua.h"
#include "platform/lua/Lua.h"
#include "services/AttributionHandler.h"
#include "services/LuaEventParams.h"
#include "services/LuaExports.h"

namespace quill {

namespace lua = platform::lua;

void RegisterAttributionHandlerLua(lua::State& state) {
  MonoSingletonClass<AttributionHandler>(state, "AttributionHandler")
      .Method("IsEnabled", &AttributionHandler::IsEnabled)
      .Method("LogEvent",
              [](AttributionHandler& h, std::optional<std::string> token,
                 std::optional<lua::LuaTable> table) {
                // An overflowing parameter is the caller's error.
                if (ServiceStatus failed = h.LogEvent(token, ReadEventTable(table))) {
                  // Reached only when the status holds an error; ignored events return an empty
                  // one and raise nothing. The table is read by ReadEventTable before LogEvent is
                  // entered, so even for an event that is then ignored.
                  throw lua::ScriptError(failed->message);
                }
              })
      .Method("AddAnalyticsCallback",
              [](AttributionHandler& h, std::optional<std::string> accountId) {
                h.AddAnalyticsCallback(accountId);
              });
}

}  // namespace quill
