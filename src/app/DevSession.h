#pragma once
// The running `quill dev` session: builds the authoring folder (on a worker thread, so frames go
// on), starts the game on it the way the launch hands over to the game (services, channel, bundle
// manager, Lua environment, the common script, then the game's main script, without the update
// check), and from then on watches the folder and applies every change while the game runs:
//
//   - the bundle manager drops its caches and reads the rebuilt content (Cleanup, Initialize, the
//     Lua bundles of the modules that had them), as after a resource update;
//   - a changed script module that was required is run again (LuaManager::ReloadScript) in the
//     same environment and scene, and the per-frame functions are read again, so new functions
//     take over at the next frame; a script not required yet is simply served new;
//   - pictures in the scene that show a changed texture show the new one; other assets are served
//     new at their next load.
//
// Each change is reported on the standard output ("quill dev: reloaded ..."). A script error in a
// reload is printed as any script error and the session goes on; saving a fix runs the script
// again; the error shows in the window too (DevErrorOverlay) until a reload runs without one. A
// folder that does not build is reported and the running content stays.
//
// Main thread only, except the build it hands to its worker.
#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/DevContent.h"
#include "app/DevErrorOverlay.h"
#include "platform/Component.h"
#include "platform/FolderWatch.h"
#include "platform/RealWork.h"
#include "platform/Routine.h"

namespace quill::app {

class DevSession : public platform::Component {
 public:
  DevSession(std::unique_ptr<DevContent> content, std::unique_ptr<platform::FolderWatch> watch);
  ~DevSession() override;

  // Whether the game's main script has been started.
  bool GameStarted() const { return started_; }

  void OnStart() override { StartBuild(); }
  void OnFrame() override;

 private:
  void StartBuild();
  platform::Routine Apply(std::vector<ModuleBuildOutcome> outcomes);
  platform::Routine StartGame();
  platform::Routine ReloadContent();
  // Pictures in the scene that show the old texture show the new one; `pictures` counts them.
  platform::Routine ShowNewPicture(std::string packagePath, int* pictures);
  std::string ReloadScriptModule(const std::string& scriptModule);
  void Report(const std::string& line);

  std::unique_ptr<DevContent> content_;
  std::unique_ptr<platform::FolderWatch> watch_;
  std::future<std::vector<ModuleBuildOutcome>> building_;
  platform::RealWork::Token buildWork_;
  bool dirty_ = false;       // the folder changed since the last build began
  bool applying_ = false;    // a build's outcome is being applied
  bool hallBuilt_ = false;
  bool started_ = false;
  bool gameStartFailed_ = false;         // GameMain.Start() raised: a reload of it runs it again
  std::set<std::string> failedScripts_;  // modules whose last run raised: a save runs them again
  std::chrono::steady_clock::time_point lastChange_;
  DevErrorOverlay overlay_;      // the last script error, over the game
  int64_t errorsShown_ = 0;      // ScriptErrors::Count() when the overlay was last set
};

// The script module of a package path ("Hall/Lua/Common/Main.lua.bytes" -> "Hall.Common.Main"),
// or empty when `require` cannot reach the file.
std::string ScriptModuleOf(const std::string& packagePath);

}  // namespace quill::app
