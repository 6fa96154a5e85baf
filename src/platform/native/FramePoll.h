#pragma once
// Polling from the frame loop for the platform's desktop stand-ins, which have no component of
// their own: `step` runs on the main thread at the start of every frame (through the main-thread
// queue) until it returns true. Whatever `step` captures lives until then; if the engine goes away
// first, the queued step is dropped with it.
//
// Main thread only; REQUIRES a running engine.
#include <functional>

namespace quill::platform {

void PollEachFrame(std::function<bool()> step);

}  // namespace quill::platform
