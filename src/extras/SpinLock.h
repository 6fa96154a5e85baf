#pragma once
// A lock for sections of a few dozen instructions (taking an object from a pool, putting one
// back), where std::mutex's out-of-line calls and atomic release cost more than the work guarded.
// Taking a free lock is one atomic exchange and releasing it one plain store. A waiter spins
// briefly, then yields its time slice to the holder, so it stays usable with more threads than
// cores. Not for sections that may block. Meets the Lockable requirements (std::lock_guard).
#include <atomic>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace quill {

class SpinLock {
 public:
  SpinLock() = default;
  SpinLock(const SpinLock&) = delete;
  SpinLock& operator=(const SpinLock&) = delete;

  void lock() noexcept {
    if (!locked_.exchange(true, std::memory_order_acquire)) return;
    LockContended();
  }

  bool try_lock() noexcept {
    return !locked_.load(std::memory_order_relaxed) &&
           !locked_.exchange(true, std::memory_order_acquire);
  }

  void unlock() noexcept { locked_.store(false, std::memory_order_release); }

 private:
  static constexpr int kSpinsBeforeYield = 64;

  // Out of line and marked cold, so that the uncontended path stays a few instructions wherever
  // the lock is inlined.
  [[gnu::noinline, gnu::cold]] void LockContended() noexcept {
    int spins = 0;
    do {
      while (locked_.load(std::memory_order_relaxed)) {
        if (spins < kSpinsBeforeYield) {
          ++spins;
          Pause();
        } else {
          std::this_thread::yield();
        }
      }
    } while (locked_.exchange(true, std::memory_order_acquire));
  }

  static void Pause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
  }

  std::atomic<bool> locked_{false};
};

}  // namespace quill
