/*
 * Counts pending work in one process-wide tally: Begin adds one, ending a token subtracts one, and
 * WaitForIdle sleeps until the count is zero or the deadline passes.
 */
#include "platform/RealWork.h"

#include <condition_variable>
#include <mutex>

namespace quill::platform {

namespace {
struct Tally {
  std::mutex mutex;
  std::condition_variable idle;
  size_t pending = 0;  // guarded by mutex
};

// Never destroyed: tokens may end during static destruction (a worker stopping at exit).
Tally& TheTally() {
  static Tally* tally = new Tally;
  return *tally;
}
}  // namespace

RealWork::Token RealWork::Begin() {
  Tally& tally = TheTally();
  std::lock_guard lock(tally.mutex);
  ++tally.pending;
  return Token(true);
}

RealWork::Token::Token(Token&& other) noexcept : pending_(other.pending_) {
  // Without this both tokens would subtract the same piece of work.
  other.pending_ = false;
}

RealWork::Token& RealWork::Token::operator=(Token&& other) noexcept {
  if (this != &other) {
    // Work already held by this token ends before it takes over the other's.
    End();
    pending_ = other.pending_;
    other.pending_ = false;
  }
  return *this;
}

void RealWork::Token::End() {
  if (!pending_) return;
  pending_ = false;
  Tally& tally = TheTally();
  std::lock_guard lock(tally.mutex);
  if (--tally.pending == 0) tally.idle.notify_all();
}

size_t RealWork::Pending() {
  Tally& tally = TheTally();
  std::lock_guard lock(tally.mutex);
  return tally.pending;
}

void RealWork::WaitForIdle(std::chrono::steady_clock::time_point deadline) {
  Tally& tally = TheTally();
  std::unique_lock lock(tally.mutex);
  // The predicate is checked under the lock first, so an idle tally returns at once and a spurious
  // wakeup keeps waiting.
  tally.idle.wait_until(lock, deadline, [&] { return tally.pending == 0; });
}

}  // namespace quill::platform
