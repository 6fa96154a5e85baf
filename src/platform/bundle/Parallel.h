#pragma once
// Runs independent steps of one job on several threads (the content pipeline's compression and
// patch making). Results are written by index, so the outcome never depends on the thread count.
#include <cstddef>
#include <functional>

namespace quill::platform {

// The threads to use for `requested` (0: one per core, at least one).
unsigned ThreadCount(unsigned requested);

// Calls body(i) for every i below `count`, on up to ThreadCount(threads) threads (the calling
// thread among them), and returns when every call has returned. Calls run in no fixed order.
// REQUIRES: body neither throws nor touches state another call writes.
void ParallelFor(size_t count, unsigned threads, const std::function<void(size_t)>& body);

}  // namespace quill::platform
