#include "luahost/LuaManager.h"

#include <algorithm>
#include <string>
#include <vector>

#include "assetbundles/AssetBundleManager.h"
#include "foundation/Format.h"
#include "foundation/Logger.h"
#include "luahost/LuaExports.h"
#include "luahost/LuaPb.h"
#include "luahost/ScriptErrors.h"
#include "luahost/ShellGlobals.h"
#include "platform/BuildSettings.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/lua/State.h"

namespace quill {

namespace {

LuaManager::ExportRegistrar& Registrar() {
  static LuaManager::ExportRegistrar registrar;
  return registrar;
}

void LogScriptFailure(const platform::lua::CallError& error) {
  Logger::LogError("Scriva exception : {0}\n {1}", error.message, error.traceback);
}

}  // namespace

LuaManager::LuaManager() = default;
LuaManager::~LuaManager() = default;

void LuaManager::SetExportRegistrar(ExportRegistrar registrar) {
  Registrar() = std::move(registrar);
}

void LuaManager::InitLuaEnv() {
  luaEnv = platform::lua::State::Create();
  hasGameStart_ = false;
  if (!luaEnv) {
    Logger::LogError("InitLuaEnv null!!!");
    return;
  }
  // No script call holds the frame loop for longer than the build settings allow.
  luaEnv->SetCallTimeLimit(static_cast<double>(CallTimeLimitSeconds()));
  // Scripts come from loaded bundles only, never from files on disk.
  luaEnv->RemoveFileSearchers();
  // Error positions name the script by its path in the content ("Hall/Lua/GameMain.lua:12:"),
  // so that the same file name in two modules or folders cannot be mistaken.
  luaEnv->AddModuleSearcher(
      [](const std::string& moduleName) -> std::optional<platform::lua::ModuleSource> {
        std::string name = moduleName;
        auto bytes = CustomLoader(name);
        if (!bytes) return std::nullopt;
        return platform::lua::ModuleSource{std::move(*bytes), ScriptPath(moduleName)};
      });
  luaEnv->SetUncaughtErrorObserver(&ScriptErrors::Report);
  // A module released by the bundle manager (a sub-game updated since it was entered) is required
  // afresh.
  AssetBundleManager::SetModuleReleasedListener([](const std::string& moduleName) {
    if (LuaManager::HasInstance()) LuaManager::Instance().ForgetModuleScripts(moduleName);
  });
  RegisterShellGlobals(luaEnv->Raw());
  if (Registrar()) {
    Registrar()(*luaEnv);
  } else {
    RegisterPlatformTypesLua(*luaEnv);
    RegisterLuahostLua(*luaEnv);
  }
}

int64_t LuaManager::CallTimeLimitSeconds() {
  const int64_t seconds =
      platform::BuildSettings::Current().GetInt("lua.callTimeLimitSeconds", kCallTimeLimitSeconds);
  return seconds > 0 ? seconds : kCallTimeLimitSeconds;
}

std::string LuaManager::ScriptPath(const std::string& moduleName) {
  std::string path = moduleName;
  std::replace(path.begin(), path.end(), '.', '/');
  const size_t slash = path.find('/');
  if (slash == std::string::npos) return path + ".lua";
  return path.substr(0, slash) + "/" + luaFolderName + path.substr(slash) + ".lua";
}

std::string LuaManager::GetAssetBundleName(const std::string& moduleName) {
  return LuaBundleName(moduleName);
}

void LuaManager::OnInit() {
  if (!luaEnv) return;
  LoadScript(commonMainScriptName);
  LuaUpdater* updater = Object().GetComponent<LuaUpdater>();
  if (updater == nullptr) updater = Object().AddComponent<LuaUpdater>();
  luaUpdater = updater;
  if (updater != nullptr) updater->OnInit(luaEnv.get());
}

void LuaManager::LoadScript(const std::string& scriptName) {
  SafeDoString(FormatComposite("require('{0}')", {scriptName}));
}

void LuaManager::ForgetModuleScripts(const std::string& moduleName) {
  if (!luaEnv) return;
  lua_State* L = luaEnv->Raw();
  const std::string prefix = moduleName + ".";
  lua_getglobal(L, "package");
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, "loaded");
    if (lua_istable(L, -1)) {
      std::vector<std::string> names;
      lua_pushnil(L);
      while (lua_next(L, -2) != 0) {
        lua_pop(L, 1);
        if (lua_type(L, -1) == LUA_TSTRING) {
          std::string name = lua_tostring(L, -1);
          if (name.starts_with(prefix)) names.push_back(std::move(name));
        }
      }
      for (const std::string& name : names) {
        lua_pushnil(L);
        lua_setfield(L, -2, name.c_str());
      }
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
}

namespace {

// Runs a module again and keeps its table: the new functions (and values) go into the table the
// module had (what require gave, else the global of the module's last name: GameMain for
// Hall.GameMain), which stays the module's. Code that holds that table, such as a handler
// registered earlier that calls GameMain.OnTap(), reaches the new code; functions the new text
// no longer has leave it.
constexpr const char* kReloadKeepingTable = R"lua(
local name, global = "@NAME@", "@GLOBAL@"
local function tableOf(loaded)
  if type(loaded) == "table" then return loaded end
  if type(_G[global]) == "table" then return _G[global] end
end
local old = tableOf(package.loaded[name])
package.loaded[name] = nil
require(name)
local new = tableOf(package.loaded[name])
if old == nil or new == nil or new == old then return end
for k, v in pairs(old) do
  if type(v) == "function" and new[k] == nil then old[k] = nil end
end
for k, v in pairs(new) do old[k] = v end
if package.loaded[name] == new then package.loaded[name] = old end
if _G[global] == new then _G[global] = old end
)lua";

std::string ReplacedAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

void LuaManager::ReloadScript(const std::string& scriptName) {
  const std::string global = scriptName.substr(scriptName.rfind('.') + 1);
  SafeDoString(ReplacedAll(ReplacedAll(kReloadKeepingTable, "@NAME@", scriptName), "@GLOBAL@", global));
}

void LuaManager::SafeDoString(const std::string& scriptContent) {
  if (!luaEnv) return;
  auto result = luaEnv->DoString(scriptContent, "chunk");
  if (!result) LogScriptFailure(result.Error());
}

void LuaManager::StartGame() {
  startFailure_.reset();
  startStopped_ = false;
  if (!luaEnv) {
    startFailure_ = "no Lua environment";
    return;
  }
  const std::string chunks[] = {FormatComposite("require('{0}')", {gameMainScriptName}), "GameMain.Start()"};
  for (const std::string& chunk : chunks) {
    auto result = luaEnv->DoString(chunk, "chunk");
    if (result) continue;
    LogScriptFailure(result.Error());
    if (!startFailure_) startFailure_ = result.Error().message + "\n" + result.Error().traceback;
    startStopped_ = startStopped_ || result.Error().stopped;
  }
  hasGameStart_ = true;
}

void LuaManager::Restart() {
  Dispose();
  InitLuaEnv();
  OnInit();
}

std::optional<std::string> LuaManager::CustomLoader(std::string& filepath) {
  // 1. Dots become folders: "Hall.Common.Main" -> "Hall/Common/Main.lua".
  std::replace(filepath.begin(), filepath.end(), '.', '/');
  filepath += ".lua";
  // 2. The module part and the rest, which becomes the chunk name.
  const size_t slash = filepath.find('/');
  if (slash == std::string::npos) {
    Logger::LogError("MapAssetPath failed : " + filepath + " (no module part)");
    return std::nullopt;
  }
  const std::string module = filepath.substr(0, slash);
  filepath = filepath.substr(slash + 1);
  // 3. "Hall/Lua/Common/Main.lua.bytes".
  const std::string assetPath = FormatComposite("{0}/{1}.bytes", {module + "/" + luaFolderName, filepath});
  // 4. The map names the asset.
  AssetBundleManager& manager = AssetBundleManager::Instance();
  std::optional<std::string> bundleName, assetName, moduleName;
  if (!manager.MapAssetPath(assetPath, bundleName, assetName, moduleName)) {
    Logger::LogError("MapAssetPath failed : " + assetPath);
    return std::nullopt;
  }
  // 5. Only a script already in the asset cache is served.
  auto text = std::dynamic_pointer_cast<platform::BytesAsset>(manager.GetAssetCache(*assetName));
  if (!text) {
    Logger::LogError("Load lua script failed : " + assetPath +
                     ", You should preload lua assetbundle first!!!");
    return std::nullopt;
  }
  return std::string(text->Text());
}

void LuaManager::Dispose() {
  if (luaUpdater) luaUpdater->OnDispose();
  luaEnv.reset();
}

void LuaManager::OnFrame() {
  if (!luaEnv) return;
  lua_gc(luaEnv->Raw(), LUA_GCSTEP, 0);
  if (GetEngine().GetTime().frameCount % 100 == 0) {
    luaEnv->FullCollect();
    ++fullCollections_;
  }
}

void LuaManager::RunIfGameStarted(const std::string& hook) {
  // Every hook but Start is optional: a game that has none is not told.
  if (luaEnv && hasGameStart_) {
    SafeDoString("if type(GameMain) == 'table' and GameMain." + hook + " then GameMain." + hook + "() end");
  }
}

void LuaManager::OnPause(bool paused) {
  RunIfGameStarted(paused ? "OnEnterBackground" : "OnEnterForeground");
}

void LuaManager::OnQuit() { RunIfGameStarted("OnApplicationQuit"); }

void LuaManager::OnSceneLoaded(const std::string&) { RunIfGameStarted("OnLevelWasLoaded"); }

void LuaManager::OnDestroyed() { Dispose(); }

}  // namespace quill
