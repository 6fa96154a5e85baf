// The `quill` executable.
//   quill run   [--packaged-root DIR] [--persistent-root DIR] [--cache DIR] [--seconds N]
//               [--frame-rate N] [--virtual-clock] [--quiet]
#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/DemoScene.h"
#include "app/LaunchRun.h"
#include "app/Serve.h"
#include "luahost/ScriptErrors.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/sdk/DesktopLocalNotifications.h"

namespace {

using quill::app::CommandLine;
namespace platform = quill::platform;

constexpr const char* kUsage =
    "usage: quill run [--packaged-root DIR] [--persistent-root DIR] [--cache DIR]\n"
    "                 [--update-root URL] [--build-settings FILE]\n"
    "                 [--network-dialog reconnect|quit] [--seconds N] [--frame-rate N]\n"
    "                 [--virtual-clock] [--quiet] [--opened-by-notification ID] [--strict]\n"
    "         with content in the packaged root (its Hall_AB folder) this runs the launch;\n"
    "         without, a small built-in scene; script errors are printed as they happen and\n"
    "         make the exit code 3; --strict stops at the first\n"
    "       quill serve DIR [--port N] [--host ADDR] [--cert FILE --key FILE] [--port-file FILE]\n"
    "       quill notifications [--persistent-root DIR]   the local notifications the game scheduled\n";

std::atomic<bool> gStopSignal{false};

extern "C" void OnStopSignal(int) { gStopSignal = true; }

// Turns Ctrl-C or a termination signal into the engine's quit event at the next frame.
class StopOnSignal : public platform::Component {
 public:
  void OnFrame() override {
    if (gStopSignal) GetEngine().RequestQuit();
  }
};

platform::Paths PathsFrom(const CommandLine& line, const char* executable) {
  platform::Paths paths = platform::Paths::Defaults(executable);
  // Locations are handed to the web requests, which take absolute paths only.
  if (auto p = line.Flag("packaged-root")) paths.packagedRoot = std::filesystem::absolute(*p);
  if (auto p = line.Flag("persistent-root")) paths.persistentRoot = std::filesystem::absolute(*p);
  if (auto p = line.Flag("cache")) paths.temporaryCache = std::filesystem::absolute(*p);
  return paths;
}

// A run in which a script failed does not end as a success.
int WithScriptErrors(int code) {
  quill::ScriptErrors::Flush();
  const int64_t errors = quill::ScriptErrors::Count();
  if (errors == 0) return code;
  std::cerr << "quill run: " << errors << (errors == 1 ? " script error" : " script errors")
            << (quill::ScriptErrors::Strict() ? " (stopped at the first, --strict)" : "") << "\n";
  return code != 0 ? code : 3;
}

int Run(const CommandLine& line, const char* executable) {
  if (line.Has("quiet")) platform::LogStream::Instance().SetConsoleOutput(false);
  std::unique_ptr<platform::Clock> clock;
  if (line.Has("virtual-clock")) {
    clock = std::make_unique<platform::VirtualClock>();
  } else {
    clock = std::make_unique<platform::RealClock>();
  }
  platform::Engine engine(std::move(clock), PathsFrom(line, executable));
  engine.SetTargetFrameRate(static_cast<int>(line.Number("frame-rate", 60)));
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
  engine.GetScene().CreateObject("StopOnSignal")->AddComponent<StopOnSignal>()->Object()
      .MarkSurviveSceneLoad();
  if (line.Has("opened-by-notification")) {
    // As if the player had tapped stored notification ID (see `quill notifications`).
    auto notifications = std::make_unique<platform::DesktopLocalNotifications>();
    notifications->OpenedByNotification(static_cast<int>(line.Number("opened-by-notification", -1)));
    platform::LocalNotifications::Install(std::move(notifications));
  }
  const platform::Paths& paths = engine.GetPaths();
  std::cout << "packaged root:   " << paths.packagedRoot.string() << "\n"
            << "persistent root: " << paths.persistentRoot.string() << "\n"
            << "cache:           " << paths.temporaryCache.string() << "\n";
  if (std::filesystem::is_directory(paths.packagedRoot / "Hall_AB")) {
    quill::ScriptErrors::SetStrict(line.Has("strict"));
    return WithScriptErrors(quill::app::RunLaunch(line, engine, line.Number("seconds", 120)));
  }
  const auto report = quill::app::RunDemoScene(engine, line.Number("seconds", 3));
  std::cout << quill::app::FormatReport(report);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const CommandLine line = CommandLine::Parse(std::vector<std::string>(argv + 1, argv + argc));
  if (!line.error.empty()) {
    std::cerr << "quill: " << line.error << "\n" << kUsage;
    return 2;
  }
  if (line.command == "help") {
    std::cout << kUsage;
    return 0;
  }
  if (line.command == "run") return Run(line, argv[0]);
  if (line.command == "serve") return quill::app::Serve(line);
  if (line.command == "notifications") {
    const platform::Paths paths = PathsFrom(line, argv[0]);
    platform::SettingsStore store(paths.persistentRoot / "settings.sqlite3");
    std::cout << platform::DescribeStoredNotifications(store);
    return 0;
  }
  std::cerr << "quill: unknown command '" << line.command << "'\n" << kUsage;
  return 2;
}
