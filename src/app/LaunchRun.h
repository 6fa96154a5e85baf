#pragma once
// `quill run` on real content: the start scene with the launch layer and the launch component,
// a terminal view of the launch screen and the dialogs, and answers to the dialogs from a flag or
// the terminal.
#include "app/RunCommand.h"
#include "platform/Engine.h"
#include "startup/StartScene.h"

namespace quill::app {

// Runs the launch until the application quits or `seconds` pass. Returns the exit code.
int RunLaunch(const RunOptions& options, platform::Engine& engine, double seconds);

}  // namespace quill::app
