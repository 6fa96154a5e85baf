/*
 * Registers the options of `run` and `--screenshot`, and turns the parsed values into a running
 * engine. Run refuses unusable views or content first, then builds audio, clock and engine,
 * attaches the views, and hands the engine to one of three loops: the development session, the
 * launch, or the built-in scene. The loop's status may be replaced afterwards, by script errors on
 * the launch path and then by missing screenshots. A stop signal crosses into the frame loop
 * through one atomic flag, which a component in the scene reads every frame.
 */
#include "app/RunCommand.h"

#include <atomic>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <limits>
#include <memory>

#include "app/AudioSession.h"
#include "app/DevCommand.h"
#include "app/DevContent.h"
#include "app/DemoScene.h"
#include "app/LaunchRun.h"
#include "app/LaunchRunFrames.h"
#include "cli/Tool.h"
#include "luahost/ScriptErrors.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/lua/State.h"
#include "platform/sdk/DesktopLocalNotifications.h"

namespace quill::app {

namespace {

// Written by the signal handler and read by StopOnSignal. Nothing here clears it, so a signal that
// arrives before the first frame still quits at that frame.
std::atomic<bool> gStopSignal{false};

// A script running now is interrupted, so that the frame loop gets to the quit.
extern "C" void OnStopSignal(int) {
  // The flag is set before the script is interrupted, so that it is already visible when the frame
  // loop gets control back.
  gStopSignal = true;
  platform::lua::State::StopRunningCalls();
}

// Turns Ctrl-C or a termination signal into the engine's quit event at the next frame.
class StopOnSignal : public platform::Component {
 public:
  // The quit is requested from the frame loop because a signal handler can interrupt the program
  // at any point, where engine state may be half changed.
  void OnFrame() override {
    if (gStopSignal) GetEngine().RequestQuit();
  }
};

// Starts from the defaults of the executable and replaces only the roots that were given. With
// just `--cache tmp` in /home/a, the cache becomes /home/a/tmp and the other two keep their
// defaults.
platform::Paths PathsFrom(const RunOptions& options) {
  platform::Paths paths = platform::Paths::Defaults(options.executable);
  // Locations are handed to the web requests, which take absolute paths only.
  if (options.packagedRoot) paths.packagedRoot = std::filesystem::absolute(*options.packagedRoot);
  // absolute() joins the path with the working directory and does not need the folder to exist,
  // which matters here and for the cache: both may still have to be made. canonical() would fail
  // on them.
  if (options.persistentRoot) {
    paths.persistentRoot = std::filesystem::absolute(*options.persistentRoot);
  }
  if (options.cache) paths.temporaryCache = std::filesystem::absolute(*options.cache);
  return paths;
}

// A run in which a script failed ends with 3, whatever else went wrong: the script error is
// what the author has to look at first.
int WithScriptErrors(int code) {
  ScriptErrors::Flush();
  const int64_t errors = ScriptErrors::Count();
  // Without script errors the launch's own code passes through. With two errors and a code of 0 or
  // 1, the line says "2 script errors" and the result is 3.
  if (errors == 0) return code;
  std::cerr << "quill run: " << errors << (errors == 1 ? " script error" : " script errors")
            << (ScriptErrors::Strict() ? " (stopped at the first, --strict)" : "") << "\n";
  return 3;
}

}  // namespace

// The two options fill parallel lists: `--screenshot a.png --at 1 --screenshot b.png --at end`
// gives the files a.png, b.png and the times 1, end, paired by position. Each use takes exactly
// one value, so that an option does not swallow the arguments after it.
void AddScreenshotOptions(CLI::App& command, ViewOptions& views) {
  command.add_option("--screenshot", views.screenshotFiles,
                     "Save the frame at the matching --at time as a PNG file, drawn off-screen "
                     "(repeatable); the run ends after the last one")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->expected(1);
  command.add_option("--at", views.screenshotTimes,
                     "Seconds after the start for the matching --screenshot, or 'end' for the last "
                     "frame of the run (repeatable)")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->expected(1);
}

void AddRunCommand(cli::Tool& tool, const std::string& executable) {
  // The options below are bound to the fields of this object and written when the command line is
  // parsed, after this function has returned. The callback's copy of the pointer keeps the object
  // alive until then.
  auto options = std::make_shared<RunOptions>();
  options->executable = executable;
  CLI::App& run = tool.AddCommand(
      "run",
      "Run the shell: the launch and the game of the packaged root's content (a Hall_AB folder); "
      "without --packaged-root, a small built-in scene. At a terminal the screen is printed as "
      "text; the keys that scroll and press (d, u, a button's number) drive the demo's lobby only",
      [options](std::ostream&, std::ostream&) { return Run(*options); });
  // The handle is kept so that --content can exclude this option: a run has either packed or loose
  // content as its source, not both.
  CLI::Option* packagedRoot = run.add_option("--packaged-root", options->packagedRoot,
                 "Folder of the content shipped with the application (packed by quill-pack; "
                 "loose authoring files are refused)")
      ->check(CLI::ExistingDirectory);
  run.add_option("--content", options->contentFolder,
                 "Run this loose authoring folder for development instead, as 'quill dev DIR' "
                 "does (live reload, never for players)")
      ->check(CLI::ExistingDirectory)
      ->excludes(packagedRoot);
  run.add_option("--persistent-root", options->persistentRoot,
                 "Folder of downloaded content and the settings store (made when missing)");
  run.add_option("--cache", options->cache, "Folder for temporary downloads (made when missing)");
  run.add_option("--update-root", options->updateRoots,
                 "Address of the update service, instead of the build settings' update roots "
                 "(repeatable: further roots are tried in order when one fails)")
      ->check(cli::HttpUrl())
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->expected(1);
  run.add_option("--build-settings", options->buildSettings,
                 "Build settings file (default: build_settings.json in the packaged root)")
      ->check(CLI::ExistingFile);
  run.add_option("--network-dialog", options->networkDialog,
                 "Answer to the network dialog; without it a terminal is asked, else reconnect")
      ->check(CLI::IsMember({"reconnect", "quit"}));
  // The field stays empty when the option is missing, because the fallback depends on which loop
  // Run picks and on whether there is a window.
  run.add_option("--seconds", options->seconds,
                 "Stop after this many seconds (default 120 for the launch, 3 for the built-in "
                 "scene)")
      ->check(cli::PositiveNumber());
  run.add_option("--frame-rate", options->frameRate, "Target frames per second")
      ->check(cli::NumberIn(1, 1000))
      ->capture_default_str();
  run.add_flag("--virtual-clock", options->virtualClock,
               "Game time advances one frame per frame, as fast as the machine allows");
  cli::AddConsoleLevelOptions(run, options->consoleLevel);
  // The exclusion looks --content up by name, so that option has to be registered before this one.
  run.add_flag("--strict", options->strict,
               "Stop at the first script error (every script error is printed as it happens and "
               "makes the exit code 3); not with --content, whose session outlives script errors")
      ->excludes("--content");
  run.add_option("--opened-by-notification", options->openedByNotification,
                 "Start as if the player had tapped stored notification ID (see 'quill "
                 "notifications')")
      ->check(cli::NumberIn(0, 2147483647));
  run.add_option("--audio-out", options->audioOut,
                 "Mix the sound into this WAV file (16-bit stereo, 44.1 kHz, written in real time) "
                 "instead of a sound device");
  run.add_flag("--window", options->views.window,
               "Show the game in a window (needs a display); closing it quits. The terminal view "
               "and its answers to the dialogs stay off: the player clicks");
  AddScreenshotOptions(run, options->views);
  run.add_option("--size", options->views.size,
                 "Size of the screenshots, and the window's first size (it can be resized), WIDTHxHEIGHT")
      ->capture_default_str();
}

// Returns the usage error for options or content that cannot be run, 1 when a view cannot be
// attached, 3 when a launch had script errors, and otherwise the status of the chosen loop, with 0
// turned into 1 if a screenshot is missing.
int Run(const RunOptions& options) {
  if (auto error = CheckViews(options.views)) {
    std::cerr << "quill run: " << *error << "\n";
    return cli::kUsageError;
  }
  platform::Paths paths = PathsFrom(options);
  std::unique_ptr<DevFolders> dev;
  // The content checks in the other branches do not apply to --content, where loose files are
  // expected. A default packaged root without Hall_AB passes both of them, unless it holds loose
  // files, and ends in the built-in scene.
  if (options.contentFolder) {
    std::cout << DevBanner(*options.contentFolder) << std::endl;
    std::string error;
    // A null result means that `error` holds the reason. The folders are declared before the
    // engine, so they are destroyed after it.
    dev = DevFolders::Prepare(options, paths, error);
    if (!dev) {
      std::cerr << "quill dev: " << error << "\n";
      return cli::kUsageError;
    }
  } else if (DevContent::IsAuthoringFolder(paths.packagedRoot)) {
    // The shipped path runs packed content only; loose files are for the development loop.
    std::cerr << "quill run: " << paths.packagedRoot.string()
              << " holds loose authoring files, not packed content (no Hall_AB): pack it with "
                 "quill-pack build, or run it for development with 'quill dev "
              << paths.packagedRoot.string() << "'\n";
    return cli::kUsageError;
  } else if (options.packagedRoot && !std::filesystem::is_directory(paths.packagedRoot / "Hall_AB")) {
    // A root named on purpose that holds nothing to run is a mistake, not the built-in scene.
    std::cerr << "quill run: " << paths.packagedRoot.string()
              << " holds no packed content (no Hall_AB folder): pack a game into it with "
                 "'quill-pack build --assets DIR --out "
              << paths.packagedRoot.string() << "'\n";
    return cli::kUsageError;
  }
  platform::LogStream::Instance().SetConsoleLevel(options.consoleLevel);
  // Before the engine: its sound sources stop through the mixer when it goes.
  AudioSession audio(options.audioOut);
  std::unique_ptr<platform::Clock> clock;
  if (options.virtualClock) {
    clock = std::make_unique<platform::VirtualClock>();
  } else {
    clock = std::make_unique<platform::RealClock>();
  }
  // The main thread's work in every frame up to the game start, told in the timeline.
  clock = std::make_unique<LaunchFrameClock>(std::move(clock));
  // The engine takes over the wrapped clock and the paths. Both locals are moved from here on, so
  // later code reads the roots back through GetPaths().
  platform::Engine engine(std::move(clock), std::move(paths));
  engine.SetTargetFrameRate(options.frameRate);
  // From here on Ctrl-C no longer ends the process by the default action; it only raises the flag
  // and interrupts a running script.
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
  // Without the survive mark, a scene load would remove the component, and a later signal would
  // set a flag that nobody reads.
  engine.GetScene().CreateObject("StopOnSignal")->AddComponent<StopOnSignal>()->Object()
      .MarkSurviveSceneLoad();
  if (options.openedByNotification) {
    // As if the player had tapped stored notification ID (see `quill notifications`).
    auto notifications = std::make_unique<platform::DesktopLocalNotifications>();
    // The tap is recorded before the object is installed, so whoever asks the installed one finds
    // it there. The local pointer is empty after the move below.
    notifications->OpenedByNotification(*options.openedByNotification);
    platform::LocalNotifications::Install(std::move(notifications));
  }
  // This returns 1 and not the usage error: the options passed CheckViews, but the machine could
  // not open what they ask for.
  if (auto error = AttachViews(engine, options.views)) {
    std::cerr << "quill run: " << *error << "\n";
    return 1;
  }
  const platform::Paths& roots = engine.GetPaths();
  platform::Log("packaged root:   " + roots.packagedRoot.string());
  platform::Log("persistent root: " + roots.persistentRoot.string());
  platform::Log("cache:           " + roots.temporaryCache.string());
  // A window stays until it is closed.
  const double unbounded = std::numeric_limits<double>::infinity();
  int status = 0;
  // A development session has no time limit unless --seconds is given, while the other two loops
  // are unlimited only with a window. Its status is also taken as it is, without the script error
  // count.
  if (dev) {
    status = RunDev(options, *dev, engine, options.seconds.value_or(unbounded));
  } else if (std::filesystem::is_directory(roots.packagedRoot / "Hall_AB")) {
    ScriptErrors::SetStrict(options.strict);
    // The launch runs to its end as the argument, before WithScriptErrors counts, so errors from
    // the whole run are included.
    status = WithScriptErrors(
        RunLaunch(options, engine, options.seconds.value_or(options.views.window ? unbounded : 120)));
  } else {
    // Without a packaged root the shell shows what it can draw by itself.
    const auto report = RunDemoScene(engine, options.seconds.value_or(options.views.window ? unbounded : 3));
    // The built-in scene has no failure code of its own; the status stays 0.
    std::cout << FormatReport(report);
  }
  // The call comes first in the condition so that the shots at "end" are taken whatever the status
  // is. A missing shot turns 0 into 1 but does not hide a 1 or 3 from the loop. It needs the
  // engine, which still exists here.
  if (!FinishScreenshots(engine, std::cout, std::cerr) && status == 0) status = 1;
  return status;
}

}  // namespace quill::app
