/*
 * Registers the attribution handler with the script engine. The lambdas turn script values into
 * what AttributionHandler takes: optional text for tokens and accounts, and the entries that
 * ReadEventTable makes of a table. A failure status from LogEvent becomes a script error.
 */
#include "core/MonoSingleton_lua.h"
#include "platform/lua/Lua.h"
#include "services/AttributionHandler.h"
#include "services/LuaEventParams.h"
#include "services/LuaExports.h"

namespace quill {

namespace lua = platform::lua;

void RegisterAttributionHandlerLua(lua::State& state) {
  MonoSingletonClass<AttributionHandler>(state, "AttributionHandler",
                                         "install attribution: events tracked by token")
      .Method("IsEnabled", &AttributionHandler::IsEnabled,
              "whether the attribution SDK is started (from the handler's first frame on)")
      .Method("LogEvent",
              [](AttributionHandler& h, std::optional<std::string> token,
                 std::optional<lua::LuaTable> table) {
                // An overflowing parameter is the caller's error.
                if (ServiceStatus failed = h.LogEvent(token, ReadEventTable(table))) {
                  // ServiceStatus tests true when it holds an error, the reverse of a success
                  // flag. An ignored call, such as one with a nil token, reports no error, so the
                  // script cannot tell it from a tracked event.
                  throw lua::ScriptError(failed->message);
                }
              },
              lua::Doc("tracks the event of a token with the table's text-keyed entries as parameters (numbers "
                       "in plain decimal, \"true\"/\"false\" as \"yes\"/\"no\"); ignored for a nil token or "
                       "before the SDK is started; a number that is not finite or past 7.9e28 raises an error "
                       "and tracks nothing",
                       {"token", "parameters"}))
      .Method("AddAnalyticsCallback",
              [](AttributionHandler& h, std::optional<std::string> accountId) {
                // A nil account is passed on as an empty optional, and there is no status to turn
                // into an error.
                h.AddAnalyticsCallback(accountId);
              },
              lua::Doc("hands the analytics distinct id and the account id to the SDK as session parameters "
                       "(before it is started too)",
                       {"accountId"}));
}

}  // namespace quill
