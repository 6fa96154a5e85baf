#include "luahost/LuaExports.h"
#include "luahost/LuaInteract.h"
#include "luahost/LuaManager.h"
#include "core/MonoSingleton_lua.h"
#include "platform/lua/Lua.h"

QUILL_LUA_OWNERSHIP(quill::platform::lua::State, Borrowed);

namespace quill {

namespace lua = platform::lua;

void RegisterLuahostLua(lua::State& state) {
  // Scripts add the component by name and instantiate content that carries it.
  EnsureLuaInteractType();
  // The environment a script runs in; it cannot outlive its own state.
  lua::Class<lua::State>(state, "LuaEnv")
      .Property("Global", &lua::State::Globals)
      .Method("DoString",
              [](const lua::State& env, std::string code,
                 std::optional<std::string> chunkName) -> std::tuple<bool, std::optional<std::string>> {
                lua::CallResult<void> ran = env.DoString(code, chunkName.value_or("chunk"));
                if (ran) return {true, std::nullopt};
                return {false, ran.Error().message};
              })
      .Method("FullGc", &lua::State::FullCollect)
      .Property("Memory", &lua::State::MemoryInUse);
  MonoSingletonClass<LuaManager>(state, "LuaManager")
      .Constant("luaFolderName", std::string(LuaManager::luaFolderName))
      .Constant("luaScriptsFolder", std::string(LuaManager::luaScriptsFolder))
      .Constant("commonMainScriptName", std::string(LuaManager::commonMainScriptName))
      .Constant("gameMainScriptName", std::string(LuaManager::gameMainScriptName))
      .Property("HasGameStart", &LuaManager::HasGameStart)
      .Method("InitLuaEnv", &LuaManager::InitLuaEnv)
      .Method("GetLuaEnv", &LuaManager::GetLuaEnv)
      .Static("GetAssetBundleName", &LuaManager::GetAssetBundleName)
      .Method("GetAssetBundleName", [](const LuaManager&, const std::string& moduleName) {
        return LuaManager::GetAssetBundleName(moduleName);
      })
      .Method("OnInit", &LuaManager::OnInit)
      .Method("LoadScript", &LuaManager::LoadScript)
      .Method("ReloadScript", &LuaManager::ReloadScript)
      .Method("SafeDoString", &LuaManager::SafeDoString)
      .Method("StartGame", &LuaManager::StartGame)
      .Method("Restart", &LuaManager::Restart)
      .Method("StartHotfix", [](LuaManager& m) { m.StartHotfix(); })
      .Method("StartHotfix", [](LuaManager& m, bool restart) { m.StartHotfix(restart); })
      .Method("StopHotfix", &LuaManager::StopHotfix)
      .Static("CustomLoader", [](std::string name) { return LuaManager::CustomLoader(name); });
  lua::Class<LuaInteract>(state, "LuaInteract")
      .Base<platform::Component>()
      .Field("luaScriptName", &LuaInteract::luaScriptName)
      .Property("scriptEnv", [](const LuaInteract& i) { return i.scriptEnv; })
      .Method("SetUp", &LuaInteract::SetUp)
      .Method("OnEnable", &LuaInteract::OnEnable)
      .Method("TearDown", &LuaInteract::TearDown);
}

}  // namespace quill
