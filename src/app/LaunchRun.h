#pragma once
// `quill run` on real content: the start scene with the launch layer and the launch component,
// a terminal view of the launch screen and the dialogs, and answers to the dialogs from a flag or
// the terminal.
#include "app/RunCommand.h"
#include "platform/Engine.h"

namespace quill::app {

// The screen the game's UI lives under: "UIRoot", laid out for 1366 x 1024 and fitted to any
// screen.
platform::SceneObject* BuildUiRoot(platform::Scene& scene);

// Runs the launch until the application quits or `seconds` pass. Returns the exit code.
int RunLaunch(const RunOptions& options, platform::Engine& engine, double seconds);

}  // namespace quill::app
