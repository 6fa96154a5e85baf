#pragma once
// How long the main thread works in each frame of a launch, from the process start to the game's
// main script: a clock around the engine's own that notes, at the start of every frame, the work
// of the one before (from the end of its pacing wait to the start of this frame's), with the phase
// of the launch it ended in (the last timeline mark). The time before the first frame is frame 0.
// When the game starts, the summary goes to the timeline (detail level):
//   "main-thread work per frame to game start: 34 frames, p50 0.412 ms, p99 9.870 ms,
//    max 9.870 ms (frame 29, update: switched over)"
// Main thread only (the engine calls the clock there).
#include <memory>
#include <string>
#include <vector>

#include "platform/Time.h"

namespace quill::app {

class LaunchFrameClock final : public platform::Clock {
 public:
  explicit LaunchFrameClock(std::unique_ptr<platform::Clock> inner);
  ~LaunchFrameClock() override;
  double BeginFrame(int targetFrameRate) override;
  // The clock of the running `quill run`, or null.
  static LaunchFrameClock* Current();
  // The frame loop has ended: the last frame is over, and told when the game started in it.
  void LoopEnded();

  struct Frame {
    int index = 0;
    double workSeconds = 0;
    std::string phase;
  };
  // The frames noted so far (all of them up to the game start, once it has started).
  const std::vector<Frame>& Frames() const { return frames_; }
  // The summary line above, of the frames noted so far.
  std::string Summary() const;

 private:
  void Note(double now);
  void TellOnceStarted();

  std::unique_ptr<platform::Clock> inner_;
  std::vector<Frame> frames_;
  double workStarted_ = 0;  // seconds since the process began, when the frame's work began
  bool reported_ = false;
};

}  // namespace quill::app
