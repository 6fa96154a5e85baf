/*
 * Registers the `dev` command and carries out a development run on loose files: the parsed options
 * become a set of folders, then a running engine whose outcome is turned into an exit code.
 * DevFolders::Prepare has to come before RunDev, because it redirects the caller's paths and makes
 * the object that RunDev takes the module and session folders from. RunDev puts the process-wide
 * settings in place before it adds the DevSession component, which does the building and reloading
 * while the engine runs. A refusal in Prepare travels back as a null pointer with its reason in
 * the error string.
 */
#include "app/DevCommand.h"

#include <stdlib.h>

#include <iostream>
#include <limits>
#include <system_error>

#include "app/DevContent.h"
#include "app/DevSession.h"
#include "app/LaunchRun.h"
#include "app/RunCommand.h"
#include "cli/Tool.h"
#include "luahost/LuaManager.h"
#include "luahost/ScriptErrors.h"
#include "pack/ModuleBuild.h"
#include "platform/BuildSettings.h"
#include "platform/FolderWatch.h"
#include "platform/Ref.h"
#include "platform/SceneObject.h"

namespace quill::app {

namespace fs = std::filesystem;

// The error-code form of fs::absolute gives an empty path instead of throwing, so a failure there
// costs the banner its folder name and nothing else.
std::string DevBanner(const fs::path& folder) {
  std::error_code ec;
  return "quill dev: DEVELOPMENT ONLY: running the loose files of " + fs::absolute(folder, ec).string() +
         " unpacked and unsigned, reloaded as they change; players get content packed and signed "
         "by quill-pack";
}

void AddDevCommand(cli::Tool& tool, const std::string& executable) {
  // Parsing happens after this function has returned, and the options below bind to fields of this
  // object. The copy of the pointer in the command's callback keeps it alive until then.
  auto options = std::make_shared<RunOptions>();
  options->executable = executable;
  // The positional argument binds to the value inside the optional, so the optional must hold one
  // before it is dereferenced below.
  options->contentFolder.emplace();
  CLI::App& dev = tool.AddCommand(
      "dev",
      "Run the game from a loose authoring folder for development: no packing, signing or "
      "serving; scripts and assets reload while it runs (never for players)",
      [options](std::ostream&, std::ostream&) { return Run(*options); });
  dev.add_option("dir", *options->contentFolder,
                 "Authoring folder: the one holding AssetsPackage/, or the module folders (Hall/, "
                 "...) themselves")
      ->required()
      ->check(CLI::ExistingDirectory);
  dev.add_option("--persistent-root", options->persistentRoot,
                 "Folder of the game's writable data and settings (default: a development one, "
                 "apart from the game's)");
  dev.add_option("--cache", options->cache,
                 "Folder for temporary files; the session's built content goes below it");
  dev.add_option("--build-settings", options->buildSettings,
                 "Build settings file (vendor identifiers); none by default")
      ->check(CLI::ExistingFile);
  dev.add_option("--seconds", options->seconds,
                 "Stop after this many seconds (default: run until Ctrl-C or the game quits)")
      ->check(cli::PositiveNumber());
  dev.add_option("--frame-rate", options->frameRate, "Target frames per second")
      ->check(cli::NumberIn(1, 1000))
      ->capture_default_str();
  cli::AddConsoleLevelOptions(dev, options->consoleLevel);
  dev.add_flag("--window", options->views.window,
               "Show the game in a window (needs a display); closing it ends the session");
  AddScreenshotOptions(dev, options->views);
  dev.add_option("--size", options->views.size, "Screen size for the window and the screenshots, WIDTHxHEIGHT")
      ->capture_default_str();
}

// The checks run before the session folder is made, so a refused folder or persistent root leaves
// no new directory behind. The caller's packaged root changes only on success.
std::unique_ptr<DevFolders> DevFolders::Prepare(const RunOptions& options, platform::Paths& paths,
                                                std::string& error) {
  std::error_code ec;
  const fs::path folder = fs::absolute(*options.contentFolder, ec);
  if (!DevContent::IsAuthoringFolder(folder)) {
    error = folder.string() + " is no authoring folder: it needs a Hall module folder (Hall/Lua/..., "
            "or AssetsPackage/Hall/...) and no packed Hall_AB";
    return nullptr;
  }
  const fs::path modules = DevContent::ModulesFolder(folder);
  // The development data stays apart from the game's, whose downloads would win over the folder.
  if (!options.persistentRoot) paths.persistentRoot = paths.persistentRoot.parent_path() / "quill-dev";
  // This object only lists the module names; it never builds, so it needs no session folder.
  DevContent probe(modules, {});
  // One downloaded module is enough to refuse the run, since the shell would prefer it to the
  // loose files and edits to that module would have no effect.
  for (const std::string& module : probe.ModuleNames()) {
    const fs::path downloaded = paths.persistentRoot / pack::ModuleFolderName(module);
    if (fs::exists(downloaded, ec)) {
      error = "the persistent root holds " + downloaded.string() +
              " (downloaded content), which the shell would run instead of " + modules.string() +
              "; name another --persistent-root";
      return nullptr;
    }
  }
  fs::create_directories(paths.temporaryCache, ec);
  // mkdtemp replaces the six X characters in place, so after the call `pattern` holds the name of
  // the folder it created. The unique name keeps two sessions that share a cache folder apart.
  std::string pattern = (paths.temporaryCache / "dev-session-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    error = "cannot make a session folder in " + paths.temporaryCache.string();
    return nullptr;
  }
  paths.packagedRoot = pattern;
  // The constructor is private, which rules out std::make_unique here.
  return std::unique_ptr<DevFolders>(new DevFolders(modules, pattern));
}

// Deletes the built content with the object, so the object must outlive whatever still reads the
// packaged root. The error-code form keeps a failed removal from throwing out of the destructor.
DevFolders::~DevFolders() {
  std::error_code ec;
  fs::remove_all(session_, ec);
}

int RunDev(const RunOptions& options, const DevFolders& folders, platform::Engine& engine,
           double seconds) {
  platform::BuildSettings::Install(options.buildSettings
                                       ? platform::BuildSettings::Load(*options.buildSettings)
                                       : platform::BuildSettings{});
  // Scripts see Application.isEditor; the error report to the service stays off.
  engine.SetEditorMode(true);
  // A script error is printed and the session goes on: the author fixes it and saves.
  ScriptErrors::SetStrict(false);
  std::string error;
  auto watch = platform::FolderWatch::Open(folders.Modules(), error);
  if (!watch) {
    std::cerr << "quill dev: " << error << "\n";
    return 1;
  }
  BuildUiRoot(engine.GetScene());
  platform::SceneObject* object = engine.GetScene().CreateObject("DevSession");
  // Without this mark, the game's first scene load would take the session away, and with it the
  // watching and reloading.
  object->MarkSurviveSceneLoad();
  // A script may destroy the session with its object; the run then ends without it.
  const platform::Ref<DevSession> session = object->AddComponent<DevSession>(
      std::make_unique<DevContent>(folders.Modules(), folders.Session()), std::move(watch));
  engine.RunFor(seconds);
  // When the session object is gone, its flag is gone too, so the Lua host is asked instead.
  // HasInstance is tested first so that Instance is not called when there is no manager.
  const bool started =
      session ? session->GameStarted() : LuaManager::HasInstance() && LuaManager::Instance().HasGameStart();
  // Flushed before counting, so the total below is read after pending reports have been dealt
  // with.
  ScriptErrors::Flush();
  if (const int64_t errors = ScriptErrors::Count(); errors > 0) {
    std::cerr << "quill dev: " << errors << (errors == 1 ? " script error" : " script errors")
              << " in this session\n";
  }
  // A game that never started gives 1 even when script errors were counted too. For example, a
  // started session with two errors prints "2 script errors" and returns 3, while the same count
  // without a start returns 1.
  if (!started) std::cerr << "quill dev: the game never started: the folder did not build\n";
  if (!started) return 1;
  // A session that ended with script errors says so to a script or CI that ran it, as a run does.
  return ScriptErrors::Count() > 0 ? 3 : 0;
}

}  // namespace quill::app
