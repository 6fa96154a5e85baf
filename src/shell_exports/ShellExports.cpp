/*
 * Gathers the registration functions of the subsystems into one call, so that a Lua state receives
 * the shell's classes together.
 */
#include "shell_exports/ShellExports.h"

#include "assetbundles/LuaExports.h"
#include "channel/LuaExports.h"
#include "endpoints/LuaExports.h"
#include "foundation/LuaExports.h"
#include "luahost/LuaExports.h"
#include "media/LuaExports.h"
#include "platform/lua/State.h"
#include "services/LuaExports.h"
#include "startup/LuaExports.h"
#include "ui/LuaExports.h"

namespace quill {

void RegisterShellExports(platform::lua::State& state) {
  RegisterPlatformTypesLua(state);
  RegisterUiLua(state);
  RegisterFoundationLua(state);
  RegisterMediaLua(state);
  RegisterEndpointsLua(state);
  RegisterStartupLua(state);
  RegisterAssetbundlesLua(state);
  // This one is declared in the GameChannel namespace, unlike its neighbours, hence the qualified
  // name.
  GameChannel::RegisterChannelLua(state);
  RegisterLuahostLua(state);
  RegisterServicesLua(state);
}

}  // namespace quill
