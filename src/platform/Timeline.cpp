/*
 * Times launch marks against a steady clock started at static initialisation, keeping the latest
 * text under a mutex and logging each mark only at the debug console level.
 */
#include "platform/Timeline.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/Engine.h"
#include "platform/Log.h"

namespace quill::platform {

namespace {

const std::chrono::steady_clock::time_point gProcessStart = std::chrono::steady_clock::now();

std::mutex gLastMutex;
std::string gLast;  // guarded by gLastMutex

}  // namespace

double SecondsSinceProcessStart() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - gProcessStart).count();
}

std::string LastTimelineMark() {
  std::lock_guard lock(gLastMutex);
  return gLast;
}

void MarkTimeline(std::string_view what, SourceLocation where) {
  // Taken before the lock, so waiting for another thread's mark does not shift the time.
  const double seconds = SecondsSinceProcessStart();
  {
    std::lock_guard lock(gLastMutex);
    gLast.assign(what);
  }
  if (LogStream::Instance().GetConsoleLevel() != ConsoleLevel::Debug) return;
  // The frame count is the main thread's to read.
  const Engine* engine = Engine::CurrentOrNull();
  uint64_t frame = 0;
  if (engine != nullptr && engine->IsMainThread()) frame = engine->GetTime().frameCount;
  char head[64];
  // At 1.5 seconds in frame 3 this gives "timeline 1.5000 frame 3 "; the text is appended
  // separately, so the buffer cannot cut it.
  std::snprintf(head, sizeof head, "timeline %.4f frame %llu ", seconds, static_cast<unsigned long long>(frame));
  LogDebug(std::string(head) + std::string(what), where);
}

}  // namespace quill::platform
