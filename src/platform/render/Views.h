#pragma once
// The components that show a scene's UI: in a window every frame, or as screenshots at given
// times. Put them on an object that survives scene loads; each draws in its late-frame phase,
// after the frame's layout changes.
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/render/FrameRenderer.h"
#include "platform/render/GameWindow.h"
#include "platform/ui/PointerInput.h"

namespace quill::platform::render {

// The colour behind everything the UI draws.
inline constexpr Colour kBackground{0.08, 0.09, 0.12, 1};

// Shows the UI in `window`: the screen takes the window's size, the window's mouse and touches
// become pointer events (through a PointerInput of its own) at the start of every frame, and the
// frame is drawn and shown at its end.
class WindowView : public Component {
 public:
  explicit WindowView(std::unique_ptr<GameWindow> window) : window_(std::move(window)) {}

  void OnCreate() override;
  void OnFrame() override;
  void OnLateFrame() override;
  // Takes the shots at kAtEnd from the scene as it is now.
  void Finish();

  GameWindow& Window() { return *window_; }
  const FrameRenderer& Renderer() const { return renderer_; }

 private:
  std::unique_ptr<GameWindow> window_;
  std::unique_ptr<PointerInput> input_;
  FrameRenderer renderer_;
};

struct Screenshot {
  // Seconds of unscaled time since the engine started; kAtEnd: the last frame of the run.
  double at = 0;
  std::filesystem::path file;
};

inline constexpr double kAtEnd = std::numeric_limits<double>::infinity();

// Draws the UI off-screen at the given times and saves each frame as a PNG file: the first frame
// whose unscaled time has reached a shot's time is saved for it. Each saved file is logged; a
// failure is logged as an error with its reason. Shots at kAtEnd are taken by Finish, after the
// run. With `quitAfterLast` the application quits once every timed shot is taken, unless a shot
// waits for the end (then the run goes on until it ends by itself).
class ScreenshotView : public Component {
 public:
  ScreenshotView(std::vector<Screenshot> shots, bool quitAfterLast);

  void OnLateFrame() override;
  // Takes the shots at kAtEnd from the scene as it is now.
  void Finish();

  // The shots not taken yet, in time order.
  std::vector<Screenshot> Pending() const;
  // The files saved, and the failures ("FILE: reason"), so far.
  const std::vector<std::filesystem::path>& Saved() const { return saved_; }
  const std::vector<std::string>& Failures() const { return failures_; }

 private:
  // Draws the scene and saves `shots`.
  void Take(const std::vector<Screenshot>& shots);

  std::vector<Screenshot> shots_;  // timed shots, sorted by time
  size_t next_ = 0;
  std::vector<Screenshot> atEnd_;  // until Finish
  bool quitAfterLast_;
  FrameRenderer renderer_;
  std::vector<std::filesystem::path> saved_;
  std::vector<std::string> failures_;
};

}  // namespace quill::platform::render
