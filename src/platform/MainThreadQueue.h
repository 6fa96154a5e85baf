#pragma once
// A queue of calls that any thread may post and the main thread runs, in posting order, at the
// start of the next frame.
//
// Thread safety: Post may be called from any thread at any time. Drain is called by the main
// thread only. Calls run outside the lock, so a call may post again; what it posts runs on the
// next Drain, never inside the one that is running.
#include <functional>
#include <mutex>
#include <vector>

namespace quill::platform {

class MainThreadQueue {
 public:
  using Call = std::function<void()>;

  MainThreadQueue() = default;
  MainThreadQueue(const MainThreadQueue&) = delete;
  MainThreadQueue& operator=(const MainThreadQueue&) = delete;

  void Post(Call call);

  // Runs every call posted before this Drain began. An exception thrown by a call is caught and
  // written to the log stream; the remaining calls still run. Returns the number of calls run.
  size_t Drain();

  size_t PendingCount() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Call> pending_;  // guarded by mutex_
  std::vector<Call> running_;  // main thread only
};

}  // namespace quill::platform
