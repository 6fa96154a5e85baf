#pragma once
// Owner of the one Lua environment: creates it with a module loader that reads scripts only from
// the bundle manager's asset cache, runs the entry scripts, forwards pause, quit and scene-load
// events to the scripts once the game has started, ticks the environment every frame with a full
// collection on frames divisible by 100, and tears it down. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/MonoSingleton.h"
#include "luahost/LuaUpdater.h"
#include "platform/Ref.h"

namespace quill {

namespace platform::lua {
class State;
struct ModuleSource;
}  // namespace platform::lua

class LuaManager : public MonoSingleton<LuaManager> {
 public:
  static constexpr const char* luaFolderName = "Lua";
  static constexpr const char* luaScriptsFolder = "LuaScripts";
  static constexpr const char* commonMainScriptName = "Hall.Common.Main";
  static constexpr const char* gameMainScriptName = "Hall.GameMain";
  // The longest a call into the scripts may run (seconds of real time), unless the build setting
  // lua.callTimeLimitSeconds says otherwise: past it the call fails with a script error, so a
  // script that never returns cannot hold the frame loop (see platform::lua::State).
  static constexpr int64_t kCallTimeLimitSeconds = 10;
  static int64_t CallTimeLimitSeconds();

  // What a new environment gets besides the loader and "pb": the exported classes. A program
  // that links the shell's exports (shell_exports/ShellExports.h) has every subsystem's installed
  // before main; tests may install their own; without either, the host's own floor only.
  using ExportRegistrar = std::function<void(platform::lua::State&)>;
  // Out of line: the environment's type is complete only there.
  LuaManager();
  ~LuaManager() override;
  static void SetExportRegistrar(ExportRegistrar registrar);

  void InitLuaEnv();
  platform::lua::State* GetLuaEnv() const { return luaEnv.get(); }
  static std::string GetAssetBundleName(const std::string& moduleName);
  // Where a script module lies in its module's content: "Hall.Common.Main" ->
  // "Hall/Lua/Common/Main.lua" (its asset path without ".bytes"); the chunk name of a module.
  static std::string ScriptPath(const std::string& moduleName);
  void OnInit();
  void LoadScript(const std::string& scriptName);
  // Drops the cached scripts of `moduleName` ("Poker.GameMain" and the like) from package.loaded,
  // so the next require reads them again from the module's (new) bundles.
  void ForgetModuleScripts(const std::string& moduleName);
  void ReloadScript(const std::string& scriptName);
  void SafeDoString(const std::string& scriptContent);
  void StartGame();
  // After StartGame: the first error of loading the game main script or running its Start, as
  // "message\ntraceback"; nullopt when both went through.
  const std::optional<std::string>& StartFailure() const { return startFailure_; }
  // After StartGame: the failure was the application stopping (a termination signal) while the
  // script ran, not the script's own.
  bool StartStopped() const { return startStopped_; }
  void Restart();
  void StartHotfix(bool /*restart*/ = false) {}
  void StopHotfix() {}
  bool HasGameStart() const { return hasGameStart_; }

  // The module loader: "Hall.Common.Main" -> the cached text asset
  // "Hall/Lua/Common/Main.lua.bytes". Rewrites `filepath` to the chunk name ("Common/Main.lua").
  // Nothing when the script is not mapped or its bundle is not loaded (both logged).
  static std::optional<std::string> CustomLoader(std::string& filepath);

  void Dispose() override;

  // Full collections run so far (tests and tools).
  int64_t FullCollections() const { return fullCollections_; }

  void OnFrame() override;
  void OnPause(bool paused) override;
  void OnQuit() override;
  void OnSceneLoaded(const std::string& sceneName) override;
  void OnDestroyed() override;

 protected:
  void Init() override { InitLuaEnv(); }

 private:
  void RunIfGameStarted(const std::string& hook);

  std::unique_ptr<platform::lua::State> luaEnv;
  platform::Ref<LuaUpdater> luaUpdater;
  bool hasGameStart_ = false;
  std::optional<std::string> startFailure_;
  bool startStopped_ = false;
  int64_t fullCollections_ = 0;
};

}  // namespace quill
