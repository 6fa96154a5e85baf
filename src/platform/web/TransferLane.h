#pragma once
// A lane of web requests that share a limit on how many run at once. The network worker starts a
// lane's requests in the order they were created, and starts the next one the moment one ends,
// without waiting for the caller's next poll; so a caller that hands a lane more requests than
// its limit gets them at the pace of the network, not at the pace of its polls.
//
//   auto lane = std::make_shared<TransferLane>(5);
//   WebRequestOptions options;
//   options.lane = lane;
//   for (...) requests.push_back(WebRequest::Get(url, options));  // five run, the rest wait
//
// Bodies that finished but that their handles have not taken yet (a handle takes its result the
// first time it is polled after the end) are held for the caller. While they add up to
// `maxHeldBytes` or more, the lane starts nothing new unless none of its requests is running, so
// a caller that falls behind holds back the lane instead of piling up bodies in memory.
//
// Threads: every public function may be called from any thread. The lane is shared by its
// requests and the worker; it lives as long as any of them holds it.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>

namespace quill::platform {

class Transfer;

class TransferLane {
 public:
  static constexpr int64_t kDefaultMaxHeldBytes = int64_t{16} << 20;

  explicit TransferLane(int maxRunning, int64_t maxHeldBytes = kDefaultMaxHeldBytes)
      : maxRunning_(maxRunning > 0 ? maxRunning : 1), maxHeldBytes_(maxHeldBytes) {}
  TransferLane(const TransferLane&) = delete;
  TransferLane& operator=(const TransferLane&) = delete;

  int MaxRunning() const { return maxRunning_; }
  // Requests of the lane running now, waiting for a turn, and the most that ever ran at once.
  int Running() const { return running_.load(); }
  int Waiting() const { return waiting_.load(); }
  int PeakRunning() const { return peakRunning_.load(); }
  // Bytes of finished bodies not yet taken by their handles.
  int64_t HeldBytes() const { return heldBytes_.load(); }

 private:
  friend class Transfer;
  friend class LaneScheduler;

  // Whether the worker may start one more request now.
  bool HasRoom(int running) const {
    return running < maxRunning_ && (running == 0 || heldBytes_.load() < maxHeldBytes_);
  }
  void Hold(int64_t bytes) { heldBytes_ += bytes; }
  void Release(int64_t bytes) { heldBytes_ -= bytes; }

  const int maxRunning_;
  const int64_t maxHeldBytes_;
  std::atomic<int64_t> heldBytes_{0};
  // Published by the worker for observers; the worker keeps its own counts.
  std::atomic<int> running_{0};
  std::atomic<int> waiting_{0};
  std::atomic<int> peakRunning_{0};
  // Worker thread only: the lane's requests not started yet, oldest first.
  std::deque<std::shared_ptr<Transfer>> queue_;
};

}  // namespace quill::platform
