/*
 * Exposes the Lua host to the scripts it runs: the environment as "LuaEnv", its owner as
 * "LuaManager" and the scripted component as "LuaInteract". One function does all the binding on a
 * state it is given, so it has to run again for a new environment; InitLuaEnv calls it after the
 * platform types when no registrar is installed. Most entries forward straight to the C++ member,
 * and small lambdas step in where a signature does not suit a script.
 */
#include "luahost/LuaExports.h"
#include "luahost/LuaInteract.h"
#include "luahost/LuaManager.h"
#include "core/MonoSingleton_lua.h"
#include "platform/lua/Lua.h"

// LuaManager holds the state in a unique_ptr, so a script that gets it from GetLuaEnv receives a
// borrowed reference and must not become its owner.
QUILL_LUA_OWNERSHIP(quill::platform::lua::State, Borrowed);

namespace quill {

namespace lua = platform::lua;

void RegisterLuahostLua(lua::State& state) {
  // Scripts add the component by name and instantiate content that carries it.
  EnsureLuaInteractType();
  // The environment a script runs in; it cannot outlive its own state.
  lua::Class<lua::State>(state, "LuaEnv", "the Lua environment a script runs in")
      .Property("Global", &lua::State::Globals, "the global table")
      .Method("DoString",
              [](const lua::State& env, std::string code,
                 std::optional<std::string> chunkName) -> std::tuple<bool, std::optional<std::string>> {
                // Without a chunk name the code runs as "chunk", the same name SafeDoString and
                // StartGame use, so messages from all three look alike.
                lua::CallResult<void> ran = env.DoString(code, chunkName.value_or("chunk"));
                if (ran) return {true, std::nullopt};
                // A failing chunk is reported as return values and raises nothing in the calling
                // script. The traceback is left out; just the message is handed over.
                return {false, ran.Error().message};
              },
              lua::Doc("runs a chunk (named \"chunk\" in messages unless given); false and the message on failure",
                       {"code", "chunkName"}))
      .Method("FullGc", &lua::State::FullCollect, "runs a full garbage collection")
      .Property("Memory", &lua::State::MemoryInUse, "bytes in use");
  // GetAssetBundleName is bound both as a static and as a method that ignores its instance, so
  // either call form works. StartHotfix needs two entries because a C++ default argument is not
  // part of a member pointer. CustomLoader goes through a lambda with its own string, since the
  // loader rewrites its argument into the chunk name, which scripts do not get back.
  MonoSingletonClass<LuaManager>(state, "LuaManager")
      .Summary("owns the Lua environment: module loader, entry scripts, events to the scripts, per-frame upkeep")
      .Constant("luaFolderName", std::string(LuaManager::luaFolderName), "a module's script folder (\"Lua\")")
      .Constant("luaScriptsFolder", std::string(LuaManager::luaScriptsFolder),
                "the authoring folder of the script sources")
      .Constant("commonMainScriptName", std::string(LuaManager::commonMainScriptName),
                "the first script run (\"Hall.Common.Main\")")
      .Constant("gameMainScriptName", std::string(LuaManager::gameMainScriptName),
                "the script that starts the game (\"Hall.GameMain\")")
      .Property("HasGameStart", &LuaManager::HasGameStart, "whether `StartGame` has run on this environment")
      .Method("InitLuaEnv", &LuaManager::InitLuaEnv, "creates a new environment (the old one is dropped)")
      .Method("GetLuaEnv", &LuaManager::GetLuaEnv, "the environment, or nil")
      .Static("GetAssetBundleName", &LuaManager::GetAssetBundleName,
              lua::Doc("the Lua bundle of a module (\"hall/lua.assetbundle\")", {"moduleName"}))
      .Method("GetAssetBundleName", [](const LuaManager&, const std::string& moduleName) {
        return LuaManager::GetAssetBundleName(moduleName);
      }, lua::Doc("the Lua bundle of a module (\"hall/lua.assetbundle\")", {"moduleName"}))
      .Method("OnInit", &LuaManager::OnInit, "runs \"Hall.Common.Main\" and connects Update, LateUpdate and FixedUpdate")
      .Method("LoadScript", &LuaManager::LoadScript, lua::Doc("`require`s a script module", {"scriptName"}))
      .Method("ReloadScript", &LuaManager::ReloadScript, lua::Doc("runs a script module again", {"scriptName"}))
      .Method("SafeDoString", &LuaManager::SafeDoString,
              lua::Doc("runs a chunk; an error is logged and printed, the caller goes on", {"scriptContent"}))
      .Method("StartGame", &LuaManager::StartGame, "runs \"Hall.GameMain\" and `GameMain.Start()`")
      .Method("Restart", &LuaManager::Restart, "a fresh environment with \"Hall.Common.Main\" run again")
      .Method("StartHotfix", [](LuaManager& m) { m.StartHotfix(); }, "does nothing")
      .Method("StartHotfix", [](LuaManager& m, bool restart) { m.StartHotfix(restart); },
              lua::Doc("", {"restart"}))
      .Method("StopHotfix", &LuaManager::StopHotfix, "does nothing")
      .Static("CustomLoader", [](std::string name) { return LuaManager::CustomLoader(name); },
              lua::Doc("the module loader: module name in, script text out (nil when not loaded)", {"moduleName"}));
  // The four handler functions and setUpFrom_ are not bound, so a script affects them through
  // SetUp and TearDown. The scriptEnv getter returns its own handle to the table and offers no
  // setter here.
  lua::Class<LuaInteract>(state, "LuaInteract",
                          "a component that runs a script in its own environment and passes trigger and animation "
                          "events to it")
      .Base<platform::Component>()
      .Field("luaScriptName", &LuaInteract::luaScriptName,
             "the script module (\"Hall.Common.Door\"); after set-up, its chunk name")
      .Property("scriptEnv", [](const LuaInteract& i) { return i.scriptEnv; }, "the script's private environment, or nil")
      .Method("SetUp", &LuaInteract::SetUp,
              "creates the environment and runs the script (also done when the component is created)")
      .Method("OnEnable", &LuaInteract::OnEnable, "does nothing")
      .Method("TearDown", &LuaInteract::TearDown,
              "clears the handlers and disposes the environment (also done when destroyed)");
}

}  // namespace quill
