/*
 * Runs the edit, build and apply cycle of a development session from the frame callback. A change
 * seen by the watcher marks the folder dirty, a quiet spell starts a build on a worker thread, and
 * a later frame collects the outcome and hands it to the Apply routine. Apply either starts the
 * game for the first time or reloads content and reruns changed scripts in the live Lua
 * environment. The dirty flag, the future and the applying flag together keep builds and
 * applications from overlapping. Script failures are detected by comparing ScriptErrors::Count
 * before and after a step.
 */
#include "app/DevSession.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <system_error>
#include <lua.hpp>

#include "assetbundles/AssetBundleManager.h"
#include "assetbundles/BundleNaming.h"
#include "channel/ChannelManager.h"
#include "extras/Helper.h"
#include "luahost/LuaManager.h"
#include "luahost/LuaUpdater.h"
#include "luahost/ScriptErrors.h"
#include "platform/Engine.h"
#include "platform/bundle/Texture.h"
#include "platform/lua/State.h"
#include "platform/ui/PictureWidget.h"
#include "startup/GameLaunch.h"

namespace quill::app {

using platform::Routine;

namespace {

// Editors save in bursts (a backup, the file, a rename): the build waits for this much quiet.
constexpr std::chrono::milliseconds kQuiet{60};

const char* Verb(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::Added:
      return "added";
    case ChangeKind::Removed:
      return "removed";
    case ChangeKind::Changed:
      break;
  }
  return "reloaded";
}

// Whether `require` has loaded the module (package.loaded, read without metamethods).
bool IsRequired(const std::string& scriptModule) {
  platform::lua::State* env = LuaManager::Instance().GetLuaEnv();
  if (env == nullptr) return false;
  lua_State* L = env->Raw();
  // The stack height is saved here and restored below, which drops the table and the looked-up
  // value in one go and leaves the shared Lua state as it was found.
  const int top = lua_gettop(L);
  luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  lua_pushlstring(L, scriptModule.data(), scriptModule.size());
  lua_rawget(L, -2);
  const bool loaded = !lua_isnil(L, -1);
  lua_settop(L, top);
  return loaded;
}

// The name is taken by value so that the string lives in the coroutine's frame across the
// co_await; a reference could dangle by then.
Routine LoadLuaBundle(std::string module) {
  AssetBundleManager& manager = AssetBundleManager::Instance();
  const std::string luaBundle = LuaManager::GetAssetBundleName(module);
  manager.SetAssetBundleResident(luaBundle, true);
  BaseAssetBundleAsyncLoader* loader = manager.LoadAssetBundleAsync(luaBundle);
  co_await *loader;
  loader->Dispose();
}

}  // namespace

std::string ScriptModuleOf(const std::string& packagePath) {
  const size_t slash = packagePath.find('/');
  if (slash == std::string::npos) return {};
  const std::string module = packagePath.substr(0, slash);
  const std::string folder = module + "/" + LuaManager::luaFolderName + "/";
  const std::string ending = ".lua.bytes";
  if (!packagePath.starts_with(folder) || !packagePath.ends_with(ending)) return {};
  // The folder ends in a slash and the ending contains none, so the two cannot overlap and the
  // length cannot wrap below zero. With "Lua" as the folder name, "Hall/Lua/Common/Main.lua.bytes"
  // leaves "Common/Main".
  std::string rest = packagePath.substr(folder.size(), packagePath.size() - folder.size() - ending.size());
  // A dot inside a file or folder name would read as a path separator: "a.b" and "a/b" would both
  // become the module "a.b".
  if (rest.empty() || rest.find('.') != std::string::npos) return {};
  std::replace(rest.begin(), rest.end(), '/', '.');
  return module + "." + rest;
}

DevSession::DevSession(std::unique_ptr<DevContent> content,
                       std::unique_ptr<platform::FolderWatch> watch)
    : content_(std::move(content)), watch_(std::move(watch)) {
  // Script errors name the file the author edits ("<folder>/Hall/Lua/GameMain.lua.bytes:12").
  ScriptErrors::SetPathResolver([modules = content_->ModulesFolderPath()](const std::string& path)
                                    -> std::optional<std::string> {
    std::error_code ec;
    // Script errors carry the path without the last extension, so "Hall/Lua/GameMain.lua" is
    // looked up as "GameMain.lua.bytes" in that folder. When there is no such file, no replacement
    // path is given.
    const std::filesystem::path file = modules / (path + ".bytes");
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    return file.string();
  });
}

// The worker uses content_ through a raw pointer, so a build under way has to finish before the
// members are destroyed. This can hold up the end of the session for the length of that build.
DevSession::~DevSession() {
  ScriptErrors::SetPathResolver(nullptr);
  if (building_.valid()) building_.wait();
}

void DevSession::Report(const std::string& line) {
  std::cout << "quill dev: " << line << "\n" << std::flush;
}

