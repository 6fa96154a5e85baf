/*
 * Keeps started routines in a list and resumes them phase by phase until they end or are stopped.
 * Start appends an entry, StepAll steps the list, and Finish marks an entry as over and cuts the
 * link from its handle. Marking is separate from freeing: outside the destructor, entries leave
 * the list in RemoveFinished at the end of StepAll, so a stop in mid-step does not disturb the
 * loop.
 */
#include "platform/RoutineScheduler.h"

#include <algorithm>
#include <string>

#include "platform/Component.h"
#include "platform/Log.h"

namespace quill::platform {

RoutineScheduler::~RoutineScheduler() {
  // Frames die with this local list, so a destructor in a frame that calls back into the scheduler
  // meets an empty entries_.
  auto all = std::move(entries_);
  entries_.clear();
  for (auto& entry : all) Finish(*entry);
}

RoutineHandle RoutineScheduler::Start(Component* owner, Routine routine) {
  auto status = std::make_shared<RoutineStatus>();
  if (routine.IsDone()) {
    try {
      routine.RethrowIfFailed();
    } catch (const std::exception& e) {
      LogException(std::string("routine failed: ") + e.what());
    } catch (...) {
      LogException("routine failed with an unknown exception");
    }
    status->done = true;
    return RoutineHandle(status);
  }
  auto entry = std::make_unique<detail::RoutineEntry>();
  entry->owner = owner;
  entry->routine = std::move(routine);
  entry->status = status;
  status->entry = entry.get();
  entries_.push_back(std::move(entry));
  return RoutineHandle(status);
}

void RoutineScheduler::Finish(detail::RoutineEntry& entry) {
  // A body may stop itself and then end in the same step, which brings its entry here twice; the
  // test keeps finishedCount_ exact.
  if (!entry.stopped) ++finishedCount_;
  entry.stopped = true;
  if (entry.status) {
    entry.status->done = true;
    entry.status->entry = nullptr;
  }
}

void RoutineScheduler::Stop(const RoutineHandle& handle, const Component* owner) {
  const auto& status = handle.Status();
  // The entry link is null once a routine is over, so stopping it again does nothing; so does a
  // handle used with another owner.
  if (!status || status->entry == nullptr || status->entry->owner != owner) return;
  Finish(*status->entry);
}

void RoutineScheduler::StopAll(const Component* owner) {
  for (auto& entry : entries_) {
    if (entry->owner == owner && !entry->stopped) Finish(*entry);
  }
}

void RoutineScheduler::StepOne(detail::RoutineEntry& entry, detail::Phase phase) {
  entry.running = true;
  bool ended = false;
  try {
    ended = detail::Step(entry.routine.Coroutine(), phase);
    // ended is already true when this throws, so a failed routine is logged and then finished like
    // one that returned.
    if (ended) entry.routine.RethrowIfFailed();
  } catch (const std::exception& e) {
    LogException(std::string("routine failed: ") + e.what());
  } catch (...) {
    LogException("routine failed with an unknown exception");
  }
  entry.running = false;
  if (ended) Finish(entry);
}

void RoutineScheduler::StepAll(detail::Phase phase) {
  // With 3 entries at the start, a routine started by one of them lands at index 3 and is not
  // stepped. Indexing survives the vector's growth, where iterators would not.
  const size_t count = entries_.size();
  for (size_t i = 0; i < count; ++i) {
    detail::RoutineEntry& entry = *entries_[i];
    if (!entry.stopped) StepOne(entry, phase);
  }
  RemoveFinished();
}

void RoutineScheduler::RemoveFinished() {
  if (removing_ || finishedCount_ == 0) return;
  removing_ = true;
  // Frames are destroyed after they leave the list: a destructor of a routine's local may start or
  // stop routines, which must not happen while the list is being rearranged.
  std::vector<std::unique_ptr<detail::RoutineEntry>> finished;
  size_t kept = 0;
  for (auto& entry : entries_) {
    if (entry->stopped && !entry->running) {
      finished.push_back(std::move(entry));
    } else {
      // Compacts in place, keeping the order: if the second of 3 entries is finished, the third
      // moves to index 1 and kept ends at 2.
      entries_[kept++] = std::move(entry);
    }
  }
  entries_.resize(kept);
  finishedCount_ -= finished.size();
  finished.clear();
  removing_ = false;
}

size_t RoutineScheduler::RunningCount() const {
  return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(),
                                           [](const auto& e) { return !e->stopped; }));
}

}  // namespace quill::platform
