#pragma once
// `quill run`: the shell on a desktop. With content in the packaged root (its Hall_AB folder) it
// runs the launch against the update service; without, a small built-in scene. What a player sees
// is printed at the terminal, shown in a window (--window), or saved as screenshots drawn
// off-screen (--screenshot FILE --at S).
#include <optional>
#include <string>
#include <vector>

#include "app/ScreenViews.h"
#include "platform/Log.h"

namespace CLI {
class App;
}

namespace quill::cli {
class Tool;
}

namespace quill::app {

// What `quill run` was asked to do; every field is one option (see AddRunCommand).
struct RunOptions {
  std::string executable;  // argv[0], for the default locations
  std::optional<std::string> packagedRoot;
  std::optional<std::string> persistentRoot;
  std::optional<std::string> cache;
  std::vector<std::string> updateRoots;      // override the build settings' update roots, in order
  std::optional<std::string> buildSettings;  // default: build_settings.json in the packaged root
  std::string networkDialog;                 // "reconnect", "quit" or empty (ask on a terminal)
  std::optional<double> seconds;             // default: 120 for the launch, 3 for the built-in scene
  int frameRate = 60;
  bool virtualClock = false;
  platform::ConsoleLevel consoleLevel = platform::ConsoleLevel::Normal;
  bool strict = false;  // stop at the first script error
  std::optional<int> openedByNotification;
  std::optional<std::string> audioOut;  // a WAV file of what was mixed, instead of a sound device
  ViewOptions views;                         // a window or screenshots besides the terminal
  // `quill dev` and `run --content`: the loose authoring folder to run for development. Only
  // these choose loose files; without it the shell runs packed content alone.
  std::optional<std::string> contentFolder;
};

// Adds --screenshot FILE and --at SECONDS|end (both repeatable) to `command`.
void AddScreenshotOptions(CLI::App& command, ViewOptions& views);

// Adds `run` with its options to the tool.
void AddRunCommand(cli::Tool& tool, const std::string& executable);

// Runs the shell; returns the exit code.
int Run(const RunOptions& options);

}  // namespace quill::app
