#pragma once
// What `quill run` shows besides the terminal view: the game in a window, or screenshots of it
// drawn off-screen at given times (no display needed).
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Screen.h"

namespace quill::platform {
class Engine;
}

namespace quill::app {

struct ViewOptions {
  bool window = false;
  // Screenshot i is taken at screenshotTimes[i]: seconds after the start, or "end" for the last
  // frame of the run.
  std::vector<std::string> screenshotFiles;
  std::vector<std::string> screenshotTimes;
  // The screenshots' size, "WIDTHxHEIGHT", and the window's first size in points (the window is
  // then drawn at its size in pixels, which may be larger, and follows its resizes).
  std::string size = "1280x720";

  bool Any() const { return window || !screenshotFiles.empty(); }
};

// "1280x720" as a screen size; nullopt for anything else (each side 1..8192).
std::optional<platform::ScreenSize> ParseScreenSize(const std::string& text);

// The reason when the options cannot be used: a size that is not WIDTHxHEIGHT, a time that is not
// a number of seconds from 0 or "end", screenshots and times that do not pair up, a window and
// screenshots at once.
std::optional<std::string> CheckViews(const ViewOptions& options);

// Sets the screen to the options' size and adds the window or the screenshots to the engine's
// scene, on an object that survives scene loads (nothing without either); the screenshots quit the
// application after the last one. Returns the reason when the
// window cannot open. REQUIRES: CheckViews passed.
std::optional<std::string> AttachViews(platform::Engine& engine, const ViewOptions& options);

// After the run: takes the shots at "end", prints each saved screenshot's path, and each shot that
// failed or that the run ended before. Returns false when any shot is missing.
bool FinishScreenshots(platform::Engine& engine, std::ostream& out, std::ostream& errors);

}  // namespace quill::app
