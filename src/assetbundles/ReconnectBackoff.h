#pragma once
// How long an automatic answer to the network dialog waits before it reconnects: 1 s after the
// first failure, doubling up to 30 s, each wait shortened or lengthened at random by up to a fifth
// so that many devices that lost the service together do not come back in step; back to 1 s once
// a request of the update succeeds. A person pressing the dialog's button is never held back: only
// the automatic answers (a terminal answer given in advance, a dialog-less launch) wait.
//
// Main thread only.
#include <cstdint>

namespace quill {

class ReconnectBackoff {
 public:
  static constexpr double kFirstSeconds = 1;
  static constexpr double kMaxSeconds = 30;

  // Counts one failed attempt and returns the wait before the next automatic reconnect.
  static double NextDelay();
  // A request of the update succeeded: the next failure waits kFirstSeconds again.
  static void Succeeded();
  // Failed attempts since the last success.
  static int32_t Failures() { return failures_; }

 private:
  inline static int32_t failures_ = 0;
};

}  // namespace quill
