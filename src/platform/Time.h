#pragma once
// The frame clock: what the engine tells components about time. Owned by the Engine, advanced once
// at the start of every frame and once per fixed step. Main thread only.
#include <chrono>
#include <cstdint>

namespace quill::platform {

struct Time {
  uint64_t frameCount = 0;         // frames begun so far; 1 during the first frame
  double deltaTime = 0;            // scaled seconds of this frame (0 while timeScale is 0)
  double unscaledDeltaTime = 0;    // real (or virtual) seconds of this frame
  double timeScale = 1;            // 0 freezes game time, seconds waits and fixed steps
  double time = 0;                 // scaled seconds since the engine started
  double unscaledTime = 0;         // unscaled seconds since the engine started
  double fixedDeltaTime = 0.02;    // length of one fixed step
  double fixedTime = 0;            // scaled time of the last fixed step
  uint64_t fixedStepCount = 0;     // fixed steps run so far
  double maximumDeltaTime = 1.0 / 3.0;  // a longer frame counts as this long in scaled time
  int targetFrameRate = -1;        // frames per second the real clock paces to; <= 0: no pacing
};

// Game time is a sum of frame deltas; comparisons of it against a due time allow for the rounding
// of that sum, so that six frames of 1/60 s do reach 0.1 s.
inline constexpr double kTimeTolerance = 1e-9;

// Source of the unscaled length of each frame.
class Clock {
 public:
  virtual ~Clock() = default;
  // Called at the start of every frame; may sleep to pace the frame rate. Returns the unscaled
  // seconds since the previous frame began.
  virtual double BeginFrame(int targetFrameRate) = 0;
};

// Wall-clock time; sleeps so that frames begin no more often than the target frame rate. The
// first frame begins at once.
class RealClock final : public Clock {
 public:
  RealClock();
  double BeginFrame(int targetFrameRate) override;

 private:
  using Steady = std::chrono::steady_clock;
  Steady::time_point last_;
  Steady::time_point nextDue_;
  bool first_ = true;
};

// Every frame lasts exactly `delta` seconds, so that every value of every frame is known in
// advance; tests and headless runs use it. Frames follow each other without sleeping, except while
// work on other threads is pending (RealWork): then a frame begins once that work is done, or once
// real time has caught up with the virtual time passed since the work became pending, whichever
// comes first. Virtual time thus never runs ahead of a download or a file write, however busy the
// machine, and a request that never answers still times out after its virtual time limit.
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(double delta = 1.0 / 60.0) : delta_(delta) {}
  double BeginFrame(int) override;
  void SetDelta(double delta) { delta_ = delta; }

 private:
  using Steady = std::chrono::steady_clock;
  void KeepBehindRealWork();

  double delta_;
  bool busy_ = false;          // work was pending when the last frame began
  Steady::time_point busySince_;
  double busyVirtual_ = 0;     // virtual seconds begun since busySince_
};

}  // namespace quill::platform
