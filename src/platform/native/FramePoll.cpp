/*
 * Re-posts a shared step through the engine's main-thread queue until it returns true.
 */
#include "platform/native/FramePoll.h"

#include <memory>
#include <utility>

#include "platform/Engine.h"

namespace quill::platform {

namespace {

// Sharing one step keeps the state in its captures from frame to frame.
void Schedule(std::shared_ptr<std::function<bool()>> step) {
  Engine::Current().PostCall([step = std::move(step)]() mutable {
    if (!(*step)()) Schedule(std::move(step));
  });
}

}  // namespace

void PollEachFrame(std::function<bool()> step) {
  Schedule(std::make_shared<std::function<bool()>>(std::move(step)));
}

}  // namespace quill::platform
