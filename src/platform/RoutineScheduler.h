#pragma once
// Runs the started routines of every component. Owned by the Engine; main thread only.
//
// A routine that is stopped while its body is executing (it destroyed its own object, say) is only
// marked; its coroutine frame is destroyed after the body has suspended, never under its feet.
#include <memory>
#include <vector>

#include "platform/Routine.h"

namespace quill::platform {

class Component;

namespace detail {
struct RoutineEntry {
  Component* owner = nullptr;
  Routine routine;
  std::shared_ptr<RoutineStatus> status;
  bool running = false;
  bool stopped = false;
};
}  // namespace detail

class RoutineScheduler {
 public:
  RoutineScheduler() = default;
  RoutineScheduler(const RoutineScheduler&) = delete;
  RoutineScheduler& operator=(const RoutineScheduler&) = delete;
  ~RoutineScheduler();

  // Takes over a routine that has run to its first wait. A routine already done gives a done
  // handle and is not kept.
  RoutineHandle Start(Component* owner, Routine routine);
  void Stop(const RoutineHandle& handle, const Component* owner);
  void StopAll(const Component* owner);

  // Resumes every routine whose wait is over in this phase. Routines started during the call wait
  // for the next one.
  void StepAll(detail::Phase phase);

  size_t RunningCount() const;

 private:
  void Finish(detail::RoutineEntry& entry);
  void StepOne(detail::RoutineEntry& entry, detail::Phase phase);
  void RemoveFinished();

  std::vector<std::unique_ptr<detail::RoutineEntry>> entries_;
  size_t finishedCount_ = 0;  // finished entries still in the list
  bool removing_ = false;
};

}  // namespace quill::platform
