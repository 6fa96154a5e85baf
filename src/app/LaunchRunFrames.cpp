#include "app/LaunchRunFrames.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "luahost/LuaManager.h"
#include "platform/Timeline.h"

namespace quill::app {

namespace {

LaunchFrameClock* gCurrent = nullptr;  // main thread

bool GameStarted() { return LuaManager::HasInstance() && LuaManager::Instance().HasGameStart(); }

// The value at rank ceil(q * n) of `sorted` (nearest rank).
double Quantile(const std::vector<double>& sorted, double q) {
  if (sorted.empty()) return 0;
  const size_t rank = static_cast<size_t>(std::ceil(q * static_cast<double>(sorted.size())));
  return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

}  // namespace

LaunchFrameClock::LaunchFrameClock(std::unique_ptr<platform::Clock> inner) : inner_(std::move(inner)) {
  gCurrent = this;
}

LaunchFrameClock::~LaunchFrameClock() {
  if (gCurrent == this) gCurrent = nullptr;
}

LaunchFrameClock* LaunchFrameClock::Current() { return gCurrent; }

void LaunchFrameClock::TellOnceStarted() {
  if (reported_) return;
  // 1. The frame before (or what came before the first) is over.
  Note(platform::SecondsSinceProcessStart());
  // 2. The game has started in it: the launch's frames are told.
  if (GameStarted()) {
    reported_ = true;
    platform::MarkTimeline(Summary());
  }
}

void LaunchFrameClock::LoopEnded() { TellOnceStarted(); }

double LaunchFrameClock::BeginFrame(int targetFrameRate) {
  TellOnceStarted();
  // 3. The pacing wait, then this frame's work begins.
  const double delta = inner_->BeginFrame(targetFrameRate);
  workStarted_ = platform::SecondsSinceProcessStart();
  return delta;
}

void LaunchFrameClock::Note(double now) {
  Frame frame;
  frame.index = static_cast<int>(frames_.size());
  frame.workSeconds = now - workStarted_;  // frame 0: from the process start
  frame.phase = platform::LastTimelineMark();
  if (frame.phase.empty()) frame.phase = "before the first mark";
  frames_.push_back(std::move(frame));
}

std::string LaunchFrameClock::Summary() const {
  std::vector<double> work;
  for (const Frame& frame : frames_) work.push_back(frame.workSeconds);
  std::sort(work.begin(), work.end());
  const auto longest = std::max_element(frames_.begin(), frames_.end(), [](const Frame& a, const Frame& b) {
    return a.workSeconds < b.workSeconds;
  });
  char text[160];
  std::snprintf(text, sizeof text, "%zu frames, p50 %.3f ms, p99 %.3f ms, max %.3f ms (frame %d, ", frames_.size(),
                Quantile(work, 0.5) * 1e3, Quantile(work, 0.99) * 1e3, Quantile(work, 1.0) * 1e3,
                longest != frames_.end() ? longest->index : 0);
  return "main-thread work per frame to game start: " + std::string(text) +
         (longest != frames_.end() ? longest->phase : std::string()) + ")";
}

}  // namespace quill::app
