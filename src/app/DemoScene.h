#pragma once
// The built-in scene `quill run` plays until the launch flow takes its place: a few components and
// routines that exercise the frame loop, the main-thread queue, the settings store and a scene load,
// and a report of what happened.
#include <string>

#include "platform/Engine.h"

namespace quill::app {

struct DemoReport {
  uint64_t frames = 0;
  uint64_t fixedSteps = 0;
  double gameSeconds = 0;
  int routineSteps = 0;
  int messagesReceived = 0;
  int64_t launchCount = 0;
  std::string finalScene;
};

// Builds the scene into `engine`, runs it for `seconds`, and returns what happened.
DemoReport RunDemoScene(platform::Engine& engine, double seconds);

std::string FormatReport(const DemoReport& report);

}  // namespace quill::app