void DevSession::StartBuild() {
  // Cleared before the build begins, so a save that arrives during the build sets it again and
  // leads to another build afterwards.
  dirty_ = false;
  buildWork_ = platform::RealWork::Begin();
  // The async policy matters: a deferred task would never report ready to the zero-length wait in
  // OnFrame, and its result would never be collected.
  building_ = std::async(std::launch::async, [content = content_.get()] {
    try {
      return content->Build();
    } catch (const std::exception& e) {  // a file system failure mid-build: nothing is applied
      // The failure travels as an outcome of its own, so Apply prints it like a module that does
      // not build: "the folder does not build: ...".
      return std::vector<ModuleBuildOutcome>{{"the folder", e.what(), {}, {}}};
    }
  });
}

void DevSession::OnFrame() {
  const auto now = std::chrono::steady_clock::now();
  if (!watch_->Poll().Empty()) {
    dirty_ = true;
    lastChange_ = now;
  }
  if (std::string problem = watch_->TakeProblem(); !problem.empty()) Report("warning: " + problem);
  // A wait of zero only polls, so a long build does not stall the frame. Calling get() then leaves
  // the future invalid, which is what lets the next build start.
  if (building_.valid() && building_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    std::vector<ModuleBuildOutcome> outcomes = building_.get();
    buildWork_.End();
    // Set before the routine starts, because Apply clears it at its end and may finish without
    // ever suspending.
    applying_ = true;
    StartRoutine(Apply(std::move(outcomes)));
  }
  // The quiet time counts from the latest change: with saves at 0 ms and 40 ms, the build starts
  // on the first frame at or after 100 ms. While a build runs or is being applied, the dirty flag
  // simply waits.
  if (dirty_ && !building_.valid() && !applying_ && now - lastChange_ >= kQuiet) StartBuild();
  if (const int64_t errors = ScriptErrors::Count(); errors != errorsShown_) {
    errorsShown_ = errors;
    overlay_.Show(GetEngine().GetScene(), ScriptErrors::Last());
  }
}

// Takes the outcomes by value, since they must live across suspensions. Each way out has to clear
// applying_, or no further build would start.
Routine DevSession::Apply(std::vector<ModuleBuildOutcome> outcomes) {
  std::vector<AssetChange> changes;
  for (ModuleBuildOutcome& outcome : outcomes) {
    for (const std::string& warning : outcome.warnings) Report("warning: " + warning);
    if (!outcome.error.empty()) {
      Report(outcome.module + " does not build: " + outcome.error +
             (started_ ? "; the game goes on with what it had" : "; the game starts once it builds"));
      // A module that failed adds no changes, but the other modules of the same build are still
      // applied.
      continue;
    }
    if (outcome.module == AssetsHallFolderName) hallBuilt_ = true;
    changes.insert(changes.end(), outcome.changes.begin(), outcome.changes.end());
  }
  // Before the first start the list of changes is not needed, because StartGame loads the built
  // content from scratch.
  if (!started_) {
    if (hallBuilt_) {
      co_await StartGame();
    } else if (outcomes.empty()) {
      Report("no Hall module folder in " + content_->ModulesFolderPath().string());
    }
    applying_ = false;
    co_return;
  }
  if (changes.empty()) {
    applying_ = false;
    co_return;
  }
  co_await ReloadContent();
  // Assets first, so that scripts run again find the new ones.
  std::vector<std::string> scriptModules;
  for (const AssetChange& change : changes) {
    const std::string line = std::string(Verb(change.kind)) + " " + change.packagePath;
    const std::string scriptModule = ScriptModuleOf(change.packagePath);
    if (!scriptModule.empty()) {
      if (change.kind == ChangeKind::Removed) {
        // Nothing unloads the module from Lua, so code that already required it keeps working.
        Report(line + ": " + scriptModule + " stays as it was loaded");
      } else {
        scriptModules.push_back(scriptModule);
      }
      continue;
    }
    // Only a changed texture can already be on show under its name; an added one has no pictures
    // to update.
    if (change.kind == ChangeKind::Changed && change.type == platform::AssetType::Texture) {
      int pictures = 0;
      co_await ShowNewPicture(change.packagePath, &pictures);
      Report(line + ": " + std::to_string(pictures) + (pictures == 1 ? " picture" : " pictures") +
             " in the scene updated; the next load gets the new one");
    } else if (change.kind == ChangeKind::Removed) {
      Report(line + ": no longer in the content");
    } else {
      Report(line + ": the next load gets the new one");
    }
  }
  // A second pass, so that the pictures are swapped and the asset lines reported before the first
  // script runs.
  for (const AssetChange& change : changes) {
    const std::string scriptModule = ScriptModuleOf(change.packagePath);
    if (scriptModule.empty() || change.kind == ChangeKind::Removed) continue;
    const std::string outcome = ReloadScriptModule(scriptModule);
    Report(std::string(Verb(change.kind)) + " " + change.packagePath + ": " + outcome);
  }
  // The per-frame functions as the scripts now define them.
  LuaManager& lua = LuaManager::Instance();
  if (auto* updater = lua.Object().GetComponent<LuaUpdater>()) updater->Restart(lua.GetLuaEnv());
  applying_ = false;
}

