/*
 * Binds remote configuration and event logging for scripts, together with the completion object a
 * fetch returns. LogEvent is where the two sides meet: ReadEventTable turns the Lua table into
 * plain entries, the handler converts and logs them, and an error it returns is raised in the
 * script.
 */
#include "core/MonoSingleton_lua.h"
#include "platform/lua/Lua.h"
#include "services/LuaEventParams.h"
#include "services/LuaExports.h"
#include "services/RemoteConfigHandler.h"

// FetchDataAsync returns a shared_ptr, so the completion is declared as shared between the script
// and native code: either side may drop its reference first.
QUILL_LUA_OWNERSHIP(quill::RemoteConfigHandler::FetchCompletion, Shared);

namespace quill {

namespace lua = platform::lua;
using Remote = RemoteConfigHandler;

// Registers two classes: the singleton, and the completion type, without which a script could not
// call IsDone on what FetchDataAsync returns.
void RegisterRemoteConfigHandlerLua(lua::State& state) {
  MonoSingletonClass<Remote>(state, "RemoteConfigHandler",
                             "remote configuration with local defaults, and event analytics")
      .Method("IsInited", &Remote::IsInited,
              "whether the SDK is set up (defaults installed, first fetch started); false when its "
              "dependencies are missing")
      .Method("FetchDataAsync", &Remote::FetchDataAsync,
              "starts a fetch from the service (never its cache); the completion may be polled and need not be")
      .Method("GetValueByKey",
              [](const Remote& r, std::string key) { return r.GetValueByKey(key); },
              lua::Doc("a configuration value as text: after a successful fetch the fetched value, else the "
                       "default, else empty; before one the default, or \"false\"",
                       {"key"}))
      .Method("GetFetchRemoteComplete", &Remote::GetFetchRemoteComplete,
              "whether a fetch has succeeded and its values are in use")
      .Method("LogEvent",
              [](Remote& r, std::optional<std::string> name, std::optional<lua::LuaTable> table) {
                // An overflowing parameter is the caller's error.
                if (ServiceStatus failed = r.LogEvent(name, ReadEventTable(table))) {
                  // For example, a parameter of 1e29 exceeds the largest decimal value, so the
                  // conversion fails and its message surfaces here; a nil name returns no error
                  // and the call simply ends.
                  throw lua::ScriptError(failed->message);
                }
              },
              lua::Doc("logs a named event with the table's text-keyed entries as typed parameters (integers, "
                       "numbers, text with \"true\"/\"false\" as \"yes\"/\"no\"); ignored for a nil name or "
                       "before `IsInited`; a number that is not finite or past 7.9e28 raises an error and logs "
                       "nothing",
                       {"name", "parameters"}));
  // What FetchDataAsync hands back: scripts may poll it, and need not.
  lua::Class<Remote::FetchCompletion>(state, "RemoteConfigHandler.FetchCompletion", "the completion of a fetch")
      .Method("IsDone", &Remote::FetchCompletion::IsDone, "whether the fetch's result has been handled");
}

}  // namespace quill
