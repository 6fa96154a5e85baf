/*
 * Makes the platform services available to one Lua state by running each service's own
 * registration in turn.
 */
#include "services/LuaExports.h"

namespace quill {

void RegisterServicesLua(platform::lua::State& state) {
  RegisterAdHandlerLua(state);
  RegisterAttributionHandlerLua(state);
  RegisterAnalyticsHandlerLua(state);
  RegisterRemoteConfigHandlerLua(state);
  RegisterNotificationControlLua(state);
  RegisterDeveloperHandlerLua(state);
}

}  // namespace quill
