/*
 * Binds the remote config singleton for Lua scripts: most methods are bound directly, while
 * lambdas wrap key lookup and event logging, the latter turning the script's table into event
 * parameters first.
 */
#include "core/MonoSingleton_lua.h"
#include "platform/lua/Lua.h"
#include "services/LuaEventParams.h"
#include "services/LuaExports.h"
#include "services/RemoteConfigHandler.h"

QUILL_LUA_OWNERSHIP(quill::RemoteConfigHandler::FetchCompletion, Shared);

namespace quill {

namespace lua = platform::lua;
using Remote = RemoteConfigHandler;

void RegisterRemoteConfigHandlerLua(lua::State& state) {
  MonoSingletonClass<Remote>(state, "RemoteConfigHandler")
      .Method("IsInited", &Remote::IsInited)
      .Method("FetchDataAsync", &Remote::FetchDataAsync)
      .Method("GetValueByKey",
              [](const Remote& r, std::string key) { return r.GetValueByKey(key); })
      .Method("GetFetchRemoteComplete", &Remote::GetFetchRemoteComplete)
      .Method("LogEvent",
              [](Remote& r, std::optional<std::string> name, std::optional<lua::LuaTable> table) {
                // An overflowing parameter is the caller's error.
                if (ServiceStatus failed = r.LogEvent(name, ReadEventTable(table))) {
                  // A ServiceStatus is empty on success, so this branch runs only when LogEvent
                  // returned an error. The throw carries its message on to Lua; without it the
                  // script would take the event as logged.
                  throw lua::ScriptError(failed->message);
                }
              });
  // What FetchDataAsync hands back: scripts may poll it, and need not.
  lua::Class<Remote::FetchCompletion>(state, "RemoteConfigHandler.FetchCompletion")
      .Method("IsDone", &Remote::FetchCompletion::IsDone);
}

}  // namespace quill
