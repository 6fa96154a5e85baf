#include "platform/Time.h"

#include <thread>

#include "platform/RealWork.h"

namespace quill::platform {

RealClock::RealClock() : last_(Steady::now()), nextDue_(last_) {}

double RealClock::BeginFrame(int targetFrameRate) {
  // The first frame begins at once; the pacing counts from it.
  if (targetFrameRate > 0 && !first_) {
    const auto interval = std::chrono::duration_cast<Steady::duration>(
        std::chrono::duration<double>(1.0 / targetFrameRate));
    nextDue_ += interval;
    const auto now = Steady::now();
    // After a long stall pace from now on instead of running a burst of catch-up frames.
    if (nextDue_ < now - interval) nextDue_ = now;
    std::this_thread::sleep_until(nextDue_);
  }
  const auto now = Steady::now();
  const double delta = std::chrono::duration<double>(now - last_).count();
  last_ = now;
  if (targetFrameRate <= 0 || first_) nextDue_ = now;
  first_ = false;
  return delta;
}

double VirtualClock::BeginFrame(int) {
  KeepBehindRealWork();
  return delta_;
}

void VirtualClock::KeepBehindRealWork() {
  if (RealWork::Pending() == 0) {
    busy_ = false;
    return;
  }
  if (!busy_) {
    busy_ = true;
    busySince_ = Steady::now();
    busyVirtual_ = 0;
  }
  busyVirtual_ += delta_;
  RealWork::WaitForIdle(busySince_ + std::chrono::duration_cast<Steady::duration>(
                                         std::chrono::duration<double>(busyVirtual_)));
  busy_ = RealWork::Pending() != 0;
}

}  // namespace quill::platform