Routine DevSession::StartGame() {
  // 1. The services, logging first, as the launch brings them up.
  GameLaunch::StartServices();
  // 2. The channel, and the versions the scripts read.
  GameChannel::ChannelManager& channel = GameChannel::ChannelManager::Instance();
  channel.Init("Default");
  channel.appVersion = "dev";
  channel.resVersion = "dev";
  // 3. The bundle manager and the Lua host on the Hall scripts, then the common script.
  co_await AssetBundleManager::Instance().Initialize();
  LuaManager& lua = LuaManager::Instance();
  lua.Startup();
  co_await LoadLuaBundle(std::string(AssetsHallFolderName));
  // The common script may raise before `require` records it as loaded. Listing it as failed lets a
  // later save run it again all the same.
  int64_t errors = ScriptErrors::Count();
  lua.OnInit();
  if (ScriptErrors::Count() > errors) failedScripts_.insert(LuaManager::commonMainScriptName);
  lua.StartHotfix(false);
  // 4. The game, as the launch starts it once the content is current.
  errors = ScriptErrors::Count();
  lua.StartGame();
  gameStartFailed_ = ScriptErrors::Count() > errors;
  Helper::Instance().Startup();
  // Set even when the scripts raised errors, so that later builds go through the reload path and
  // the services are not brought up twice.
  started_ = true;
  Report("the game runs on " + content_->ModulesFolderPath().string() +
         "; watching it for changes (Ctrl-C ends the session)");
}

Routine DevSession::ReloadContent() {
  AssetBundleManager& manager = AssetBundleManager::Instance();
  // The modules the game had set up, and whether their scripts were loaded.
  std::vector<std::pair<std::string, bool>> modules;
  // This list has to be taken before Cleanup, which drops the state it is read from. Hall is left
  // out because its scripts are loaded separately below, and a module without a manifest was never
  // set up by the game.
  for (const std::string& module : content_->ModuleNames()) {
    if (module == AssetsHallFolderName || manager.GetManifest(module) == nullptr) continue;
    modules.emplace_back(module, manager.IsAssetBundleLoaded(LuaManager::GetAssetBundleName(module)));
  }
  // As after a resource update: every cache goes, the content is read anew.
  co_await manager.Cleanup();
  co_await manager.Initialize();
  co_await LoadLuaBundle(std::string(AssetsHallFolderName));
  for (const auto& [module, withScripts] : modules) {
    co_await manager.InitializeAssetsPath(module, withScripts, nullptr);
  }
}

// Must run after ReloadContent, so that the load returns the rebuilt texture and not a cached one.
// A load that yields no texture leaves the scene and the count as they are.
Routine DevSession::ShowNewPicture(std::string packagePath, int* pictures) {
  BaseAssetAsyncLoader* loader = AssetBundleManager::Instance().LoadAssetAsync(packagePath);
  if (loader == nullptr) co_return;
  co_await *loader;
  auto texture = std::dynamic_pointer_cast<platform::TextureAsset>(loader->asset);
  loader->Dispose();
  if (!texture) co_return;
  const std::string name = PackagePathToAssetsPath(packagePath);
  for (platform::PictureWidget* picture :
       GetEngine().GetScene().FindComponentsOfType<platform::PictureWidget>(true)) {
    const auto& shown = picture->Sprite();
    // The old and the new texture are different objects with the same name, so the name finds the
    // pictures to update and the pointer test skips those that already show the new one.
    if (shown && shown != texture && shown->Name() == name) {
      picture->SetSprite(texture);
      ++*pictures;
    }
  }
}

// A module is run again if it is loaded, if its last run raised, or if it is the main script and
// its start failed. Anything else is left for the game's own `require`, so that saving a file does
// not run code the game has not asked for.
std::string DevSession::ReloadScriptModule(const std::string& scriptModule) {
  LuaManager& lua = LuaManager::Instance();
  const bool gameMain = scriptModule == LuaManager::gameMainScriptName;
  const bool startAgain = gameMain && gameStartFailed_;
  if (!IsRequired(scriptModule) && !failedScripts_.contains(scriptModule) && !startAgain) {
    return scriptModule + " is not required yet; the next require (or LuaInteract set-up) runs "
                          "the new one";
  }
  const int64_t errors = ScriptErrors::Count();
  lua.ReloadScript(scriptModule);
  // The start function is called again only when the reload itself raised nothing; otherwise it
  // would run on half-defined code.
  if (startAgain && ScriptErrors::Count() == errors) {
    lua.SafeDoString("GameMain.Start()");
    gameStartFailed_ = ScriptErrors::Count() > errors;
  }
  // Covers both the reload and the repeated start: if the count was 4 and either one raises, it is
  // now at least 5 and the module stays listed as failed.
  if (ScriptErrors::Count() > errors) {
    failedScripts_.insert(scriptModule);
    return scriptModule + " failed (the script error is above); the session goes on, save a fix "
                          "to run it again";
  }
  failedScripts_.erase(scriptModule);
  // One good reload is not enough while others are broken: if two modules failed and only one is
  // fixed, the band stays until the second runs without an error too.
  if (failedScripts_.empty() && !gameStartFailed_) overlay_.Clear();
  return "ran " + scriptModule + " again" + (startAgain ? ", then GameMain.Start()" : "");
}

}  // namespace quill::app
