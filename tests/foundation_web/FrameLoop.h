#pragma once
// Frame stepping for tests that wait on the network worker: each virtual frame of 1/60 s waits at
// least as long in real time, so a time limit counted in frame time never runs out before a real
// answer could have come.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Logger.h"
#include "platform/Engine.h"

namespace quill::testing {

template <class Done>
bool RunUntil(platform::Engine& engine, Done done, std::chrono::seconds bound = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    engine.RunFrame();
    std::this_thread::sleep_for(std::chrono::microseconds(16700));
  }
  return done();
}

inline void RunFramesSlowly(platform::Engine& engine, int frames) {
  for (int i = 0; i < frames; ++i) {
    engine.RunFrame();
    std::this_thread::sleep_for(std::chrono::microseconds(16700));
  }
}

// True when an error record logged since the last LoggerInspection::Reset contains `part`.
inline bool Logged(const std::string& part) {
  for (const std::string& record : LoggerInspection::ErrorList()) {
    if (record.find(part) != std::string::npos) return true;
  }
  return false;
}

}  // namespace quill::testing
