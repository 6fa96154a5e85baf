#pragma once
// The processor time the calling thread has used, for benchmarks that set two sides side by side:
// unlike the wall clock it stops while the thread waits for a processor, so the other load on a
// busy machine does not land on whichever side happened to be running.
#include <time.h>

namespace bench {

// Seconds of processor time used by the calling thread since it began.
inline double ThreadSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

}  // namespace bench
