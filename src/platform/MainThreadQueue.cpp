/*
 * Collects calls under a lock and runs them in batches: Post appends to one vector, and Drain
 * swaps it with a second one and runs that without the lock.
 */
#include "platform/MainThreadQueue.h"

#include <exception>
#include <string>

#include "platform/Log.h"

namespace quill::platform {

void MainThreadQueue::Post(Call call) {
  std::lock_guard lock(mutex_);
  pending_.push_back(std::move(call));
}

size_t MainThreadQueue::Drain() {
  {
    std::lock_guard lock(mutex_);
    // running_ was cleared by the previous Drain, so the swap leaves pending_ empty.
    running_.swap(pending_);
  }
  const size_t count = running_.size();
  for (auto& call : running_) {
    try {
      call();
    } catch (const std::exception& e) {
      LogException(std::string("main-thread call failed: ") + e.what());
    } catch (...) {
      LogException("main-thread call failed with an unknown exception");
    }
  }
  running_.clear();
  return count;
}

size_t MainThreadQueue::PendingCount() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

}  // namespace quill::platform
