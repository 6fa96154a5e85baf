#include "luahost/LuaExports.h"
#include "luahost/LuaInteract.h"
#include "luahost/LuaManager.h"
#include "platform/lua/Lua.h"

namespace quill {

namespace lua = platform::lua;

void RegisterLuahostLua(lua::State& state) {
  lua::Class<LuaManager>(state, "LuaManager")
      .Singleton(&LuaManager::Instance)
      .Constant("luaFolderName", std::string(LuaManager::luaFolderName))
      .Constant("luaScriptsFolder", std::string(LuaManager::luaScriptsFolder))
      .Constant("commonMainScriptName", std::string(LuaManager::commonMainScriptName))
      .Constant("gameMainScriptName", std::string(LuaManager::gameMainScriptName))
      .Property("HasGameStart", &LuaManager::HasGameStart)
      .Method("InitLuaEnv", &LuaManager::InitLuaEnv)
      .Static("GetAssetBundleName", &LuaManager::GetAssetBundleName)
      .Method("OnInit", &LuaManager::OnInit)
      .Method("LoadScript", &LuaManager::LoadScript)
      .Method("ReloadScript", &LuaManager::ReloadScript)
      .Method("SafeDoString", &LuaManager::SafeDoString)
      .Method("StartGame", &LuaManager::StartGame)
      .Method("Restart", &LuaManager::Restart)
      .Method("StartHotfix", [](LuaManager& m) { m.StartHotfix(); })
      .Method("StartHotfix", [](LuaManager& m, bool restart) { m.StartHotfix(restart); })
      .Method("StopHotfix", &LuaManager::StopHotfix)
      .Method("Dispose", &LuaManager::Dispose)
      .Static("CustomLoader", [](std::string name) { return LuaManager::CustomLoader(name); });
  lua::Class<LuaInteract>(state, "LuaInteract")
      .Field("luaScriptName", &LuaInteract::luaScriptName)
      .Property("scriptEnv", [](const LuaInteract& i) { return i.scriptEnv; })
      .Method("SetUp", &LuaInteract::SetUp)
      .Method("OnEnable", &LuaInteract::OnEnable)
      .Method("TearDown", &LuaInteract::TearDown);
}

}  // namespace quill
