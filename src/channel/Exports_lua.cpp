/*
 * Gathers the channel bindings behind one call that forwards the Lua state.
 */
#include "channel/LuaExports.h"

namespace GameChannel {

void RegisterChannelLua(quill::platform::lua::State& state) { RegisterChannelManagerLua(state); }

}  // namespace GameChannel
