#pragma once
// Failures of the update path, told at once and counted when they repeat.
//
// Report writes the failure's text to the console and adds it to the error report at the moment it
// happens. While the update keeps failing the same way (a reconnect meets the same fault), each
// repeat is only counted and shown on the console; one record "... failed N more times" joins the
// error report when the failure changes or the update gets past it (Succeeded), so a long outage is
// a few records, not one per attempt.
//
// Each failure is either a network fault (the request got no answer the update can use: no
// connection, a transfer cut short) or a cause told in plain words (the service answered with an
// HTTP error, no space left on the device, content refused by its signature, missing build
// settings, an unusable persistent folder). The network dialog keeps its own text for the first
// and shows the plain reason for the second.
//
// Main thread only.
#include <cstdint>
#include <string>

namespace quill {

struct UpdateFailure {
  std::string record;  // what the error report and the console get
  std::string reason;  // in plain words for the player; empty for a network fault
};

class UpdateFailures {
 public:
  static void Report(const UpdateFailure& failure);
  // The update got past the failure: the repeats are counted in the error report, the reconnect
  // back-off starts over, and so do the update roots tried (URLSetting).
  static void Succeeded();
  // After a failure that another update root may not have (no answer, or content refused): true
  // when the next root is in use now (said on the console), so the step is tried again at once;
  // false when every root has failed, and the network dialog comes.
  static bool NextRoot();
  // The run ends: the repeats are counted in the error report.
  static void Conclude();
  // Repeats of the current failure not yet in the error report.
  static int32_t PendingRepeats() { return repeats_; }

 private:
  inline static std::string last_;
  inline static int32_t repeats_ = 0;
};

}  // namespace quill
